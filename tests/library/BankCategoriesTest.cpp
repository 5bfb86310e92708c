/*
 * Exercises BankCategories, which keeps a bank's category names, separated by vertical bars, in
 * the CatNames attribute of the first CATEGORIES element of the bank's settings.mvs. The fixture
 * makes one bank folder under a banks root and points a BankCategories at it. reload reads the
 * file, and add, rename, remove and orderByName each change the names and write them back,
 * returning an outcome whose title and message describe any refusal. Cases cover reading, keeping
 * the rest of the file, refusals, an unreadable file, a very large list, two instances on one
 * file, the settings lock and several processes writing at once.
 */
#include "LibraryTestSupport.h"
#include "library/BankCategories.h"
#include "library/BankFolders.h"
#include "processor/SettingsFileLock.h"
#include "support/TestProcesses.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;
using library::BankCategories;

namespace
{
// Builds a settings text whose first CATEGORIES element holds the given names plus an extra
// attribute. It sits between an OTHER element and a second CATEGORIES element, so cases can see
// what a save keeps.
juce::String settingsText (const juce::String& catNames)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskConvolver2_GENERAL_SETTINGS Version=\"7\">\n"
           "  <OTHER keep=\"yes\"/>\n  <CATEGORIES CatNames=\"" + catNames + "\" Extra=\"x\"/>\n"
           "  <CATEGORIES CatNames=\"Second|Ignored\"/>\n</VeskConvolver2_GENERAL_SETTINGS>\n";
}

struct CategoriesFixture : test::BanksRootFixture
{
    // Members are initialised in declaration order, so root must be bound before bank is made
    // inside it, and bank before settings is derived from it.
    juce::File& root = banksRoot;
    juce::File bank = test::makeFolder (root, "Bank");
    juce::File settings = bank.getChildFile ("settings.mvs");
    BankCategories categories;

    CategoriesFixture() { categories.setBankFolder (library::findBankFolder (root, "Bank")); }
};
} // namespace

TEST_F (CategoriesFixture, readingDropsEmptyAndCaseDuplicateNamesWithoutRewriting)
{
    // Reading must drop the empty name, the blank one and "hall" as a case duplicate of Hall,
    // while keeping the surrounding spaces of " Small Room ".
    const auto text = settingsText ("Hall|Plate||hall| |Room| Small Room ");
    test::writeFile (bank, "settings.mvs", text);

    categories.reload();
    EXPECT_EQ (categories.names, juce::StringArray ({ "Hall", "Plate", "Room", " Small Room " }));
    // A reload that dropped names leaves the file byte for byte as written.
    EXPECT_EQ (settings.loadFileAsString(), text);
    EXPECT_EQ (BankCategories::readNames (settings), categories.names);
}

TEST_F (CategoriesFixture, savingKeepsTheRootAndAllOtherContent)
{
    test::writeFile (bank, "settings.mvs", settingsText ("b10|B2|a"));
    categories.reload();

    // The order ignores case and compares digits by number, so b10 follows B2 and a comes first.
    ASSERT_TRUE (categories.orderByName().wasDone());
    EXPECT_EQ (categories.names, juce::StringArray ({ "a", "B2", "b10" }));

    const auto document = juce::parseXML (settings.loadFileAsString());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "VeskConvolver2_GENERAL_SETTINGS");
    EXPECT_EQ (document->getStringAttribute ("Version"), "7");
    EXPECT_EQ (document->getChildByName ("OTHER")->getStringAttribute ("keep"), "yes");
    // Child 1 is the first CATEGORIES element, after OTHER: its names are rewritten, its Extra
    // attribute survives, and the second CATEGORIES element is left untouched.
    EXPECT_EQ (document->getChildElement (1)->getStringAttribute ("CatNames"), "a|B2|b10");
    EXPECT_EQ (document->getChildElement (1)->getStringAttribute ("Extra"), "x");
    EXPECT_EQ (document->getChildElement (2)->getStringAttribute ("CatNames"), "Second|Ignored");
}

