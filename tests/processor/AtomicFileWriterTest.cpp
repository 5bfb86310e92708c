#include "processor/AtomicFileWriter.h"
#include "support/FifoGuard.h"
#include "support/RefusedCalls.h"
#include "support/TestHelpers.h"
#include "support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The one atomic writer: who may read a replaced file, the temporary file while it is written,
// links, what it refuses to replace, and content longer than the windows it reaches the disk in.

using vesk::test::hiddenNamesIn;
using vesk::test::modeOf;
using vesk::test::newFileMode;
using vesk::test::typeAt;

namespace
{
/** Where a link points, as written in it; empty for no link. */
juce::String linkText (const juce::File& link)
{
    char text[4096];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

/** A replace at path is refused with a message that names the reason, without opening thing
    (should it be a FIFO, that would wait for a writer), and leaves thing (what the path leads to,
    or the path itself) as it was, of its type, and the path a link to the same place when it was
    one; no temporary file is left in either folder. */
void expectRefusedAndLeftAsItWas (const juce::File& path, const juce::File& thing, const char* reason)
{
    const auto typeBefore = typeAt (thing);
    const auto linkBefore = linkText (path);

    auto written = juce::Result::ok();
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (thing.getFullPathName().toByteString(), [&]
    {
        written = kestra::writeWholeFile (path, juce::MemoryBlock ("new content", 11));
    })) << "the write opened what is there and waited";
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains (reason)) << written.getErrorMessage();

    EXPECT_EQ (typeAt (thing), typeBefore) << "what was there is still there, as it was";
    EXPECT_EQ (linkText (path), linkBefore);

    for (const auto& folder : { path.getParentDirectory(), thing.getParentDirectory() })
        EXPECT_TRUE (hiddenNamesIn (folder).isEmpty()) << "no temporary file is left in " << folder.getFullPathName();
}
} // namespace

TEST (AtomicFileWriter, aReplacedFileKeepsWhoMayReadItAndANewFileGetsTheUsualMode)
{
    const vesk::test::ScopedTempFolder folder;
    const juce::MemoryBlock bytes ("new content", 11);

    struct Case { const char* what; int mode; };
    const Case cases[] { { "private", 0600 }, { "group-readable", 0640 }, { "read-only for all", 0444 }, { "executable", 0755 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.get().getChildFile (juce::String (c.what) + ".wav");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);

        const auto written = kestra::writeWholeFile (file, bytes);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), "new content");
        EXPECT_EQ (modeOf (file), c.mode);
    }

    const auto fresh = folder.get().getChildFile ("fresh.wav");
    ASSERT_TRUE (kestra::writeWholeFile (fresh, bytes).wasOk());
    EXPECT_EQ (modeOf (fresh), newFileMode());

    // Keeping what is there: the write fails and nothing changes.
    const auto kept = kestra::writeWholeFile (fresh, juce::MemoryBlock ("other", 5), kestra::ExistingFile::keep);
    EXPECT_TRUE (kept.failed());
    EXPECT_EQ (fresh.loadFileAsString(), "new content");
    EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << "no temporary file is left";
}

// Nothing can read the content while it is being written, whatever the umask; once committed
// it has the mode of the file it replaces, or of any new file.
TEST (AtomicFileWriter, theTemporaryFileIsPrivateUntilItIsCommitted)
{
    const vesk::test::ScopedTempFolder folder;
    kestra::AtomicFileWriter writer (folder.get());
    ASSERT_TRUE (writer.isOpen());
    ASSERT_TRUE (writer.write ("secret", 6));

    const auto hidden = hiddenNamesIn (folder.get());
    ASSERT_EQ (hidden.size(), 1);
    EXPECT_EQ (modeOf (folder.get().getChildFile (hidden[0])), 0600);

    const auto target = folder.get().getChildFile ("settings.xml");
    ASSERT_TRUE (writer.commit (target, kestra::ExistingFile::replace).wasOk());
    EXPECT_EQ (modeOf (target), newFileMode());
    EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
}

// A file system that keeps no modes (some shares refuse every mode change) still takes new
// files and replaces.
TEST (AtomicFileWriter, aFileSystemThatRefusesModeChangesIsStillWritten)
{
    for (const auto error : { EPERM, EOPNOTSUPP, ENOSYS })
    {
        SCOPED_TRACE (error);
        const vesk::test::ScopedTempFolder folder;
        const auto replaced = folder.get().getChildFile ("Hall.mvp");
        const auto fresh = folder.get().getChildFile ("Room.mvp");
        ASSERT_TRUE (replaced.replaceWithText ("old"));
        juce::Result results[] { juce::Result::ok(), juce::Result::ok() };

        if (! vesk::test::runWithCallsRefused ({ SYS_chmod, SYS_fchmod, SYS_fchmodat }, error, [&]
                                               {
                                                   results[0] = kestra::writeWholeFile (replaced, juce::MemoryBlock ("new", 3));
                                                   results[1] = kestra::writeWholeFile (fresh, juce::MemoryBlock ("fresh", 5));
                                               }))
            GTEST_SKIP() << "the kernel refuses seccomp filters";

        for (const auto& result : results)
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_EQ (replaced.loadFileAsString(), "new");
        EXPECT_EQ (fresh.loadFileAsString(), "fresh");
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
    }
}

