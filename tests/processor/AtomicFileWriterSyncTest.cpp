#include "processor/AtomicFileWriter.h"
#include "processor/WriterTemporaries.h"
#include "support/FifoGuard.h"
#include "support/RefusedCalls.h"
#include "support/TestHelpers.h"
#include "support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The one atomic writer and the disk: a hand-over or a flush that fails ends the write (the
// kernel tells a failed write-back only once, so a later flush would call it good), the folder
// is flushed after the move, and the temporaries of writes that were killed go.

using vesk::test::backdate;
using vesk::test::hiddenNamesIn;

namespace
{
/** Content that fills more than two of the writer's hand-over windows, so that both kinds of
    hand-over happen before the flush. */
juce::MemoryBlock contentOfSomeWindows()
{
    juce::MemoryBlock content ((size_t) (kestra::AtomicFileWriter::writebackWindowBytes * 2 + 4321));

    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) (i * 7 + i / 4096);

    return content;
}

juce::String systemText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

/** The pipes to and from a child process that holds a temporary, and the child. Letting it go
    closes the pipe that keeps it waiting and waits for its end; the end of the scope does the
    same, and closes what is still open, however the test returns. */
struct TemporaryHolder
{
    int ready[2] { -1, -1 };
    int release[2] { -1, -1 };
    pid_t child = -1;

    TemporaryHolder() = default;

    ~TemporaryHolder()
    {
        letGo();

        for (auto* descriptor : { &ready[0], &ready[1], &release[0] })
            close (*descriptor);
    }

    /** Lets the child end and waits for it; whether it ended. */
    bool letGo()
    {
        close (release[1]);

        if (child <= 0)
            return false;

        const auto waited = ::waitpid (std::exchange (child, -1), nullptr, 0);
        return waited > 0;
    }

    static void close (int& descriptor)
    {
        if (descriptor >= 0)
            ::close (std::exchange (descriptor, -1));
    }

    JUCE_DECLARE_NON_COPYABLE (TemporaryHolder)
};
} // namespace

// A hand-over of a window or the flush of the content that fails: the write fails with the
// system's reason, a replaced file keeps its old content, a new one does not appear, and no
// temporary stays.
TEST (AtomicFileWriterSync, aSyncThatFailsEndsTheWriteAndLeavesWhatWasThere)
{
    struct Call { const char* what; int number; };
    const Call calls[] { { "sync_file_range", SYS_sync_file_range }, { "fsync", SYS_fsync } };
    const auto content = contentOfSomeWindows();

    for (const auto& call : calls)
    {
        for (const auto error : { ENOSPC, EDQUOT, EIO })
        {
            SCOPED_TRACE (juce::String (call.what) + " failing with " + systemText (error));
            const vesk::test::ScopedTempFolder folder;
            const auto replaced = folder.get().getChildFile ("settings.mvs");
            const auto fresh = folder.get().getChildFile ("Hall.wav");
            ASSERT_TRUE (replaced.replaceWithText ("old"));
            juce::Result results[] { juce::Result::ok(), juce::Result::ok() };

            if (! vesk::test::runWithCallsRefused ({ call.number }, error, [&]
                                                   {
                                                       results[0] = kestra::writeWholeFile (replaced, content);
                                                       results[1] = kestra::writeWholeFile (fresh, content, kestra::ExistingFile::keep);
                                                   }))
                GTEST_SKIP() << "the kernel refuses seccomp filters";

            for (const auto& result : results)
            {
                EXPECT_TRUE (result.failed());
                EXPECT_TRUE (result.getErrorMessage().contains (systemText (error))) << result.getErrorMessage();
            }

            EXPECT_EQ (replaced.loadFileAsString(), "old");
            EXPECT_FALSE (kestra::somethingExistsAt (fresh));
            EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << "no temporary file is left";
        }
    }
}

