#include "BrowserTestSupport.h"
#include "library/BankFolders.h"
#include "library/BankImport.h"
#include "library/FolderWalker.h"
#include "library/LibraryFiles.h"
#include "library/PresetDeletion.h"
#include "library/WalkThread.h"
#include "support/ScopedMount.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <vector>

// The one walker of the folders the person names: what it never enters, where it stops, that it
// says so, and that the preset table tells the person.

using namespace vesk;
using library::FolderWalker;
using library::WalkLimits;
using library::WalkReport;

namespace
{
/** Every file and every entered folder a walk of the folder reports, as paths below it. */
struct WalkLog
{
    juce::StringArray files, folders;
    WalkReport report;
};

WalkLog walkOf (const juce::File& folder, WalkLimits limits = {})
{
    WalkLog log;
    FolderWalker walker;
    walker.limits = limits;
    walker.enterFolder = [&] (const FolderWalker::Entry& entry)
    {
        log.folders.add (entry.path.fromFirstOccurrenceOf (folder.getFullPathName(), false, false));
        return true;
    };
    walker.onFile = [&] (const FolderWalker::Entry& entry)
    {
        log.files.add (entry.path.fromFirstOccurrenceOf (folder.getFullPathName(), false, false));
    };

    log.report = walker.walk (folder);
    log.files.sort (false);
    log.folders.sort (false);
    return log;
}

/** A chain of folders d1/d2/.../dN below the folder, with one preset in each. */
void makeChain (const juce::File& folder, int depth)
{
    auto level = folder;

    for (int d = 1; d <= depth; ++d)
    {
        level = test::makeFolder (level, "d" + juce::String (d));
        test::writePreset (level, "p" + juce::String (d));
    }
}

/** A way from the walked tree to a folder elsewhere: a link named name (to the folder, or to
    linkText when given), or, when mounted, the folder mounted again at a folder named name. */
struct WayIn
{
    juce::String name;
    juce::File folder;
    bool leadsIntoTrash;
    juce::String linkText = {};
    bool mounted = false;
};

struct Walks : ::testing::Test
{
    test::ScopedTempFolder work;
    juce::File tree = test::makeFolder (work.get(), "tree");

    /** Puts a preset into each way's folder, makes the ways, and expects a walk of the tree to
        list the presets of the folders that are no trash, and those alone. */
    void expectOnlyWaysOutOfTheTrashWalked (const std::vector<WayIn>& ways)
    {
        std::vector<test::ScopedMount> mounts;
        juce::StringArray content;

        for (const auto& way : ways)
        {
            ASSERT_TRUE (way.folder.createDirectory());
            test::writePreset (way.folder, "p");

            if (! way.leadsIntoTrash)
                content.add ("/" + way.name + "/p.mvp");

            if (way.mounted)
            {
                mounts.push_back (test::ScopedMount::bind (way.folder, test::makeFolder (tree, way.name), false));
                ASSERT_TRUE (mounts.back().isMounted()) << way.name;
            }
            else
            {
                test::makeLink (tree.getChildFile (way.name), way.linkText.isNotEmpty() ? way.linkText : way.folder.getFullPathName());
            }
        }

        content.sort (false);
        const auto log = walkOf (tree);
        EXPECT_EQ (log.files, content);

        for (const auto& way : ways)
            EXPECT_EQ (log.folders.contains ("/" + way.name), ! way.leadsIntoTrash) << way.name;
    }
};
} // namespace

