/*
 * Builds a temporary bank tree on disk whose folder and file names carry raw bytes, and points the
 * product's custom samples setting at its root. It then restores a processor state that names the
 * IR inside that tree. Next it opens the real editor and waits for the bank list and the preset
 * box to finish scanning. Every listed path is compared byte for byte with what was written, and
 * the picture beside the IR must be found by both the processor and the window.
 */
#include "editor/VeskConvolver2ProcessorEditor.h"
#include "library/LibraryTestSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/AudioFileBytes.h"
#include "support/RawNames.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

// The editor opens over a library whose banks, presets, pictures and IR folders are named with
// bytes that are no UTF-8, lists them and shows the picture found for the restored IR.

namespace
{
using vesk::test::AudioFileBytes::plainWave;
using vesk::test::makeFolderAt;
using vesk::test::pumpUntil;
using vesk::test::writeFileAt;

// The full path as the byte string used in every comparison below, so odd names are checked
// exactly.
std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toByteString();
}
} // namespace

TEST (EditorOverOddNames, listsBanksPresetsAndThePictureOfNamesOfAnyBytes)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    vesk::test::ScopedTempFolder temp;
    const auto banksRoot = bytesOf (temp.get()) + "/Banks";
    // The bank folder and the IR folder below it both carry such bytes, so the bank scan and the
    // IR lookup each pass through them.
    const std::string bank = banksRoot + "/Caf\xe9 \x80 Bank";
    const std::string irFolder = bank + "/Samples/\xc0\x80 Room";
    makeFolderAt (banksRoot);
    makeFolderAt (bank);
    makeFolderAt (bank + "/Samples");
    makeFolderAt (irFolder);

    // Three presets, one with a line feed in its name; the wait below counts all three.
    const std::string presets[] { bank + "/Price \x80.mvp", bank + "/\xff.mvp", bank + "/Line\nfeed.mvp" };
    const auto preset = vesk::test::presetText ({ { { "Tags", "odd" } }, {} });

    for (const auto& path : presets)
        writeFileAt (path, preset.toRawUTF8(), preset.getNumBytesAsUTF8());

    const auto ir = irFolder + "/Hall \xe2\x82.wav";
    const auto picture = irFolder + "/Hall.jpg";
    // The IR and a picture with the same stem in the same folder; only the IR's name has odd
    // bytes.
    writeFileAt (ir, plainWave (48000, 400));
    writeFileAt (picture, vesk::test::smallJpeg());

    kestra::GlobalSettings store;
    store.setProductString ("CustomSamplesPath", juce::String::fromUTF8 (banksRoot.c_str()), true);

    VeskConvolver2AudioProcessor processor;
    {
        // The state comes from a second processor, and its photoFile is emptied first, so the
        // photo checked next has to be looked up from the restored IR path.
        VeskConvolver2AudioProcessor source;
        source.setIrPath (0, juce::String::fromUTF8 (ir.c_str()));
        source.photoFile = {};
        juce::MemoryBlock state;
        source.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    EXPECT_EQ (processor.photoFile.toByteString(), picture);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow();
    ASSERT_NE (window, nullptr);

    auto& banks = window->browserWrapper.bankList;
    // Waits for both scans: one bank listed, the preset box done scanning and holding all three
    // presets.
    ASSERT_TRUE (pumpUntil ([&] { return banks.getBanks().names.size() == 1 && ! window->presetBox.isScanning()
                                         && window->presetBox.getNumPresets() == 3; }));

    EXPECT_EQ (bytesOf (banks.getBanks().folders[0]), bank);

    std::set<std::string> listed;

    for (const auto& file : window->presetBox.getPresetFiles())
        listed.insert (file.toByteString());

    // A set comparison, so the order of the listing is not part of the check.
    EXPECT_EQ (listed, std::set<std::string> (std::begin (presets), std::end (presets)));
    // The window found the same picture and decoded it into a valid image.
    EXPECT_EQ (window->loadedPhotoPath.toByteString(), picture);
    EXPECT_TRUE (window->photoComponent.photo.isValid());
}
