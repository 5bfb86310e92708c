#include "library/Trash.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
struct TrashFixture : ::testing::Test
{
    test::ScopedTrash trash;
    test::ScopedTempFolder work;
};
} // namespace

TEST_F (TrashFixture, makesTheTrashLayoutAndRecordsWhereTheItemCameFrom)
{
    ASSERT_FALSE (trash.folder().exists());
    const auto folder = test::makeFolder (work.get(), "Hall & Plate 100%");
    const auto name = juce::String::fromUTF8 ("A+B \xc3\xbc.mvp");
    const auto file = test::writeFile (folder, name, "preset");

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (library::moveToTrash (file).wasOk());

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trash.filesFolder().getChildFile (name).loadFileAsString(), "preset");

    const auto entry = trash.infoFolder().getChildFile (name + ".trashinfo").loadFileAsString();
    EXPECT_TRUE (entry.startsWith ("[Trash Info]\nPath="));
    EXPECT_TRUE (entry.contains ("%20%26%20Plate%20100%25/A%2BB%20%C3%BC.mvp\n")) << entry;
    EXPECT_EQ (trash.originalPathOf (name), file.getFullPathName());

    const auto date = entry.fromFirstOccurrenceOf ("DeletionDate=", false, false).trim();
    ASSERT_EQ (date.length(), 19) << date;
    EXPECT_TRUE (date.matchesWildcard ("*-*-*T*:*:*", false)) << date;
    EXPECT_TRUE (date.removeCharacters ("-T:").containsOnly ("0123456789")) << date;
    EXPECT_EQ (date.substring (0, 10), before.formatted ("%Y-%m-%d"));

    struct stat info {};
    ASSERT_EQ (::stat (trash.folder().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (TrashFixture, numbersItemsWhoseNameIsAlreadyInTheTrash)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto folder = test::makeFolder (work.get(), "bank" + juce::String (i));
        ASSERT_TRUE (library::moveToTrash (test::writeFile (folder, "Hall.mvp", juce::String (i))).wasOk());
        ASSERT_TRUE (library::moveToTrash (test::makeFolder (folder, "Samples")).wasOk());
    }

    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "Hall.2.mvp", "Hall.3.mvp", "Hall.mvp", "Samples", "Samples.2", "Samples.3" }));
    EXPECT_EQ (trash.filesFolder().getChildFile ("Hall.3.mvp").loadFileAsString(), "2");
    EXPECT_EQ (trash.originalPathOf ("Hall.2.mvp"), work.get().getChildFile ("bank1/Hall.mvp").getFullPathName());
    EXPECT_EQ (trash.originalPathOf ("Samples.3"), work.get().getChildFile ("bank2/Samples").getFullPathName());

    // A name that begins with "~" stays a name.
    ASSERT_TRUE (library::moveToTrash (test::writeFile (work.get(), "~root")).wasOk());
    EXPECT_TRUE (trash.trashedNames().contains ("~root"));
}

TEST_F (TrashFixture, movesFoldersWholeAndLinksAsLinks)
{
    const auto bank = test::makeFolder (work.get(), "Bank");
    test::writeFile (test::makeFolder (bank, "Samples"), "ir.wav", "ir");
    const auto elsewhere = test::writeFile (work.get(), "target.wav", "kept");
    test::makeLink (bank.getChildFile ("link.wav"), elsewhere.getFullPathName());

    ASSERT_TRUE (library::moveToTrash (bank.getChildFile ("link.wav")).wasOk());
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_TRUE (trash.filesFolder().getChildFile ("link.wav").isSymbolicLink());

    ASSERT_TRUE (library::moveToTrash (bank).wasOk());
    EXPECT_FALSE (bank.exists());
    EXPECT_EQ (trash.filesFolder().getChildFile ("Bank/Samples/ir.wav").loadFileAsString(), "ir");
}

TEST_F (TrashFixture, reportsWhatItCanNotMoveAndLeavesItWhereItIs)
{
    const auto missing = work.get().getChildFile ("gone.mvp");
    const auto result = library::moveToTrash (missing);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("does not exist"));

    // A name too long for its trash entry ("<name>.trashinfo").
    const auto longName = test::writeFile (work.get(), juce::String::repeatedString ("x", 250) + ".wav", "ir");
    EXPECT_TRUE (library::moveToTrash (longName).failed());
    EXPECT_EQ (longName.loadFileAsString(), "ir");
    EXPECT_TRUE (trash.infoFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (TrashFixture, aTrashThatCanNotBeMadeIsReported)
{
    // The trash can't be made where a plain file stands.
    test::writeFile (trash.folder().getParentDirectory(), "Trash", "not a folder");
    const auto preset = test::writeFile (work.get(), "Hall.mvp", "preset");
    const auto blocked = library::moveToTrash (preset);
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().contains ("trash folder"));
    EXPECT_EQ (preset.loadFileAsString(), "preset");
}

TEST (Trash, fallsBackToTheHomeFolderWithoutAnAbsoluteDataFolder)
{
    for (const auto& value : { std::optional<juce::String>(), std::optional<juce::String> ("relative/data") })
    {
        const test::ScopedEnvironment environment ("XDG_DATA_HOME", value);
        EXPECT_EQ (library::getHomeTrashFolder(), juce::File ("~").getChildFile (".local/share/Trash"));
    }
}