TEST_F (CategoriesFixture, aBankWithoutASettingsFileGetsOneAndNoOtherPlaceEver)
{
    // With no settings file, reload creates one with an empty CatNames under a root tag different
    // from the one settingsText writes.
    categories.reload();
    EXPECT_TRUE (categories.names.isEmpty());
    ASSERT_TRUE (settings.existsAsFile());
    const auto created = juce::parseXML (settings.loadFileAsString());
    EXPECT_EQ (created->getTagName(), "VeskConvolver_GENERAL_SETTINGS");
    EXPECT_EQ (created->getChildByName ("CATEGORIES")->getStringAttribute ("CatNames", "<missing>"), "");

    // None of these names gives a usable bank folder, so save and add must fail. The checks after
    // the loop show that no settings file or folder appeared at the root, in the work folder or as
    // Missing.
    for (const auto& name : { "Missing", "../Outside", "..", ".hidden" })
    {
        SCOPED_TRACE (name);
        BankCategories elsewhere;
        elsewhere.setBankFolder (library::findBankFolder (root, name));
        elsewhere.reload();
        elsewhere.names.add ("x");
        EXPECT_TRUE (elsewhere.save().isProblem());
        EXPECT_TRUE (elsewhere.add ("y").isProblem());
    }

    EXPECT_FALSE (root.getChildFile ("settings.mvs").exists());
    EXPECT_FALSE (work.get().getChildFile ("settings.mvs").exists());
    EXPECT_FALSE (root.getChildFile ("Missing").exists());
}

TEST_F (CategoriesFixture, refusesNamesThatWouldNotReadBack)
{
    test::writeFile (bank, "settings.mvs", settingsText ("Hall|Plate"));
    categories.reload();

    // The same refusal texts apply to add and rename: a vertical bar would split the stored list,
    // a case duplicate is taken, and empty or blank names are refused.
    const auto refusals = { test::Refusal { "Drums|Bass", "\"|\"" },
                            test::Refusal { "hall", "Another Category with the same name already exists!" },
                            test::Refusal { "", "empty" },
                            test::Refusal { "   ", "empty" } };

    test::expectRefusals (refusals, "Problem creating Category", [&] (const juce::String& name) { return categories.add (name); });
    test::expectRefusals (refusals, "Problem renaming Category", [&] (const juce::String& name) { return categories.rename ("Plate", name); });
    // Adding PLATE is refused because Plate exists, yet renaming Plate to PLATE succeeds, since
    // the only clash is with the category itself.
    test::expectRefusals ({ { "PLATE", "Another Category with the same name already exists!" } }, "Problem creating Category",
                          [&] (const juce::String& name) { return categories.add (name); });

    // A rename may change the case of the category's own name.
    ASSERT_TRUE (categories.rename ("Plate", "PLATE").wasDone());
    ASSERT_TRUE (categories.rename ("PLATE", "Plate").wasDone());

    EXPECT_EQ (categories.names, juce::StringArray ({ "Hall", "Plate" }));
    // After the round trip the file again stores Hall|Plate.
    EXPECT_TRUE (settings.loadFileAsString().contains ("CatNames=\"Hall|Plate\""));
}

TEST_F (CategoriesFixture, addRenameAndRemoveGoToTheFile)
{
    categories.reload();
    ASSERT_TRUE (categories.add ("Hall").wasDone());
    ASSERT_TRUE (categories.add ("Plate").wasDone());
    ASSERT_TRUE (categories.add ("Room").wasDone());
    ASSERT_TRUE (categories.rename ("Hall", "Big Hall").wasDone());
    ASSERT_TRUE (categories.remove ("Plate").wasDone());

    EXPECT_EQ (categories.names, juce::StringArray ({ "Big Hall", "Room" }));
    EXPECT_EQ (BankCategories::readNames (settings), categories.names);
    EXPECT_EQ (categories.rename ("Gone", "x").title, "Problem renaming Category");
}