// /proc, /sys and /dev hold no files of the person's, and some of their folders lead back to "/"
// or list for ever. They are recognised by their file systems, however a path leads there: here
// by links inside an ordinary tree, whose paths say nothing of where they go.
TEST_F (Walks, pseudoFileSystemsAreNeverEnteredWhateverLeadsThere)
{
    for (const auto* system : { "/proc", "/sys", "/dev" })
    {
        SCOPED_TRACE (system);

        if (! juce::File (system).isDirectory())
            continue;

        EXPECT_TRUE (library::isOnPseudoFileSystem (system));
        EXPECT_TRUE (walkOf (juce::File (system)).files.isEmpty());
        EXPECT_TRUE (walkOf (juce::File (system)).folders.isEmpty());
    }

    // File systems of their own below them are theirs too, whatever their type (/dev/shm is a
    // plain tmpfs).
    auto mountsBelow = 0;

    for (const auto* below : { "/dev/shm", "/dev/mqueue", "/dev/hugepages", "/sys/fs/cgroup" })
    {
        struct stat parent {}, info {};
        const auto path = juce::File (below);

        if (::stat (below, &info) != 0 || ! S_ISDIR (info.st_mode)
            || ::stat (path.getParentDirectory().getFullPathName().toRawUTF8(), &parent) != 0 || parent.st_dev == info.st_dev)
            continue;

        SCOPED_TRACE (below);
        EXPECT_TRUE (library::isOnPseudoFileSystem (below));
        EXPECT_TRUE (walkOf (path).files.isEmpty());
        ++mountsBelow;
    }

    if (juce::File ("/dev/shm").isDirectory())
        test::makeLink (tree.getChildFile ("shared"), "/dev/shm");

    test::writePreset (tree, "own");
    test::makeLink (tree.getChildFile ("kernel"), "/proc");
    test::makeLink (tree.getChildFile ("devices"), "/sys");
    test::makeLink (tree.getChildFile ("nodes"), "/dev");
    test::makeLink (tree.getChildFile ("self"), "/proc/self");

    const auto log = walkOf (tree);
    EXPECT_EQ (log.files, juce::StringArray ("/own.mvp"));
    EXPECT_TRUE (log.folders.isEmpty()) << log.folders.joinIntoString (", ");
    EXPECT_EQ (log.report.pseudoFoldersSkipped, (juce::File ("/sys").isDirectory() ? 4 : 3) + (juce::File ("/dev/shm").isDirectory() ? 1 : 0));
    EXPECT_FALSE (log.report.reachedLimit());
    EXPECT_FALSE (library::isOnPseudoFileSystem (tree.getFullPathName()));
}

