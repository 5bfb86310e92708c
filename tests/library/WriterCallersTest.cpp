#include "LibraryTestSupport.h"
#include "library/AtomicFile.h"
#include "library/BankCategories.h"
#include "library/BankFolders.h"
#include "support/FifoGuard.h"
#include "support/RefusedCalls.h"
#include "support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// What the library tells when the one atomic writer refuses or the disk fails it: the file and
// the reason, with the file left as it was.

using namespace vesk;

using vesk::test::hiddenNamesIn;
using vesk::test::typeAt;

namespace
{
struct BankSettingsFixture : test::BanksRootFixture
{
    juce::File bank = test::makeFolder (banksRoot, "Bank");
    juce::File settings = bank.getChildFile ("settings.mvs");
    juce::File elsewhere = test::makeFolder (work.get(), "Elsewhere");
};
} // namespace

// A bank's settings file that is a link to a FIFO, a device or a folder outside the bank: adding
// a Category leaves what the link leads to as it was, and the message names the file and why.
TEST_F (BankSettingsFixture, aSettingsFileLinkedToNoRegularFileIsLeftAndTheMessageSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        const char* reason;
    };

    const Case cases[] {
        { "a FIFO", [] (const juce::File& f) { return test::makeFifo (f.getFullPathName().toByteString()); }, "FIFO" },
        { "a character device", [] (const juce::File& f)
          { return ::mknod (f.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 5)) == 0; }, "character device" },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, "folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto thing = elsewhere.getChildFile (juce::String (c.what).replaceCharacter (' ', '-'));

        if (! c.make (thing))
        {
            // mknod takes root (CAP_MKNOD); the CI runs as root.
            std::cout << "[  SKIPPED ] " << c.what << ": it can't be made here: " << std::strerror (errno) << std::endl;
            continue;
        }

        ASSERT_TRUE (settings.deleteFile());
        test::makeLink (settings, thing.getFullPathName());
        const auto typeBefore = typeAt (thing);
        library::Outcome added;

        test::finishWithin (20.0, juce::String ("adding a Category with the settings file linked to ") + c.what, [&]
        {
            library::BankCategories categories;
            categories.setBankFolder (library::findBankFolder (banksRoot, "Bank"));
            categories.reload();
            added = categories.add ("Hall");
        });

        EXPECT_TRUE (added.isProblem());
        EXPECT_TRUE (added.message.contains (settings.getFullPathName())) << added.message;
        EXPECT_TRUE (added.message.contains (c.reason)) << added.message;
        EXPECT_EQ (typeAt (thing), typeBefore) << "what the link leads to is as it was";
        EXPECT_TRUE (settings.isSymbolicLink());
    }
}

// A copy into a bank (an import, an IR of Save Preset) on a disk that can't take it (a share
// out of space): no copy appears, no temporary stays, and the message names the file and the
// system's reason.
TEST_F (BankSettingsFixture, aCopyTheDiskCanNotTakeLeavesNothingAndSaysWhy)
{
    const auto source = elsewhere.getChildFile ("Hall.wav");
    juce::MemoryBlock content ((size_t) (kestra::AtomicFileWriter::writebackWindowBytes * 2 + 100));
    content.fillWith (7);
    ASSERT_TRUE (source.replaceWithData (content.getData(), content.getSize()));
    const auto samples = test::makeFolder (bank, "Samples");

    library::PlacedFile placed;

    if (! test::runWithCallsRefused ({ SYS_sync_file_range }, ENOSPC, [&]
                                     { placed = library::copyWithoutReplacing (source, samples, "Hall", ".wav"); }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    EXPECT_FALSE (placed.succeeded());
    EXPECT_TRUE (placed.error.contains (source.getFullPathName())) << placed.error;
    EXPECT_TRUE (placed.error.contains (juce::String::fromUTF8 (std::strerror (ENOSPC)))) << placed.error;
    EXPECT_EQ (samples.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_TRUE (hiddenNamesIn (samples).isEmpty()) << "no temporary file is left";
}