// The folder is flushed after the move. When that fails, a replaced file's new content is in
// place and the failure says it may not survive a power cut; a new file is taken back. A file
// system that can't flush a folder at all (EINVAL) writes as usual.
TEST (AtomicFileWriterSync, aFolderFlushThatFailsAfterTheMoveIsReported)
{
    struct Case { int error; bool fails; };
    const Case cases[] { { ENOSPC, true }, { EIO, true }, { EINVAL, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (systemText (c.error));
        const vesk::test::ScopedTempFolder folder;
        const auto replaced = folder.get().getChildFile ("settings.mvs");
        const auto fresh = folder.get().getChildFile ("Hall.wav");
        ASSERT_TRUE (replaced.replaceWithText ("old"));
        juce::Result results[] { juce::Result::ok(), juce::Result::ok() };
        auto folderFlushes = 0;

        const auto folderFlush = [&folderFlushes] (const vesk::test::PendingCall& call)
        {
            const auto isFolder = call.descriptorIsFolder (0);
            folderFlushes += isFolder ? 1 : 0;
            return isFolder;
        };

        if (! vesk::test::runWithCallsRefusedWhen ({ SYS_fsync, SYS_fdatasync }, c.error, folderFlush, [&]
                                                   {
                                                       results[0] = kestra::writeWholeFile (replaced, juce::MemoryBlock ("new", 3));
                                                       results[1] = kestra::writeWholeFile (fresh, juce::MemoryBlock ("fresh", 5),
                                                                                            kestra::ExistingFile::keep);
                                                   }))
            GTEST_SKIP() << "the kernel refuses seccomp filters";

        EXPECT_EQ (folderFlushes, 2) << "each write flushes the folder once";
        EXPECT_EQ (replaced.loadFileAsString(), "new");
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << "no temporary file is left";

        if (c.fails)
        {
            EXPECT_TRUE (results[0].failed());
            EXPECT_TRUE (results[0].getErrorMessage().contains (systemText (c.error))) << results[0].getErrorMessage();
            EXPECT_TRUE (results[0].getErrorMessage().contains ("in place")) << results[0].getErrorMessage();
            EXPECT_TRUE (results[1].failed());
            EXPECT_TRUE (results[1].getErrorMessage().contains (systemText (c.error))) << results[1].getErrorMessage();
            EXPECT_FALSE (kestra::somethingExistsAt (fresh)) << "the new file is taken back";
        }
        else
        {
            for (const auto& result : results)
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

            EXPECT_EQ (fresh.loadFileAsString(), "fresh");
        }
    }
}

// What writes that were killed left (a temporary no writer holds, unchanged for a while) is
// removed by the next write in the folder. A temporary that a writer holds stays however old
// it looks, and so does one changed a moment ago (a writer that takes no lock may be at it),
// and anything that only looks like a temporary.
TEST (AtomicFileWriterTemporaries, theNextWriteRemovesOnlyTemporariesNoWriterHolds)
{
    const vesk::test::ScopedTempFolder folder;
    const auto stale = folder.get().getChildFile (".write-0123456789abcdef.tmp");
    ASSERT_TRUE (stale.replaceWithData (contentOfSomeWindows().getData(), 1 << 20));
    ASSERT_TRUE (backdate (stale, 3600));

    const auto recent = folder.get().getChildFile (".write-42.tmp");
    ASSERT_TRUE (recent.replaceWithText ("being written by a writer that takes no lock"));
    ASSERT_TRUE (backdate (recent, kestra::WriterTemporaries::staleAfterSeconds / 2));

    // Old, but no regular temporary file of a writer.
    const auto lookalikeFolder = folder.get().getChildFile (".write-abc.tmp");
    ASSERT_TRUE (lookalikeFolder.createDirectory());
    const auto link = folder.get().getChildFile (".write-def.tmp");
    ASSERT_TRUE (recent.createSymbolicLink (link, true));
    const auto otherName = folder.get().getChildFile (".write-notes.tmp");
    ASSERT_TRUE (otherName.replaceWithText ("the user's"));
    const auto fifo = folder.get().getChildFile (".write-fff.tmp");
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toByteString()));

    for (const auto& file : { lookalikeFolder, link, otherName, fifo })
        ASSERT_TRUE (backdate (file, 3600));

    const auto before = hiddenNamesIn (folder.get());
    kestra::AtomicFileWriter held (folder.get());
    ASSERT_TRUE (held.isOpen());
    ASSERT_TRUE (held.write ("held", 4));
    juce::File heldTemporary;

    for (const auto& name : hiddenNamesIn (folder.get()))
        if (! before.contains (name))
            heldTemporary = folder.get().getChildFile (name);

    ASSERT_TRUE (heldTemporary.existsAsFile());
    ASSERT_TRUE (backdate (heldTemporary, 3600));

    // Looking at the FIFO must not open it: that would wait for a writer.
    auto written = juce::Result::fail ("not run");
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toByteString(), [&]
    {
        written = kestra::writeWholeFile (folder.get().getChildFile ("settings.mvs"), juce::MemoryBlock ("new", 3));
    })) << "the write opened the FIFO and waited";
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    EXPECT_FALSE (kestra::somethingExistsAt (stale)) << "the stale temporary is removed";

    for (const auto& kept : { recent, lookalikeFolder, link, otherName, fifo, heldTemporary })
        EXPECT_TRUE (kestra::somethingExistsAt (kept)) << kept.getFileName() << " stays";

    const auto target = folder.get().getChildFile ("Hall.mvp");
    EXPECT_TRUE (held.commit (target, kestra::ExistingFile::keep).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "held");
}