TEST_F (CategoriesFixture, aSettingsFileThatDoesNotParseIsNeverReplaced)
{
    // The XML is unterminated, so parsing fails: reload yields no names, and add refuses with
    // "can't be read" instead of writing a fresh file over it.
    const juce::String broken ("<VeskConvolver_GENERAL_SETTINGS><CATEGORIES CatNames=\"A\"");
    test::writeFile (bank, "settings.mvs", broken);

    categories.reload();
    EXPECT_TRUE (categories.names.isEmpty());

    const auto outcome = categories.add ("New");
    EXPECT_EQ (outcome.title, "Problem creating Category");
    EXPECT_TRUE (outcome.message.contains ("can't be read")) << outcome.message;
    EXPECT_EQ (settings.loadFileAsString(), broken);
}

// A bank may hold as many categories as its settings file has room for (an import of a tree of
// folders writes one category per folder): reading them is one pass, duplicates found in a set.
TEST_F (CategoriesFixture, aHundredThousandNamesAreReadInFileOrder)
{
    juce::StringArray written, expected;

    // Short names, so that the file stays below the size of the largest settings file.
    for (int i = 0; i < 130000; ++i)
    {
        // Names are "r" plus i in hex, for example r3e8 for 1000. Every thousandth name is
        // followed by its upper-case form, such as R3E8, which reading must drop, just as it drops
        // the blank name added after the loop.
        const auto name = "r" + juce::String::toHexString (i);
        written.add (name);
        expected.add (name);

        if (i % 1000 == 0)
            written.add (name.toUpperCase());   // a later duplicate, case aside
    }

    written.add ("   ");
    test::writeFile (bank, "settings.mvs", settingsText (written.joinIntoString ("|")));

    categories.reload();
    ASSERT_EQ (categories.names.size(), expected.size());
    // The result keeps file order and only the first spelling of each name.
    EXPECT_TRUE (categories.names == expected);
}

// Two instances showing one bank: each change applies to the names as the file holds them then.
TEST_F (CategoriesFixture, twoInstancesOfOneBankKeepEachOthersChanges)
{
    test::writeFile (bank, "settings.mvs", settingsText ("Hall|Plate"));
    BankCategories other;
    other.setBankFolder (library::findBankFolder (root, "Bank"));
    categories.reload();
    other.reload();

    ASSERT_TRUE (categories.add ("Room").wasDone());
    // other reloaded before Room was added, yet after its own add it holds Room too, because each
    // change rereads the file first.
    ASSERT_TRUE (other.add ("Spring").wasDone());
    EXPECT_EQ (other.names, juce::StringArray ({ "Hall", "Plate", "Room", "Spring" }));

    ASSERT_TRUE (categories.remove ("Plate").wasDone());
    // For the same reason, categories sees Spring after its remove.
    EXPECT_EQ (categories.names, juce::StringArray ({ "Hall", "Room", "Spring" }));

    // other still lists Plate in memory, but the file no longer has it, so the rename is refused
    // as no longer existing.
    const auto renamed = other.rename ("Plate", "Big Plate");
    EXPECT_EQ (renamed.title, "Problem renaming Category");
    EXPECT_TRUE (renamed.message.contains ("no longer exists")) << renamed.message;
    // "room" clashes with Room from the file whatever the case.
    EXPECT_EQ (other.add ("room").message, "Another Category with the same name already exists!");

    ASSERT_TRUE (other.orderByName().wasDone());
    // Ordering by name writes Hall, Room and Spring, which are already in order.
    EXPECT_EQ (BankCategories::readNames (settings), juce::StringArray ({ "Hall", "Room", "Spring" }));
}

