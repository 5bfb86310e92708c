#include "engine/RegularFile.h"
#include "support/FifoGuard.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// Only a regular file, or a link to one, may be opened: a FIFO or a device would block whoever
// opens it, a folder is no file.
TEST (RegularFile, onlyRegularFilesAndLinksToThemCount)
{
    const vesk::test::ScopedTempFolder temp;
    const auto folder = temp.get();
    const auto regular = folder.getChildFile ("ir.wav");
    ASSERT_TRUE (regular.replaceWithText ("RIFF"));
    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToRegular = folder.getChildFile ("link.wav");
    const auto linkToFifo = folder.getChildFile ("link-to-fifo.wav");
    ASSERT_TRUE (regular.createSymbolicLink (linkToRegular, true));
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    struct Case { const char* name; juce::File file; bool regular; };
    const Case cases[] {
        { "regular file", regular, true },
        { "link to a regular file", linkToRegular, true },
        { "FIFO", fifo, false },
        { "link to a FIFO", linkToFifo, false },
        { "folder", folder, false },
        { "character device", juce::File ("/dev/null"), false },
        { "missing", folder.getChildFile ("gone.wav"), false },
        { "no path", juce::File(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kestra::isRegularFile (c.file), c.regular) << c.name;
}

// Reading a file named from outside never waits on a FIFO and never reads more than it may.
TEST (RegularFile, readsOnlyRegularFilesUpToTheirCap)
{
    const vesk::test::ScopedTempFolder temp;
    const auto folder = temp.get();
    const auto fourBytes = folder.getChildFile ("four.png");
    ASSERT_TRUE (fourBytes.replaceWithText ("PNG!"));
    const auto fifo = folder.getChildFile ("fifo.png");
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToZeros = folder.getChildFile ("zeros.png");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZeros, true));

    struct Case { const char* name; juce::File file; juce::int64 maxBytes; bool read; };
    const Case cases[] {
        { "within the cap", fourBytes, 5, true },
        { "at the cap", fourBytes, 4, true },
        { "a byte above the cap", fourBytes, 3, false },
        { "FIFO", fifo, 1 << 20, false },
        { "link to /dev/zero", linkToZeros, 1 << 20, false },
        { "folder", folder, 1 << 20, false },
        { "missing", folder.getChildFile ("gone.png"), 1 << 20, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock data ("old", 3);
        auto read = false;

        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(),
                                                           [&] { read = kestra::readRegularFile (c.file, c.maxBytes, data); }));
        EXPECT_EQ (read, c.read);
        EXPECT_EQ (data.toString(), c.read ? "PNG!" : "");
    }
}