// A replace through a symbolic link edits the linked file and keeps the link and the file's
// mode; a keep at a link's path refuses, as something is there.
TEST (AtomicFileWriter, aReplaceThroughALinkEditsTheLinkedFile)
{
    const vesk::test::ScopedTempFolder folder;
    const auto elsewhere = folder.get().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto linked = elsewhere.getChildFile ("Hall.mvp");
    ASSERT_TRUE (linked.replaceWithText ("old"));
    ASSERT_EQ (::chmod (linked.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.get().getChildFile ("Hall.mvp");
    ASSERT_TRUE (linked.createSymbolicLink (link, true));

    ASSERT_TRUE (kestra::writeWholeFile (link, juce::MemoryBlock ("new", 3)).wasOk());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (linked.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (linked), 0600);

    EXPECT_TRUE (kestra::writeWholeFile (link, juce::MemoryBlock ("other", 5), kestra::ExistingFile::keep).failed());
    EXPECT_EQ (linked.loadFileAsString(), "new");
}

// A write replaces only a regular file: a FIFO, a folder, or a link that leads to one of them or
// nowhere, is refused with the reason and left as it was (a rename would have put a file in the
// FIFO's place, at the link's target, or cut the link from what it names).
TEST (AtomicFileWriter, aTargetThatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& thing)> make;
        bool throughLink;
        const char* reason;
    };

    const auto fifo = [] (const juce::File& thing) { return vesk::test::makeFifo (thing.getFullPathName().toByteString()); };
    const auto folder = [] (const juce::File& thing) { return thing.createDirectory().wasOk(); };
    const auto nothing = [] (const juce::File&) { return true; };

    const Case cases[] {
        { "a FIFO", fifo, false, "FIFO" },
        { "a link to a FIFO", fifo, true, "FIFO" },
        { "a folder", folder, false, "folder" },
        { "a link to a folder", folder, true, "folder" },
        { "a link to nothing", nothing, true, "link" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const vesk::test::ScopedTempFolder bank;
        const auto elsewhere = bank.get().getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.createDirectory());

        const auto path = bank.get().getChildFile ("settings.mvs");
        const auto thing = c.throughLink ? elsewhere.getChildFile ("target") : path;
        ASSERT_TRUE (c.make (thing));

        if (c.throughLink)
        {
            ASSERT_EQ (::symlink (thing.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()), 0);
        }

        expectRefusedAndLeftAsItWas (path, thing, c.reason);
    }

    // A link that leads round in a loop.
    const vesk::test::ScopedTempFolder bank;
    const auto loop = bank.get().getChildFile ("settings.mvs");
    ASSERT_EQ (::symlink ("settings.mvs", loop.getFullPathName().toRawUTF8()), 0);
    expectRefusedAndLeftAsItWas (loop, loop, "link");
}

// A device node (as root a rename would replace the device itself): the device and a link to it
// are refused and left as they were. Made with mknod, which takes root (CAP_MKNOD).
TEST (AtomicFileWriter, aCharacterDeviceIsRefusedAndLeftAsItWas)
{
    const vesk::test::ScopedTempFolder bank;
    const auto elsewhere = bank.get().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto device = elsewhere.getChildFile ("zero");

    if (::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 5)) != 0)
        GTEST_SKIP() << "no device node can be made here (mknod takes root): " << std::strerror (errno);

    const auto link = bank.get().getChildFile ("settings.mvs");
    ASSERT_EQ (::symlink (device.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    {
        SCOPED_TRACE ("the device");
        expectRefusedAndLeftAsItWas (device, device, "character device");
    }
    {
        SCOPED_TRACE ("a link to the device");
        expectRefusedAndLeftAsItWas (link, device, "character device");
    }
}

// What appears at the target while the content is written is looked at again when it is
// committed: a FIFO there is refused and left, and the content can still go to another name.
TEST (AtomicFileWriter, aCommitLooksAgainAtWhatIsAtTheTarget)
{
    const vesk::test::ScopedTempFolder folder;
    kestra::AtomicFileWriter writer (folder.get());
    ASSERT_TRUE (writer.isOpen());
    ASSERT_TRUE (writer.write ("content", 7));

    const auto target = folder.get().getChildFile ("Hall.mvp");
    ASSERT_TRUE (vesk::test::makeFifo (target.getFullPathName().toByteString()));

    auto committed = juce::Result::ok();
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (target.getFullPathName().toByteString(), [&]
    {
        committed = writer.commit (target, kestra::ExistingFile::replace);
    })) << "the commit opened the FIFO and waited";
    EXPECT_TRUE (committed.failed());
    EXPECT_TRUE (committed.getErrorMessage().contains ("FIFO")) << committed.getErrorMessage();
    EXPECT_EQ (typeAt (target), (mode_t) S_IFIFO);

    const auto other = folder.get().getChildFile ("Room.mvp");
    ASSERT_TRUE (writer.commit (other, kestra::ExistingFile::replace).wasOk());
    EXPECT_EQ (other.loadFileAsString(), "content");
    EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
}

// Content handed to the disk in several windows, in pieces of odd sizes, arrives whole.
TEST (AtomicFileWriter, contentLongerThanItsWritebackWindowsArrivesWhole)
{
    const vesk::test::ScopedTempFolder folder;
    juce::MemoryBlock content ((size_t) (kestra::AtomicFileWriter::writebackWindowBytes * 3 + 12345));
    juce::Random random (4321);

    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) random.nextInt (256);

    kestra::AtomicFileWriter writer (folder.get());
    ASSERT_TRUE (writer.isOpen());

    for (size_t start = 0, piece = 1; start < content.getSize(); start += piece, piece = piece * 3 + 7)
        ASSERT_TRUE (writer.write (static_cast<const char*> (content.getData()) + start, std::min (piece, content.getSize() - start)));

    const auto target = folder.get().getChildFile ("long.wav");
    ASSERT_TRUE (writer.commit (target, kestra::ExistingFile::keep).wasOk());

    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_TRUE (read == content);
}
