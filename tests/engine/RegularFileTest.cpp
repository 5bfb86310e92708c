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
