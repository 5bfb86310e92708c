#include "BrowserTestSupport.h"
#include "library/BankFolders.h"
#include "library/FolderWalker.h"
#include "library/LibraryFiles.h"
#include "library/WalkThread.h"
#include "support/ScopedMount.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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

struct Walks : ::testing::Test
{
    test::ScopedTempFolder work;
    juce::File tree = test::makeFolder (work.get(), "tree");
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