// While another writer holds the bank's settings lock for longer than a change waits, the change
// is refused with a word, and the file stays as it was.
TEST_F (CategoriesFixture, aChangeThatCannotHaveTheLockIsRefusedAndChangesNothing)
{
    test::writeFile (bank, "settings.mvs", settingsText ("Hall"));
    categories.reload();
    const auto before = settings.loadFileAsString();

    {
        // While this scope holds the lock, add waits past its limit and refuses, asking to try
        // again; the file and the names stay unchanged.
        const kestra::SettingsFileLock held (settings);
        ASSERT_TRUE (held.isLocked());

        const auto outcome = categories.add ("Room");
        EXPECT_EQ (outcome.title, "Problem creating Category");
        EXPECT_TRUE (outcome.message.contains ("try again")) << outcome.message;
        EXPECT_EQ (settings.loadFileAsString(), before);
        EXPECT_EQ (categories.names, juce::StringArray ("Hall"));
    }

    // With the lock released at the end of the scope, the same add now succeeds.
    ASSERT_TRUE (categories.add ("Room").wasDone());
    EXPECT_EQ (BankCategories::readNames (settings), juce::StringArray ({ "Hall", "Room" }));
}

namespace
{
// Carries the banks root from the parent case to each writer process through the environment.
constexpr const char* banksRootVariable = "VESK_TEST_BANKS_ROOT";
// This is how many names each writer adds; the parent expects 1 + processes × this many names in
// the end.
constexpr int namesPerWriter = 25;
} // namespace

// The work of one writer process: one category list, adding its own names one by one. Run only
// by the test below.
TEST (BankCategoriesWriterChild, DISABLED_addsItsOwnCategories)
{
    const auto index = test::childIndex();
    const auto* banksRoot = std::getenv (banksRootVariable);
    // A negative index or a missing variable fails these asserts, so the writer stops before
    // touching any bank.
    ASSERT_GE (index, 0);
    ASSERT_NE (banksRoot, nullptr);

    BankCategories categories;
    categories.setBankFolder (library::findBankFolder (juce::File (banksRoot), "Bank"));
    categories.reload();

    // A change refused because another writer held the lock past the wait changed nothing and
    // asks to be tried again, as a person would. What the test looks for is a change that was
    // done and then lost; eight writers in a sanitizer build on a machine shared by many programs
    // keep the lock past the wait now and then.
    for (int i = 0; i < namesPerWriter; ++i)
    {
        // Names carry the writer's index, such as "Writer 3 - 7", so no two processes add the same
        // name.
        const auto name = "Writer " + juce::String (index) + " - " + juce::String (i);
        auto outcome = categories.add (name);

        // The writer retries up to 99 more times while the refusal says the bank is being changed
        // elsewhere. Any other refusal, or one that outlasts the retries, fails the writer.
        for (int attempt = 1; attempt < 100 && outcome.message.contains ("is being changed elsewhere"); ++attempt)
            outcome = categories.add (name);

        ASSERT_TRUE (outcome.wasDone()) << i << ": " << outcome.message;
    }
}

TEST_F (CategoriesFixture, processesAddingAtOnceLoseNoCategory)
{
    test::writeFile (bank, "settings.mvs", settingsText ("Hall"));
    constexpr int processes = 8;
    // Runs the writer case in eight children of this program, with the banks root in their
    // environment, and collects one exit code per child.
    const auto codes = test::runThisProgramInChildren ("BankCategoriesWriterChild.*", processes,
                                                       { { banksRootVariable, root.getFullPathName() } }, 120000);

    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ (codes[i], 0) << "writer " << i;

    const auto names = BankCategories::readNames (settings);
    // 1 + 8 × 25 = 201 names, meaning Hall plus every writer's names, none lost to a concurrent
    // write.
    EXPECT_EQ (names.size(), 1 + processes * namesPerWriter);
    EXPECT_EQ (names[0], "Hall");

    for (int index = 0; index < processes; ++index)
        for (int i = 0; i < namesPerWriter; ++i)
            EXPECT_TRUE (names.contains ("Writer " + juce::String (index) + " - " + juce::String (i))) << index << " " << i;

    const auto document = juce::parseXML (settings.loadFileAsString());
    ASSERT_NE (document, nullptr);
    // The OTHER element from settingsText must survive all two hundred writes.
    EXPECT_EQ (document->getChildByName ("OTHER")->getStringAttribute ("keep"), "yes");
}