TEST_F (Walks, depthAndEntriesAreBoundedAndTheReportSaysWhichBoundWasReached)
{
    makeChain (tree, 6);

    struct Case
    {
        const char* name;
        WalkLimits limits;
        int files;
        bool depthReached, entriesReached;
        juce::String said;
    };

    // The chain holds 12 entries: a preset and a folder at each of its 6 levels.
    const Case cases[] {
        { "within both", { 6, 12 }, 6, false, false, {} },
        { "three levels", { 3, 100 }, 3, true, false, "Folders more than 3 levels deep were not searched: some presets may be missing." },
        { "only the walked folder", { 0, 100 }, 0, true, false, "Folders more than 0 levels deep were not searched: some presets may be missing." },
        { "five entries", { 16, 5 }, 2, false, true, "Only the first 5 folder entries were searched: some presets may be missing." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto log = walkOf (tree, c.limits);
        EXPECT_EQ (log.files.size(), c.files) << log.files.joinIntoString (", ");
        EXPECT_EQ (log.report.depthLimitReached, c.depthReached);
        EXPECT_EQ (log.report.entryLimitReached, c.entriesReached);
        EXPECT_LE (log.report.entriesRead, c.limits.maxEntries);
        EXPECT_EQ (log.report.describeLimits (c.limits, "presets"), c.said);
    }

    // Paths too long to keep: here a few hundred bytes of them.
    WalkLimits shortPaths;
    shortPaths.maxPathBytes = 5 * (tree.getFullPathName().length() + 3);
    const auto cut = walkOf (tree, shortPaths);
    EXPECT_TRUE (cut.report.pathLimitReached);
    EXPECT_TRUE (cut.report.reachedLimit());
    EXPECT_LT (cut.files.size() + cut.folders.size(), 5);
    EXPECT_EQ (cut.report.describeLimits (shortPaths, "presets"),
               "Only the first " + juce::String (cut.report.entriesRead) + " folder entries were searched: some presets may be missing.");

    EXPECT_EQ (WalkReport().describeLimits ({ 16, 1234567 }, "x"), "");
    WalkReport full;
    full.entryLimitReached = true;
    EXPECT_TRUE (full.describeLimits ({ 16, 1234567 }, "x").startsWith ("Only the first 1,234,567 folder entries"));
}

// Level by level: the files near the top are seen first, so an entry limit cuts the deepest parts.
TEST_F (Walks, shallowEntriesComeBeforeDeepOnesAndLinkLoopsEnd)
{
    makeChain (tree, 4);
    test::makeLink (tree.getChildFile ("d1/d2/up"), "../..");
    test::makeLink (tree.getChildFile ("loop"), ".");

    juce::Array<int> depths;
    FolderWalker walker;
    walker.onFile = [&depths] (const FolderWalker::Entry& entry) { depths.add (entry.depth); };
    const auto report = walker.walk (tree);

    EXPECT_EQ (depths, juce::Array<int> ({ 1, 2, 3, 4 }));
    EXPECT_FALSE (report.reachedLimit());
}

TEST_F (Walks, aWalkAskedToStopEndsSoonAndSaysSo)
{
    for (int i = 0; i < 2000; ++i)
        test::writeFile (tree, "f" + juce::String (i));

    std::atomic<int> files { 0 };
    FolderWalker walker;
    walker.onFile = [&files] (const FolderWalker::Entry&) { ++files; };
    walker.shouldStop = [&files] { return files.load() >= 10; };
    const auto report = walker.walk (tree);

    EXPECT_TRUE (report.stopped);
    EXPECT_LT (files.load(), 300) << "asked every few hundred entries";
    EXPECT_FALSE (report.reachedLimit());
}

// What the person threw away is no content: the home trash is never walked, whatever path leads
// there, nor listed as a bank of a banks root that holds it, while a folder of theirs that is
// merely named like it is walked as any other.
TEST_F (Walks, theHomeTrashIsNeverWalkedWhateverPathLeadsThere)
{
    const auto dataHome = test::makeFolder (tree, "data");
    const test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
    const auto homeTrash = test::makeFolder (dataHome, "Trash");
    test::writePreset (test::makeFolder (homeTrash, "files"), "thrown away");
    test::writePreset (dataHome, "kept");
    test::writePreset (test::makeFolder (test::makeFolder (tree, "Old"), "Trash"), "own");
    test::makeLink (tree.getChildFile ("bin"), homeTrash.getFullPathName());
    test::makeFolder (dataHome, "Banks");

    const auto log = walkOf (tree);
    EXPECT_EQ (log.files, juce::StringArray ({ "/Old/Trash/own.mvp", "/data/kept.mvp" }));
    EXPECT_EQ (log.folders, juce::StringArray ({ "/Old", "/Old/Trash", "/data", "/data/Banks" }));
    EXPECT_EQ (library::BankRows::list (dataHome).names, juce::StringArray ({ "Banks" }));
}

// A drive's own trashes lie in its top folder: ".Trash" (shared) and ".Trash-<uid>" of each user.
// They are never walked, whether the walk starts at the drive's top or meets the drive below its
// own folder; folders of other names, or of those names anywhere else, are the person's.
TEST_F (Walks, aDrivesTrashesAreNeverWalkedButFoldersNamedLikeThemAre)
{
    const auto drive = test::makeFolder (tree, "Stick");
    const auto mount = test::ScopedMount::tmpfs (drive, "size=1m");

    if (! mount.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    const auto uid = juce::String ((juce::int64) ::getuid());

    struct Case
    {
        juce::String folder;    // below the drive's top
        bool isTrash;
    };

    const Case cases[] {
        { ".Trash-" + uid, true },      { ".Trash-4242", true },           { ".Trash-0", true },
        { ".Trash", true },             { ".Trash-", false },              { ".Trash-old", false },
        { ".Trash-0" + uid, false },    { ".Trash-" + uid + "x", false },  { ".Trash-99999999999", false },
        { ".trash-" + uid, false },     { "Trash-" + uid, false },         { "Trash", false },
        { "Bank/.Trash-" + uid, false }, { "Bank/.Trash", false },
    };

    juce::StringArray content, topFolders;

    for (const auto& c : cases)
    {
        test::writePreset (test::makeFolder (drive, c.folder), "p");

        if (! c.isTrash)
        {
            content.add ("/" + c.folder + "/p.mvp");
            topFolders.addIfNotAlreadyThere ("/" + c.folder.upToFirstOccurrenceOf ("/", false, false));
        }
    }

    content.sort (false);
    topFolders.sort (false);

    juce::StringArray belowTree;

    for (const auto& path : content)
        belowTree.add ("/Stick" + path);

    EXPECT_EQ (walkOf (drive).files, content);
    EXPECT_EQ (walkOf (tree).files, belowTree);

    juce::StringArray listed;
    FolderWalker shallow;
    shallow.recursive = false;
    shallow.enterFolder = [&] (const FolderWalker::Entry& entry)
    {
        listed.add ("/" + entry.name);
        return true;
    };
    shallow.walk (drive);
    listed.sort (false);
    EXPECT_EQ (listed, topFolders);
}

// A link or a mount leads anywhere. Into the home trash it leads nowhere a walk goes, however it
// gets there (straight, relative, through a chain of links, to any folder in the trash); to any
// other folder, one merely named like the trash included, it leads to content.
TEST_F (Walks, linksIntoTheHomeTrashAreNeverWalkedWhereverTheyLead)
{
    const auto dataHome = test::makeFolder (work.get(), "data");
    const test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
    const auto trash = dataHome.getChildFile ("Trash");
    const auto elsewhere = test::makeFolder (work.get(), "elsewhere");
    test::makeLink (elsewhere.getChildFile ("hop"), trash.getChildFile ("files/Old").getFullPathName());
    test::writePreset (dataHome, "kept");

    expectOnlyWaysOutOfTheTrashWalked ({
        { "files", trash.getChildFile ("files"), true },
        { "info", trash.getChildFile ("info"), true },
        { "old bank", trash.getChildFile ("files/Old Bank"), true },
        { "chain", trash.getChildFile ("files/Old/Deeper"), true, elsewhere.getChildFile ("hop/Deeper").getFullPathName() },
        { "relative", trash.getChildFile ("files/Relative"), true, "../data/Trash/files/Relative" },
        { "own", elsewhere.getChildFile ("Own"), false },
        { "named like it", work.get().getChildFile ("Old/Trash/files"), false },
    });

    // A link to the data home leads to content, and the trash in it is still no content.
    test::makeLink (tree.getChildFile ("data home"), dataHome.getFullPathName());
    EXPECT_TRUE (walkOf (tree).files.contains ("/data home/kept.mvp"));
    EXPECT_FALSE (walkOf (tree).folders.contains ("/data home/Trash"));
}

// The same for a drive's trashes, of the user and of others, and for folders mounted again in the
// tree: a mount of a folder in a trash (a drive's or the home trash) shows the trash wherever it
// is mounted. A folder below the drive's top merely named like its trash is content.
TEST_F (Walks, linksAndMountsIntoADrivesTrashOrTheHomeTrashAreNeverWalked)
{
    const auto drive = test::makeFolder (work.get(), "Stick");
    const auto stick = test::ScopedMount::tmpfs (drive, "size=1m");

    if (! stick.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    const auto dataHome = test::makeFolder (work.get(), "data");
    const test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
    const auto uid = juce::String ((juce::int64) ::getuid());
    const auto ownTrash = drive.getChildFile (".Trash-" + uid);

    expectOnlyWaysOutOfTheTrashWalked ({
        { "own trash", ownTrash, true },
        { "old bank", ownTrash.getChildFile ("files/Old"), true },
        { "shared trash", drive.getChildFile (".Trash/" + uid + "/files"), true },
        { "another user's", drive.getChildFile (".Trash-4242/files"), true },
        { "mounted trash", ownTrash.getChildFile ("files/Mounted"), true, {}, true },
        { "mounted home trash", dataHome.getChildFile ("Trash/files"), true, {}, true },
        { "bank", drive.getChildFile ("Bank"), false },
        { "named like it", drive.getChildFile ("Bank/.Trash-" + uid), false },
        { "mounted folder", drive.getChildFile ("Other"), false, {}, true },
    });
}

// Only a file system's own top holds its trashes. A folder mounted again elsewhere (a bind mount
// of a folder of the drive) is no drive's top: folders named like a trash in it are the person's,
// and are listed through the mount as by the folder's own path. A drive's top mounted again
// elsewhere still is one.
TEST_F (Walks, onlyAFileSystemsOwnTopHoldsItsTrashWhereverItIsMounted)
{
    const auto uid = juce::String ((juce::int64) ::getuid());
    const juce::StringArray presets { "Mine.mvp", ".Trash-" + uid + "/a.mvp", ".Trash-" + uid + "/files/b.mvp", ".Trash/c.mvp",
                                      ".Trash/" + uid + "/files/d.mvp" };

    struct Case
    {
        const char* what;
        bool driveTop;          // the folder mounted again is the top of a drive of its own
        int listed;             // of the five presets
    };

    const Case cases[] {
        { "a folder of the drive mounted again", false, 5 },
        { "a drive's top mounted again", true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const test::ScopedTempFolder caseFolder;
        const auto source = test::makeFolder (test::makeFolder (caseFolder.get(), "Banks"), "Mine");
        const auto walked = test::makeFolder (caseFolder.get(), "Walked");
        const auto shown = test::makeFolder (walked, "Shown");
        std::optional<test::ScopedMount> drive;

        if (c.driveTop)
        {
            drive.emplace (test::ScopedMount::tmpfs (source, "size=1m"));

            if (! drive->isMounted())
                GTEST_SKIP() << "no file system can be mounted here (the superuser may)";
        }

        for (const auto& preset : presets)
        {
            ASSERT_TRUE (source.getChildFile (preset).getParentDirectory().createDirectory());
            test::writePreset (source.getChildFile (preset).getParentDirectory(),
                               preset.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false));
        }

        const auto bind = test::ScopedMount::bind (source, shown, false);

        if (! bind.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        EXPECT_EQ (library::findPresetFiles (shown, true).size(), c.listed) << "the mount walked";
        EXPECT_EQ (library::findPresetFiles (walked, true).size(), c.listed) << "the mount met in a walk";
        EXPECT_EQ (library::findPresetFiles (source, true).size(), c.listed) << "by the folder's own path";
    }
}

TEST_F (Walks, aMissingFolderOrAFileIsNoWalk)
{
    const auto file = test::writeFile (tree, "plain");

    for (const auto& folder : { tree.getChildFile ("missing"), file, juce::File() })
        EXPECT_TRUE (FolderWalker().walk (folder).folderMissing) << folder.getFullPathName();

    EXPECT_FALSE (FolderWalker().walk (tree).folderMissing);
}

//==============================================================================
// A job of a WalkThread that was replaced or cancelled delivers nothing more; the owner's end
// waits for its job, which stops when asked.
TEST (WalkThreads, onlyTheNewestJobDeliversAndAnEndStopsTheRunningOne)
{
    std::atomic<bool> firstRunning { false }, firstStopped { false };
    juce::StringArray delivered;

    {
        library::WalkThread thread ("test walk");

        thread.start ([&] (const library::WalkThread::Job& job)
        {
            firstRunning = true;

            while (! job.shouldStop())
                juce::Thread::yield();

            job.deliver ([&delivered] { delivered.add ("first, late"); });
            firstStopped = true;
        });

        ASSERT_TRUE (test::pumpUntil ([&] { return firstRunning.load(); }));
        thread.start ([] (const library::WalkThread::Job& job) { job.deliver ([] {}); });
        ASSERT_TRUE (test::pumpUntil ([&] { return firstStopped.load(); }));

        thread.start ([&] (const library::WalkThread::Job& job) { job.deliver ([&delivered] { delivered.add ("third"); }); });
        ASSERT_TRUE (test::pumpUntil ([&] { return delivered.contains ("third"); }));
        EXPECT_FALSE (delivered.contains ("first, late"));

        thread.start ([&] (const library::WalkThread::Job& job)
        {
            while (! job.shouldStop())
                juce::Thread::yield();

            job.deliver ([&delivered] { delivered.add ("fourth"); }, library::WalkThread::Replaced::deliver);
        });
    }

    // The fourth job was running when its thread ended: it stopped, and its thread's owner is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (delivered.contains ("fourth"));
}

//==============================================================================
namespace
{
struct DeepBanks : test::PresetTableFixture
{
};
} // namespace

// A bank whose sub-folders go deeper than a walk goes, or hold more entries than it reads, lists
// what the walk reached, and the table says that presets may be missing.
TEST_F (DeepBanks, aListingStoppedAtALimitSaysSoUnderTheTable)
{
    const auto maxDepth = library::WalkLimits().maxDepth;
    makeChain (bank, maxDepth + 4);
    browser->searchSubfolders = true;

    const auto names = refreshed();
    EXPECT_EQ (names.size(), maxDepth) << names.joinIntoString (", ");
    EXPECT_TRUE (browser->statusLabel.isVisible());
    EXPECT_EQ (browser->statusLabel.getText(),
               "Folders more than " + juce::String (maxDepth) + " levels deep were not searched: some presets may be missing.");

    browser->listingLimits.maxEntries = 9;
    EXPECT_EQ (refreshed().size(), 4);
    EXPECT_EQ (browser->statusLabel.getText(), "Only the first 9 folder entries were searched: some presets may be missing.");

    browser->searchSubfolders = false;
    EXPECT_EQ (refreshed(), juce::StringArray());
    EXPECT_FALSE (browser->statusLabel.isVisible()) << "within the limits again";
}

//==============================================================================
namespace
{
struct TrashLinkedBanks : test::PresetTableFixture
{
};
} // namespace

// A bank may hold a link to a folder that was thrown away since: with Search Subfolders on the
// table lists none of its presets, an import of the bank takes none of its IRs, and an IR that
// only a thrown-away preset names is used by no other preset of the bank, so it goes with the
// one preset that does.
TEST_F (TrashLinkedBanks, presetsAndIrsBehindALinkIntoTheTrashAreNeitherListedImportedNorCounted)
{
    const auto thrownAway = test::makeFolder (trash.filesFolder(), "Old Halls");
    const auto ir = test::writeFile (bank, "Hall.wav", "RIFF");
    test::writeFile (thrownAway, "Thrown away.wav", "RIFF");

    test::PresetFields usesTheIr;
    usesTheIr.state = { { "WaveFile", ir.getFullPathName() } };
    const auto hall = test::writePreset (bank, "Hall", usesTheIr);
    test::writePreset (thrownAway, "Thrown away", usesTheIr);
    test::writePreset (test::makeFolder (work.get(), "Mine"), "Mine");

    test::makeLink (bank.getChildFile ("old"), thrownAway.getFullPathName());
    test::makeLink (bank.getChildFile ("mine"), work.get().getChildFile ("Mine").getFullPathName());

    browser->searchSubfolders = true;
    EXPECT_EQ (refreshed(), juce::StringArray ({ "Hall", "Mine" }));

    juce::StringArray imported;

    for (const auto& item : library::planBankImport (bank, false))
        imported.add (item.ir.getFileName());

    EXPECT_EQ (imported, juce::StringArray ({ "Hall.wav" }));

    const auto deletion = library::PresetDeletion::plan (hall, "Hall", bank, true);
    EXPECT_EQ (deletion.irsToTrash, juce::Array<juce::File> ({ ir }));
    EXPECT_TRUE (deletion.irsShared.isEmpty());
}