// A temporary changed a moment ago (one a writer that takes no lock is at, or one a write killed a
// moment ago left) does not have its folder listed again by every write there (an import of
// thousands of files into a large bank): it is listed again once that temporary may have become
// stale, and then the temporary goes if no writer holds it.
TEST (AtomicFileWriterTemporaries, aYoungTemporaryHasItsFolderListedAgainOnlyOnceItMayBeStale)
{
    constexpr int secondsLeft = 3, writes = 10;
    const vesk::test::ScopedTempFolder folder;
    const auto young = folder.get().getChildFile (".write-0123abcd.tmp");
    ASSERT_TRUE (young.replaceWithText ("left by a write"));
    ASSERT_TRUE (backdate (young, kestra::WriterTemporaries::staleAfterSeconds - secondsLeft));
    const auto madeAt = std::time (nullptr);

    std::vector<int> listingsPerWrite;
    std::atomic<int> listings { 0 };
    auto written = true;

    if (! vesk::test::runWithCallsAnswered ({ SYS_getdents64 }, [&] (const vesk::test::PendingCall&) { ++listings; return 0; }, [&]
                                            {
                                                for (int i = 0; i < writes; ++i)
                                                {
                                                    const auto before = listings.load();
                                                    written = written && kestra::writeWholeFile (folder.get().getChildFile ("Preset " + juce::String (i) + ".mvp"),
                                                                                                 juce::MemoryBlock ("x", 1)).wasOk();
                                                    listingsPerWrite.push_back (listings - before);
                                                }
                                            }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    ASSERT_TRUE (written);
    ASSERT_LT (std::time (nullptr) - madeAt, secondsLeft) << "the writes took too long for the case to show";
    ASSERT_EQ ((int) listingsPerWrite.size(), writes);
    EXPECT_GT (listingsPerWrite[0], 0) << "the first write lists the folder";

    for (int i = 1; i < writes; ++i)
        EXPECT_EQ (listingsPerWrite[(size_t) i], 0) << "write " << i << " listed the folder again";

    EXPECT_TRUE (young.existsAsFile());

    // Once it may be stale, the next write looks again, and it goes.
    while (std::time (nullptr) - madeAt <= secondsLeft)
        juce::Thread::sleep (50);

    ASSERT_TRUE (kestra::writeWholeFile (folder.get().getChildFile ("Last.mvp"), juce::MemoryBlock ("x", 1)).wasOk());
    EXPECT_FALSE (kestra::somethingExistsAt (young)) << "removed once it was old enough";
}

// A temporary another process holds (a save in another host) stays while it holds it, and is
// removed by the next write once that process is gone without finishing.
TEST (AtomicFileWriterTemporaries, aTemporaryAnotherProcessHoldsStaysUntilItLetsGo)
{
    const vesk::test::ScopedTempFolder folder;
    const auto temporary = folder.get().getChildFile (".write-badc0ffee.tmp");
    const auto path = temporary.getFullPathName().toByteString();
    TemporaryHolder holder;
    ASSERT_EQ (::pipe (holder.ready), 0);
    ASSERT_EQ (::pipe (holder.release), 0);

    holder.child = ::fork();
    ASSERT_GE (holder.child, 0);

    if (holder.child == 0)
    {
        // Nothing but system calls in the child of a process with threads.
        ::close (holder.ready[0]);
        ::close (holder.release[1]);
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char answer = descriptor >= 0 && ::fcntl (descriptor, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (holder.ready[1], &answer, 1);
        char ignored;
        [[maybe_unused]] const auto read = ::read (holder.release[0], &ignored, 1);
        ::_exit (0);
    }

    TemporaryHolder::close (holder.ready[1]);
    TemporaryHolder::close (holder.release[0]);
    char answer = 'n';
    ASSERT_EQ (::read (holder.ready[0], &answer, 1), 1);
    TemporaryHolder::close (holder.ready[0]);

    const auto settings = folder.get().getChildFile ("settings.mvs");

    if (answer == 'y')
    {
        ASSERT_TRUE (backdate (temporary, 3600));
        ASSERT_TRUE (kestra::writeWholeFile (settings, juce::MemoryBlock ("first", 5)).wasOk());
        EXPECT_TRUE (temporary.existsAsFile()) << "kept while the other process holds it";
    }

    ASSERT_TRUE (holder.letGo()) << "the other process did not end";
    ASSERT_EQ (answer, 'y') << "the other process could not make and lock its temporary";

    ASSERT_TRUE (kestra::writeWholeFile (settings, juce::MemoryBlock ("second", 6)).wasOk());
    EXPECT_FALSE (kestra::somethingExistsAt (temporary)) << "removed once it is let go";
    EXPECT_EQ (settings.loadFileAsString(), "second");
}
