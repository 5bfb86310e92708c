#include "library/Trash.h"
#include "LibraryTestSupport.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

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

//==============================================================================
namespace
{
/** A second drive (a tmpfs) mounted in the test's work folder, with a preset on it in a bank. */
struct SecondDrive
{
    explicit SecondDrive (const juce::File& work, const juce::String& options = "size=8m")
        : top (test::makeFolder (work, "Drive")), mount (test::ScopedMount::tmpfs (top, options))
    {
    }

    juce::File preset (const juce::String& text = "preset") const
    {
        const auto bank = test::makeFolder (test::makeFolder (top, "Banks"), "Hall & Plate");
        return test::writeFile (bank, "Plate 2.mvp", text);
    }

    const juce::File top;
    const test::ScopedMount mount;
};

juce::String uid()
{
    return juce::String ((juce::int64) ::getuid());
}

/** The entry's Path= line, unescaped, as the desktop reads it. */
juce::String recordedPath (const juce::File& trash, const juce::String& name)
{
    const auto text = trash.getChildFile ("info/" + name + ".trashinfo").loadFileAsString();
    return juce::URL::removeEscapeChars (text.fromFirstOccurrenceOf ("Path=", false, false).upToFirstOccurrenceOf ("\n", false, false));
}

mode_t modeOf (const juce::File& folder)
{
    struct stat info {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

// A bank on a second drive (a disk, a USB stick): its presets go to that drive's own trash, as
// file managers put them, since a move between drives can't be made in one step; the entry holds
// the path relative to the drive's top folder, so the desktop puts it back wherever the drive is
// mounted next.
TEST_F (TrashFixture, anItemOnAnotherDriveGoesToThatDrivesTrash)
{
    struct Case
    {
        const char* layout;
        std::function<void (const juce::File& top)> prepare;
        juce::String trashFolder;   // relative to the drive's top folder
    };

    const Case cases[] {
        { "no trash on the drive yet", [] (const juce::File&) {}, ".Trash-" + uid() },
        { "a shared trash with the sticky bit", [] (const juce::File& top)
          { ASSERT_EQ (::mkdir (top.getChildFile (".Trash").getFullPathName().toRawUTF8(), 01777), 0); }, ".Trash/" + uid() },
        { "a shared trash without the sticky bit", [] (const juce::File& top)
          { ASSERT_EQ (::mkdir (top.getChildFile (".Trash").getFullPathName().toRawUTF8(), 0777), 0); }, ".Trash-" + uid() },
        { "a link named like the shared trash", [] (const juce::File& top)
          {
              const auto shared = top.getChildFile ("Shared");
              ASSERT_EQ (::mkdir (shared.getFullPathName().toRawUTF8(), 01777), 0);
              test::makeLink (top.getChildFile (".Trash"), shared.getFullPathName());
          }, ".Trash-" + uid() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout);
        const SecondDrive drive (work.get());

        if (! drive.mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        c.prepare (drive.top);
        const auto preset = drive.preset();
        const auto bank = preset.getParentDirectory();

        const auto result = library::moveToTrash (preset);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_TRUE (library::moveToTrash (bank).wasOk());

        const auto trashFolder = drive.top.getChildFile (c.trashFolder);
        EXPECT_FALSE (bank.exists());
        EXPECT_EQ (trashFolder.getChildFile ("files/Plate 2.mvp").loadFileAsString(), "preset");
        EXPECT_TRUE (trashFolder.getChildFile ("files/Hall & Plate").isDirectory());
        EXPECT_EQ (modeOf (trashFolder), 0700u);
        EXPECT_FALSE (trash.folder().exists()) << "nothing went to the home trash";

        const auto entry = trashFolder.getChildFile ("info/Plate 2.mvp.trashinfo").loadFileAsString();
        EXPECT_TRUE (entry.contains ("\nPath=Banks/Hall%20%26%20Plate/Plate%202.mvp\n")) << entry;
        EXPECT_EQ (drive.top.getFullPathName() + "/" + recordedPath (trashFolder, "Plate 2.mvp"), preset.getFullPathName())
            << "where the desktop puts it back";
        EXPECT_EQ (recordedPath (trashFolder, "Hall & Plate"), "Banks/Hall & Plate");
    }
}

// Only when no trash can be made on the item's drive does it stay, and the message says why in
// the system's words.
TEST_F (TrashFixture, anItemWhoseDriveHasNoRoomForATrashStaysAndTheMessageSaysWhy)
{
    struct Case
    {
        const char* drive;
        juce::String options;
        std::function<void (const SecondDrive&)> prepare;   // after the preset is there
        const char* reason;
    };

    const auto ownTrash = [] (const SecondDrive& d) { return d.top.getChildFile (".Trash-" + uid()); };
    const Case cases[] {
        { "read-only", "size=8m", [] (const SecondDrive& d) { ASSERT_TRUE (d.mount.remountReadOnly()); }, "Read-only file system" },
        { "without a free file entry", "size=8m,nr_inodes=6", [] (const SecondDrive& d)
          {
              for (int i = 0; i < 8; ++i)
                  test::writeFile (d.top, "filler " + juce::String (i));
          }, "No space left on device" },
        { "full", "size=256k", [] (const SecondDrive& d)
          {
              juce::FileOutputStream filler (d.top.getChildFile ("filler"));
              const juce::MemoryBlock block (4096, true);

              while (filler.write (block.getData(), block.getSize()) && filler.getPosition() < (1 << 20))
                  filler.flush();
          }, "No space left on device" },
        { "with a file where its trash belongs", "size=8m", [ownTrash] (const SecondDrive& d)
          { test::writeFile (d.top, ownTrash (d).getFileName()); }, "a file of that name is in the way" },
        { "with a link where its trash belongs", "size=8m", [ownTrash] (const SecondDrive& d)
          { test::makeLink (ownTrash (d), test::makeFolder (d.top, "elsewhere").getFullPathName()); }, "is a symbolic link" },
        { "with its trash taken by another user", "size=8m", [ownTrash] (const SecondDrive& d)
          {
              test::makeFolder (d.top, ownTrash (d).getFileName());
              ASSERT_EQ (::chown (ownTrash (d).getFullPathName().toRawUTF8(), ::getuid() + 4321, (gid_t) -1), 0);
          }, "belongs to another user" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        const SecondDrive drive (work.get(), c.options);

        if (! drive.mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        const auto preset = drive.preset ("kept");
        c.prepare (drive);

        const auto result = library::moveToTrash (preset);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().startsWith ("\"" + preset.getFullPathName() + "\" can't be moved into the trash"))
            << result.getErrorMessage();
        EXPECT_EQ (preset.loadFileAsString(), "kept");
        EXPECT_TRUE (ownTrash (drive).getChildFile ("info").findChildFiles (juce::File::findFiles, false).isEmpty());
        EXPECT_FALSE (trash.folder().exists()) << "nothing went to the home trash";
    }
}

// A folder of the home drive mounted again elsewhere (a bind mount of a sub-folder), writable or
// read-only: no move can leave that mount, and its drive's trash lies at the top of the file
// system, out of its reach. A trash made at the top of the mount would be an ordinary folder to
// every walk (only a file system's own top holds a trash), so what went there would be listed
// again. The item stays, no trash is made, and the check before any question says so already.
TEST_F (TrashFixture, anItemOnAMountOfAnInnerFolderStaysAndTheMessageSaysWhy)
{
    for (const auto readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly ? "read-only" : "writable");
        const auto source = test::makeFolder (work.get(), readOnly ? "Library RO" : "Library");
        const auto preset = test::writeFile (test::makeFolder (source, "Hall"), "Plate.mvp", "kept");
        const auto shown = test::makeFolder (work.get(), readOnly ? "Shared Library RO" : "Shared Library");
        const auto mount = test::ScopedMount::bind (source, shown, readOnly);

        if (! mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        const auto item = shown.getChildFile ("Hall/Plate.mvp");

        for (const auto& result : { library::checkCanGoToTrash (item), library::checkCanGoToTrash (shown.getChildFile ("Hall")),
                                    library::moveToTrash (item) })
        {
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains ("mounted from inside a drive")) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().endsWith ("Nothing was deleted.")) << result.getErrorMessage();
        }

        EXPECT_EQ (preset.loadFileAsString(), "kept");
        EXPECT_TRUE (shown.findChildFiles (juce::File::findDirectories, false, ".Trash*").isEmpty()) << "no trash made on the mount";
        EXPECT_FALSE (trash.folder().exists()) << "nothing went to the home trash";
    }
}

// A folder with a drive mounted anywhere below it would take the drive along into the trash, and
// emptying the trash would erase the drive's files: it is refused before anything moves, however
// deep the drive lies and by whatever path the folder is seen (a mount of a folder shows none of
// the drives mounted below that folder, yet a move through it takes them along). A drive beside
// the folder is no reason to refuse it.
TEST_F (TrashFixture, aFolderWithADriveMountedBelowItStaysWhereItIs)
{
    struct Case
    {
        const char* what;
        const char* folder;         // the folder to delete, below the work folder
        const char* mountedAt;      // where the drive is mounted, below the work folder
        const char* shownAt;        // when given: the work folder's "Library" mounted again there
        bool refused;
    };

    const Case cases[] {
        { "a drive in a sub-folder", "Library/Bank", "Library/Bank/Samples/Stick", nullptr, true },
        { "a drive deep below", "Library/Bank", "Library/Bank/a/b/c/d/e/Stick", nullptr, true },
        { "seen through another mount of its folder", "Shown/Bank", "Library/Bank/Samples/Stick", "Shown", true },
        { "a drive beside it, in a folder of a longer name", "Library/Bank", "Library/Bank 2/Stick", nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const test::ScopedTempFolder caseFolder;
        const auto at = [&caseFolder] (const char* path) { return caseFolder.get().getChildFile (path); };

        ASSERT_TRUE (at (c.mountedAt).createDirectory());
        ASSERT_TRUE (at (c.folder).createDirectory());
        const auto drive = test::ScopedMount::tmpfs (at (c.mountedAt), "size=1m");

        if (! drive.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        const auto onDrive = test::writeFile (at (c.mountedAt), "ir.wav", "on the drive");
        const auto preset = test::writeFile (at ("Library/Bank"), "Hall.mvp", "preset");
        std::optional<test::ScopedMount> shown;

        if (c.shownAt != nullptr)
        {
            ASSERT_TRUE (at (c.shownAt).createDirectory());
            shown.emplace (test::ScopedMount::bind (at ("Library"), at (c.shownAt), false));
            ASSERT_TRUE (shown->isMounted());
            ASSERT_FALSE (at (c.folder).getChildFile ("Samples/Stick/ir.wav").exists()) << "the drive is not seen through it";
        }

        const auto expected = "\"" + at (c.folder).getFullPathName() + "\" holds a drive mounted inside it, at \""
                              + at (c.mountedAt).getFullPathName() + "\", so it can't be moved into the trash. Nothing was deleted.";

        const auto checked = library::checkCanGoToTrash (at (c.folder));
        const auto moved = library::moveToTrash (at (c.folder));

        if (c.refused)
        {
            EXPECT_EQ (checked.getErrorMessage(), expected);
            EXPECT_EQ (moved.getErrorMessage(), expected);
            EXPECT_EQ (preset.loadFileAsString(), "preset");
            EXPECT_EQ (onDrive.loadFileAsString(), "on the drive");
            EXPECT_FALSE (trash.filesFolder().getChildFile ("Bank").exists());
        }
        else
        {
            EXPECT_TRUE (checked.wasOk()) << checked.getErrorMessage();
            EXPECT_TRUE (moved.wasOk()) << moved.getErrorMessage();
            EXPECT_EQ (trash.filesFolder().getChildFile ("Bank/Hall.mvp").loadFileAsString(), "preset");
            EXPECT_EQ (onDrive.loadFileAsString(), "on the drive");
        }
    }
}
