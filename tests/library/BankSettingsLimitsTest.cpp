#include "BrowserTestSupport.h"
#include "library/BankCategories.h"
#include "library/BankFolders.h"
#include "library/CategoryList.h"
#include "library/LibraryXml.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

#include <gtest/gtest.h>

// What the library writes into a bank's settings file it reads back, whatever the names hold and
// however many there are; a write that would not read back is refused and leaves the file as it
// was, and a file that can't be read is said so.

using namespace vesk;
using library::BankCategories;

namespace
{
constexpr auto settingsKind = SafeXml::Kind::settings;

/** The text the library writes for a document. */
juce::MemoryBlock writtenBytesOf (const juce::XmlElement& document)
{
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

std::unique_ptr<juce::XmlElement> settingsDocument (const juce::StringArray& names, const juce::String& filler = {})
{
    auto root = std::make_unique<juce::XmlElement> ("VeskConvolver_GENERAL_SETTINGS");

    if (filler.isNotEmpty())
        root->createNewChildElement ("OTHER")->setAttribute ("Keep", filler);

    root->createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", names.joinIntoString ("|"));
    return root;
}

/** The document of these names and an element of filler that makes it that many bytes long. */
std::unique_ptr<juce::XmlElement> settingsDocumentOfSize (const juce::StringArray& names, int bytes)
{
    const auto base = (int) writtenBytesOf (*settingsDocument (names, "f")).getSize() - 1;
    return settingsDocument (names, juce::String::repeatedString ("f", bytes - base));
}

/** Whether the system's reader takes the file back, and with which names. */
struct ReadBack
{
    juce::StringArray names;
    juce::String why;       // empty when it reads
};

ReadBack readBack (const juce::File& settings)
{
    ReadBack result;
    result.names = BankCategories::readNames (settings, &result.why);
    return result;
}

/** The oracle of a refusal: whether the file the write would make, with these names in place of
    the old ones, is one the reader takes back with exactly these names and the library may make
    (no larger than the margin allows, unless no larger than the file it replaces). */
bool wouldReadBack (const juce::MemoryBlock& before, const juce::StringArray& names)
{
    auto document = before.isEmpty() ? settingsDocument ({}) : juce::parseXML (textOf (before));

    if (document == nullptr)
        return false;

    auto* categories = document->getChildByName ("CATEGORIES");

    if (categories == nullptr)
        categories = document->createNewChildElement ("CATEGORIES");

    categories->setAttribute ("CatNames", names.joinIntoString ("|"));
    const auto bytes = writtenBytesOf (*document);
    const auto allowed = juce::jlimit (library::largestWrittenBytes (settingsKind), SafeXml::maximumSettingsBytes,
                                       (juce::int64) before.getSize());

    if ((juce::int64) bytes.getSize() > allowed)
        return false;

    const auto read = SafeXml::parse (textOf (bytes), settingsKind);
    return read != nullptr && BankCategories::readNames (*read) == names;
}

/** Characters that cost the writer or the reader the most: escaped ones, ones written as long
    character references, bytes that are no UTF-8 (kept as U+DC80 ... U+DCFF), line ends. */
const juce::juce_wchar worstCharacters[] { '>', '&', '"', '<', '\'', '\n', '\r', '\t', 0xe9, 0x6f22, 0x1d11e, 0x10ffff,
                                           0xdc80, 0xdcab, 0xdcff, 'a', 'Z', ' ', '/' };

juce::String worstName (juce::Random& random, int length)
{
    juce::String name;
    name.preallocateBytes ((size_t) length * 4);

    for (int i = 0; i < length; ++i)
    {
        // Now and then the separator, which no name may hold.
        const auto c = random.nextInt (400) == 0 ? (juce::juce_wchar) '|'
                                                 : worstCharacters[random.nextInt ((int) std::size (worstCharacters))];
        name += juce::String::charToString (c);
    }

    return name;
}

/** A name of a length near one that matters: short, or about the longest text kept. */
juce::String nameNearTheBounds (juce::Random& random)
{
    const int lengths[] { 1, 2, 17, 200, 250, TextLimits::maximumTextChars - 1, TextLimits::maximumTextChars,
                          TextLimits::maximumTextChars + 1 };
    const auto length = random.nextInt (3) == 0 ? lengths[random.nextInt ((int) std::size (lengths))] : 1 + random.nextInt (300);
    return worstName (random, length);
}

/** Plain names filling about that many bytes of "CatNames". */
juce::StringArray plainNamesOf (juce::Random& random, int bytes)
{
    juce::StringArray names;

    for (int used = 0; used < bytes;)
    {
        const auto name = "p" + juce::String (names.size()) + juce::String::repeatedString ("q", random.nextInt (300));
        used += name.length() + 1;
        names.add (name);
    }

    return names;
}

struct BankSettingsLimits : test::BanksRootFixture
{
    juce::File bank = test::makeFolder (banksRoot, "Bank");
    juce::File settings = bank.getChildFile ("settings.mvs");
    BankCategories categories;

    BankSettingsLimits() { categories.setBankFolder (library::findBankFolder (banksRoot, "Bank")); }

    juce::MemoryBlock fileBytes() const
    {
        juce::MemoryBlock bytes;

        if (settings.existsAsFile())
            settings.loadFileAsData (bytes);

        return bytes;
    }

    void writeSettings (const juce::MemoryBlock& bytes) { ASSERT_TRUE (settings.replaceWithData (bytes.getData(), bytes.getSize())); }
};
} // namespace

// The property: over generated files (none, a few names, near the size a settings file may have,
// within the margin below it, near what the reader's cost allows, unreadable) and changes made
// of the worst characters at lengths around the bounds, every change either writes a file that
// reads back with exactly the names the list then holds, or is refused (with a reason the
// oracle confirms) and leaves every byte of the file as it was.
TEST_F (BankSettingsLimits, everyWriteReadsBackOrIsRefusedWithoutTouchingTheFile)
{
    constexpr int trials = 90;
    const auto seed = (juce::int64) 20240611;
    juce::Random random (seed);
    int written = 0, refusedForTheReader = 0, refusedNames = 0, unreadable = 0, leftOutOfImports = 0;

    for (int trial = 0; trial < trials; ++trial)
    {
        SCOPED_TRACE ("seed " + juce::String (seed) + ", trial " + juce::String (trial));
        settings.deleteFile();

        // The file before the change.
        const auto kindOfFile = trial % 6;
        juce::StringArray startNames;

        for (int i = random.nextInt (6); --i >= 0;)
            startNames.add ("start " + juce::String (i) + worstName (random, random.nextInt (20)));

        startNames.removeDuplicates (true);

        // A readable file of these names, as many of them as the reader takes.
        const auto writeReadable = [&] (juce::StringArray names)
        {
            while (SafeXml::parse (textOf (writtenBytesOf (*settingsDocument (names))), settingsKind) == nullptr)
                names.removeRange (names.size() - 10, 10);

            writeSettings (writtenBytesOf (*settingsDocument (names)));
        };

        if (kindOfFile == 1)
        {
            writeReadable (startNames);
        }
        else if (kindOfFile == 2 || kindOfFile == 3)
        {
            // Plain names near the largest file the library makes, or in the margin above it.
            const auto target = (int) library::largestWrittenBytes (settingsKind)
                                + (kindOfFile == 2 ? -random.nextInt (20000) : 1000 + random.nextInt (60000));
            writeReadable (plainNamesOf (random, target - 200));
        }
        else if (kindOfFile == 4)
        {
            // Names of characters written as references, up to what the reader's cost allows.
            juce::StringArray names (startNames);

            for (int i = 0; i < 400; ++i)
                names.add ("n" + juce::String (i) + juce::String::repeatedString (juce::String::charToString (0xe9), 10));

            writeReadable (names);
        }
        else if (kindOfFile == 5)
        {
            // Unreadable: over the reader's size, or no XML document.
            const auto overSize = random.nextBool();
            const auto text = overSize ? textOf (writtenBytesOf (*settingsDocument ({ "Hall" }, juce::String::repeatedString ("f", (int) SafeXml::maximumSettingsBytes))))
                                       : juce::String ("<VeskConvolver_GENERAL_SETTINGS><CATEGORIES CatNames=\"Hall\"");
            writeSettings (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        const auto wasReadable = kindOfFile != 5;
        const auto reloaded = categories.reload();
        ASSERT_EQ (reloaded.isProblem(), ! wasReadable) << reloaded.message;
        const auto before = fileBytes();    // a bank without a file has one now
        const auto onDisk = categories.names;

        // The change.
        juce::StringArray expected (onDisk), leftOut;
        auto nameRefused = false;
        library::Outcome outcome;
        const auto operation = random.nextInt (6);
        const auto someName = onDisk.isEmpty() ? juce::String ("none") : onDisk[random.nextInt (onDisk.size())];
        const auto newName = nameNearTheBounds (random);

        switch (operation)
        {
            case 0:
                nameRefused = BankCategories::checkName (onDisk, newName).failed();
                expected.add (newName);
                outcome = categories.add (newName);
                break;

            case 1:
                nameRefused = ! onDisk.contains (someName) || BankCategories::checkName (onDisk, newName, someName).failed();
                expected.set (expected.indexOf (someName), newName);
                outcome = categories.rename (someName, newName);
                break;

            case 2:
                expected.removeString (someName);
                outcome = categories.remove (someName);
                break;

            case 3:
                expected.sortNatural();
                outcome = categories.orderByName();
                break;

            case 4:
            {
                juce::StringArray replacement;

                for (int i = random.nextInt (4); --i >= 0;)
                    replacement.add (nameNearTheBounds (random));

                categories.names = replacement;
                expected = replacement;
                outcome = categories.save();
                break;
            }

            default:
            {
                juce::StringArray imported;

                for (int i = 1 + random.nextInt (40); --i >= 0;)
                    imported.add ("imported " + juce::String (i) + " " + worstName (random, random.nextInt (120)).removeCharacters ("|"));

                for (const auto& name : imported)
                    if (name.containsNonWhitespaceChars() && ! expected.contains (name, true))
                        expected.add (name);

                outcome = categories.addImported (imported, &leftOut);
                break;
            }
        }

        const auto after = fileBytes();

        if (outcome.wasDone())
        {
            ++written;
            ASSERT_TRUE (wasReadable);
            const auto read = readBack (settings);
            ASSERT_TRUE (read.why.isEmpty()) << read.why;

            // What an import could not list is left off the end of the names it brought.
            if (! leftOut.isEmpty())
            {
                ++leftOutOfImports;
                ASSERT_EQ (expected.size() - leftOut.size(), read.names.size());
                EXPECT_TRUE (juce::StringArray (expected.begin() + read.names.size(), leftOut.size()) == leftOut);
                expected.removeRange (read.names.size(), leftOut.size());

                auto oneMore = expected;
                oneMore.add (leftOut[0]);
                EXPECT_FALSE (wouldReadBack (before, oneMore)) << "one more name would have fitted";
            }

            EXPECT_TRUE (read.names == expected) << read.names.size() << " read, " << expected.size() << " expected";

            if (operation != 5)
            {
                EXPECT_TRUE (categories.names == read.names);
            }

            if (after != before)
            {
                EXPECT_LE ((juce::int64) after.getSize(), juce::jmax (library::largestWrittenBytes (settingsKind), (juce::int64) before.getSize()));
            }
        }
        else
        {
            EXPECT_TRUE (after == before) << outcome.title << ": " << outcome.message;
            EXPECT_FALSE (outcome.message.isEmpty());

            if (! wasReadable)
            {
                ++unreadable;
                EXPECT_TRUE (outcome.message.contains ("can't be read")) << outcome.message;
            }
            else if (nameRefused)
            {
                ++refusedNames;
            }
            else
            {
                ++refusedForTheReader;
                EXPECT_FALSE (wouldReadBack (before, expected)) << "refused, yet it reads back: " << outcome.message;
                EXPECT_TRUE (outcome.message.contains ("was left as it is")) << outcome.message;
            }
        }
    }

    // The trials reach every kind of outcome.
    EXPECT_GT (written, 0);
    EXPECT_GT (refusedForTheReader, 0);
    EXPECT_GT (refusedNames, 0);
    EXPECT_GT (unreadable, 0);
    EXPECT_GT (leftOutOfImports, 0);
}

// A settings file near the size the reader takes, with one category of 200 bytes: a second one
// would make a file of 1,048,683 bytes, which no reader takes (the list would then be empty, and
// every later change refused as unreadable). It is refused with the figures, the file keeps every
// byte and its category, and a change that makes the file smaller still goes through.
TEST_F (BankSettingsLimits, aCategoryThatWouldTakeTheFileOverItsSizeIsRefusedAndTheFileKept)
{
    const auto first = juce::String::repeatedString ("a", 200);
    const auto second = juce::String::repeatedString ("b", 200);
    const auto original = writtenBytesOf (*settingsDocumentOfSize ({ first }, 1048482));
    ASSERT_EQ (original.getSize(), 1048482u);
    writeSettings (original);

    categories.reload();
    ASSERT_EQ (categories.names, juce::StringArray (first));

    for (const auto& name : { second, juce::String ("Hall") })
    {
        const auto outcome = categories.add (name);
        EXPECT_EQ (outcome.title, "Problem creating Category");
        EXPECT_TRUE (outcome.message.contains ("was left as it is")) << outcome.message;
        EXPECT_TRUE (fileBytes() == original);
        EXPECT_EQ (categories.names, juce::StringArray (first));
    }

    EXPECT_TRUE (categories.add (second).message.contains ("1,048,683 bytes"));
    EXPECT_EQ (BankCategories::readNames (settings), juce::StringArray (first));

    // Renaming to a shorter name and removing make the file smaller: both go through.
    ASSERT_TRUE (categories.rename (first, "Hall").wasDone());
    ASSERT_TRUE (categories.remove ("Hall").wasDone());
    EXPECT_LT (settings.getSize(), (juce::int64) original.getSize());
    EXPECT_NE (SafeXml::parseFile (settings, settingsKind), nullptr);
    EXPECT_TRUE (BankCategories::readNames (settings).isEmpty());
}

// An import's categories: 4,300 folder names of 250 bytes make a settings file of 1,079,441
// bytes, which no reader takes. Asked to list them all, the bank's categories refuse, with the
// figures, and write nothing; the import itself lists the first that fit (see the import's
// tests).
TEST_F (BankSettingsLimits, importedCategoriesThatWouldTakeTheFileOverItsSizeAreRefused)
{
    juce::StringArray names;

    for (int i = 0; i < 4300; ++i)
        names.add (juce::String (i).paddedLeft ('0', 4) + juce::String::repeatedString ("x", 246));

    const auto outcome = categories.addImported (names);
    EXPECT_TRUE (outcome.isProblem());
    EXPECT_TRUE (outcome.message.contains ("1,079,441 bytes")) << outcome.message;
    EXPECT_FALSE (settings.exists());
}

namespace
{
struct CategoryListOfBank : BankSettingsLimits
{
    std::shared_ptr<test::FakeInteraction> interaction = std::make_shared<test::FakeInteraction>();
    CategoryList list;

    CategoryListOfBank()
    {
        list.interaction = interaction;
        list.setSize (154, 262);
        list.banksRoot = banksRoot;
    }
};
} // namespace

// A settings file the reader refuses gives an empty list, and the person is told why, once while
// it stays so (the list is read again after every pick, save and load); nothing of it is written
// over.
TEST_F (CategoryListOfBank, aSettingsFileThatCantBeReadIsSaidSoOnceAndKept)
{
    const auto overSize = writtenBytesOf (*settingsDocumentOfSize ({ "Hall" }, 1048683));
    juce::String tooCostly;

    for (int i = 0; i < 2000; ++i)
        tooCostly << "n" << i << juce::String::repeatedString (juce::String::charToString (0xe9), 10) << "|";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::String reason;
    };

    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const Case cases[] {
        { "over the size", overSize, "it holds 1,048,683 bytes, more than a settings file may hold (1,048,576 bytes)" },
        { "no document", bytesOf ("<VeskConvolver_GENERAL_SETTINGS><CATEGORIES CatNames=\"Hall\""), "can't be read: " },
        { "too costly to read", writtenBytesOf (*settingsDocument (juce::StringArray::fromTokens (tooCostly, "|", ""))),
          "too many character references" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        interaction->messages.clear();
        writeSettings (c.bytes);

        list.showBank ("Bank");
        EXPECT_EQ (list.getNumRows(), 0);
        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem reading Categories");
        EXPECT_TRUE (interaction->messages[0].text.contains (c.reason)) << interaction->messages[0].text;
        EXPECT_TRUE (interaction->messages[0].text.contains (settings.getFullPathName())) << interaction->messages[0].text;

        list.showBank ("Bank");
        list.reloadCategories();
        EXPECT_EQ (interaction->messages.size(), 1u) << "said once";

        list.categories.names = juce::StringArray ("Hall");
        list.saveCategories();
        test::settleSettingsWorker();
        EXPECT_EQ (interaction->messages.size(), 2u) << "a change is refused";
        EXPECT_TRUE (fileBytes() == c.bytes);

        // Once the file reads, and then again when it does not.
        writeSettings (writtenBytesOf (*settingsDocument ({ "Plate" })));
        list.reloadCategories();
        EXPECT_EQ (list.getRowName (0), "Plate");
        writeSettings (c.bytes);
        list.reloadCategories();
        EXPECT_EQ (interaction->messages.size(), 3u);
    }
}
