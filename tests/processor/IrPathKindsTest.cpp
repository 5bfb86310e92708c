#include "PresetTestSupport.h"
#include "support/FifoGuard.h"

// Paths from outside may name a FIFO, a device or a folder. Only regular files are ever opened:
// opening a FIFO blocks until something writes to it, and a restored state naming one held the
// host's main thread for as long as it ran.

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

/** A folder with a FIFO, a sub-folder and a regular IR file. */
struct SpecialFiles
{
    SpecialFiles()
    {
        EXPECT_TRUE (makeFifo (fifoPath));
        folder.createDirectory();
        writeWav (regular);
    }

    ScopedTempFolder temp;
    juce::File fifo = temp.get().getChildFile ("Hall.wav");
    std::string fifoPath = fifo.getFullPathName().toStdString();
    juce::File folder = temp.get().getChildFile ("Plate.wav");
    juce::File regular = temp.get().getChildFile ("Room.wav");
};
} // namespace

TEST (IrPathKinds, aSlotLoadsOnlyRegularFiles)
{
    SpecialFiles files;
    const auto linkToFifo = files.temp.get().getChildFile ("Link.wav");
    ASSERT_TRUE (files.fifo.createSymbolicLink (linkToFifo, true));

    struct Case { const char* name; juce::File file; };
    const Case cases[] { { "FIFO", files.fifo }, { "link to a FIFO", linkToFifo }, { "folder", files.folder },
                         { "character device", juce::File ("/dev/zero") } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p;
        p.prepareToPlay (48000.0, 256);
        p.setIrPath (0, c.file.getFullPathName());

        auto result = juce::Result::ok();
        EXPECT_TRUE (returnsWithoutBlockingOn (files.fifoPath, [&] { result = p.loadIR (0, false); }));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (p.getIrLoadStatus (0), Processor::IrLoadStatus::missing);
        EXPECT_FALSE (p.engines[0]->isReady());
    }
}

TEST (IrPathKinds, restoringAStateOrLoadingAPresetNamingAFifoReturnsPromptly)
{
    SpecialFiles files;
    juce::StringPairArray attributes;
    attributes.set ("WaveFile", files.fifo.getFullPathName());
    attributes.set ("WaveFile2", files.folder.getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*makeDocument (attributes), state);

    {
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.searchForPhotos = true;

        EXPECT_TRUE (returnsWithoutBlockingOn (files.fifoPath, [&] { p.setStateInformation (state.getData(), (int) state.getSize()); }));
        EXPECT_TRUE (p.photoFile.isEmpty());
    }

    {
        PresetFixture fixture;
        EXPECT_TRUE (returnsWithoutBlockingOn (files.fifoPath, [&] { fixture.processor->loadPresetFile (files.fifo.getFullPathName()); }));
    }
}

TEST (IrPathKinds, searchPathsAndTheLocateChooserTakeOnlyRegularFiles)
{
    SpecialFiles files;
    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.customSearchPaths[0] = files.temp.get().getFullPathName();

    // Found by name in the search path, but a FIFO there is no IR: the slot keeps its path and
    // the person is asked.
    juce::StringPairArray attributes;
    attributes.set ("WaveFile2", "/nowhere/Hall.wav");
    p.setPresetXML (makeDocument (attributes).get(), false, false);
    EXPECT_EQ (p.getIrPath (1), "/nowhere/Hall.wav");
    ASSERT_EQ (fixture.person->prompts.size(), 1u);

    fixture.person->prompts[0].answer (true);
    ASSERT_EQ (fixture.person->choices.size(), 1u);
    p.irHandOver.forgetRequest (1);

    for (const auto& chosen : { files.fifo, files.folder })
    {
        fixture.person->choices[0].chosen (chosen);
        EXPECT_EQ (p.getIrPath (1), "/nowhere/Hall.wav") << chosen.getFileName();
        EXPECT_EQ (p.irHandOver.getState (1), IrHandOver::State::idle) << chosen.getFileName();
    }

    fixture.person->choices[0].chosen (files.regular);
    EXPECT_EQ (p.getIrPath (1), files.regular.getFullPathName());
    EXPECT_EQ (p.irHandOver.getState (1), IrHandOver::State::requested);
}
