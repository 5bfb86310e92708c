#include "engine/RegularFile.h"
#include "support/FifoGuard.h"
#include "support/InterceptedReads.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
/** A folder holding a regular file of four bytes, a FIFO, and links to both and to /dev/zero. */
struct RegularFile : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (regular.replaceWithText ("RIFF"));
        ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));
        ASSERT_TRUE (regular.createSymbolicLink (linkToRegular, true));
        ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));
        ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZeros, true));
    }

    const vesk::test::ScopedTempFolder temp;
    const juce::File folder = temp.get();
    const juce::File regular = folder.getChildFile ("ir.wav");
    const juce::File fifo = folder.getChildFile ("fifo.wav");
    const juce::File linkToRegular = folder.getChildFile ("link.wav");
    const juce::File linkToFifo = folder.getChildFile ("link-to-fifo.wav");
    const juce::File linkToZeros = folder.getChildFile ("zeros.wav");
};
} // namespace

// Only a regular file, or a link to one, may be opened: a FIFO or a device would block whoever
// opens it, a folder is no file.
TEST_F (RegularFile, onlyRegularFilesAndLinksToThemCount)
{
    struct Case { const char* name; juce::File file; bool regular; };
    const Case cases[] {
        { "regular file", regular, true },
        { "link to a regular file", linkToRegular, true },
        { "FIFO", fifo, false },
        { "link to a FIFO", linkToFifo, false },
        { "link to /dev/zero", linkToZeros, false },
        { "folder", folder, false },
        { "character device", juce::File ("/dev/null"), false },
        { "missing", folder.getChildFile ("gone.wav"), false },
        { "no path", juce::File(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kestra::isRegularFile (c.file), c.regular) << c.name;
}

// Reading a file named from outside never waits on a FIFO and never reads more than it may.
TEST_F (RegularFile, readsOnlyRegularFilesUpToTheirCap)
{
    struct Case { const char* name; juce::File file; juce::int64 maxBytes; bool read; };
    const Case cases[] {
        { "within the cap", regular, 5, true },
        { "at the cap", linkToRegular, 4, true },
        { "a byte above the cap", regular, 3, false },
        { "FIFO", fifo, 1 << 20, false },
        { "link to a FIFO", linkToFifo, 1 << 20, false },
        { "link to /dev/zero", linkToZeros, 1 << 20, false },
        { "folder", folder, 1 << 20, false },
        { "missing", folder.getChildFile ("gone.wav"), 1 << 20, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock data ("old", 3);
        auto read = false;

        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(),
                                                           [&] { read = kestra::readRegularFile (c.file, c.maxBytes, data); }));
        EXPECT_EQ (read, c.read);
        EXPECT_EQ (data.toString(), c.read ? "RIFF" : "");
    }
}

// The one opener: the checks are made on the opened descriptor, so nothing but a regular file
// is ever read, and opening a FIFO, a link to one or a device returns at once.
TEST_F (RegularFile, theOpenerHandsOutStreamsOnlyForRegularFiles)
{
    struct Case { const char* name; juce::File file; bool opens; const char* reason; };
    const Case cases[] {
        { "regular file", regular, true, "" },
        { "link to a regular file", linkToRegular, true, "" },
        { "FIFO", fifo, false, "no regular file" },
        { "link to a FIFO", linkToFifo, false, "no regular file" },
        { "link to /dev/zero", linkToZeros, false, "no regular file" },
        { "character device", juce::File ("/dev/null"), false, "no regular file" },
        { "folder", folder, false, "no regular file" },
        { "missing", folder.getChildFile ("gone.wav"), false, "does not exist" },
        { "no path", juce::File(), false, "No file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<kestra::RegularFileInputStream> stream;
        juce::String whyNot;

        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(),
                                                           [&] { stream = kestra::openRegularFile (c.file, &whyNot); }));
        EXPECT_EQ (stream != nullptr, c.opens);
        EXPECT_TRUE (whyNot.contains (c.reason)) << whyNot;

        if (stream != nullptr)
        {
            EXPECT_EQ (stream->getTotalLength(), 4);
            EXPECT_EQ (stream->readEntireStreamAsString(), "RIFF");
            EXPECT_TRUE (stream->isExhausted());
        }
    }
}

// The stream gives what the file held when it was opened: bytes appended later are not read,
// and a file cut short meanwhile is a failure that says why, never filled in with zeros.
TEST_F (RegularFile, theStreamKeepsTheLengthTheFileHadWhenOpened)
{
    auto stream = kestra::openRegularFile (regular);
    ASSERT_NE (stream, nullptr);

    ASSERT_TRUE (regular.appendText ("more bytes"));
    EXPECT_EQ (stream->getTotalLength(), 4);
    EXPECT_EQ (stream->readEntireStreamAsString(), "RIFF");
    EXPECT_TRUE (stream->getStatus().wasOk());

    ASSERT_TRUE (stream->setPosition (1));
    ASSERT_EQ (truncate (regular.getFullPathName().toRawUTF8(), 2), 0); // the same file, cut short
    char bytes[8] { 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x' };
    EXPECT_EQ (stream->read (bytes, 8), 1) << "what the file still holds";
    EXPECT_EQ (bytes[0], 'I');
    EXPECT_EQ (bytes[1], 'x') << "nothing filled in";
    EXPECT_TRUE (stream->getStatus().getErrorMessage().contains ("became shorter")) << stream->getStatus().getErrorMessage();
    EXPECT_TRUE (stream->isExhausted()) << "a reader looping until the end stops";
    EXPECT_EQ (stream->read (bytes, 8), 0);

    // Past the end, as the framework's file stream allows: nothing is read, and that is no failure.
    auto fresh = kestra::openRegularFile (regular);
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fresh->setPosition (100));
    EXPECT_EQ (fresh->read (bytes, 8), 0);
    EXPECT_TRUE (fresh->isExhausted());
    EXPECT_TRUE (fresh->getStatus().wasOk());
}

// A whole-file read of a file cut short half-way is no read at all.
TEST_F (RegularFile, aFileCutShortWhileItIsReadWholeGivesNothing)
{
    ASSERT_TRUE (regular.replaceWithText (juce::String::repeatedString ("0123456789", 100000)));
    juce::MemoryBlock data;
    auto read = true, cut = false;

    const auto intercepted = vesk::test::runWithReadsIntercepted ([&] { read = kestra::readRegularFile (regular, 1 << 20, data); },
                                                                  [&] (off_t offset, size_t)
                                                                  {
                                                                      if (offset > 0 && ! cut)
                                                                          cut = truncate (regular.getFullPathName().toRawUTF8(), offset + 10) == 0;
                                                                  });
    if (! intercepted)
        GTEST_SKIP() << "the kernel refuses seccomp user notifications";

    ASSERT_TRUE (cut) << "the file is read in more than one piece";
    EXPECT_FALSE (read);
    EXPECT_EQ (data.getSize(), 0u);
}
