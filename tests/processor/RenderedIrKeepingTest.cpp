#include "PresetTestSupport.h"
#include "generator/RenderedIrFile.h"

// Renders that a slot loaded: AUTO GENERATE makes one per pause in an edit, so the one a new
// render replaces goes, unless something may have stored its path (a host state, a preset, a
// snapshot, the clipboard) or the person chose the file.

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;
using RenderedIrFile::Destination;

struct Renders
{
    /** A new render of the page's own, as the pages write one. */
    juce::File render()
    {
        const auto outcome = RenderedIrFile::writeNewFile (RenderedIrFile::encodeWav24 (makeNoise (2, 64, 7), 44100.0),
                                                           kestra::getRendersFolder (settings));
        EXPECT_TRUE (outcome.succeeded()) << outcome.error;
        return outcome.file;
    }

    juce::Array<juce::File> filesOnDisk() const
    {
        return kestra::getRendersFolder (settings).findChildFiles (juce::File::findFiles, false, "*");
    }

    ScopedTempFolder data;
    ScopedEnvironment xdg { "XDG_DATA_HOME", data.get().getFullPathName() };
    kestra::GlobalSettings settings;
    PresetFixture fixture;
    Processor& p = *fixture.processor;
};
} // namespace

TEST (RenderedIrs, twentyRendersOfOneSlotLeaveOneFile)
{
    Renders r;
    juce::File last;

    for (int i = 0; i < 20; ++i)
    {
        last = r.render();
        r.p.loadRenderedIr (0, last, Destination::newFile);
        EXPECT_EQ (r.p.getIrPath (0), last.getFullPathName());
        EXPECT_EQ (r.p.irHandOver.getState (0), IrHandOver::State::requested);
    }

    EXPECT_EQ (r.filesOnDisk(), juce::Array<juce::File> ({ last }));
}

TEST (RenderedIrs, aRenderThatADocumentNamedIsNeverDeleted)
{
    struct Case
    {
        const char* name;
        std::function<void (Renders&)> between;
        bool kept;
    };

    const Case cases[] {
        { "nothing", [] (Renders&) {}, false },
        { "host state", [] (Renders& r) { juce::MemoryBlock block; r.p.getStateInformation (block); }, true },
        { "preset save", [] (Renders& r) { r.p.getPresetXMLFor (r.data.get().getChildFile ("Bank/Room.mvp")); }, true },
        { "snapshot", [] (Renders& r) { r.p.storeSnapshot (2); }, true },
        { "clipboard", [] (Renders& r) { r.p.copyPresetToClipboard(); }, true },
        { "a document while the render sat in the other slot",
          [] (Renders& r)
          {
              r.p.loadRenderedIr (1, juce::File (r.p.getIrPath (0)), Destination::newFile);
              juce::MemoryBlock block;
              r.p.getStateInformation (block);
              r.p.loadRenderedIr (1, r.render(), Destination::newFile);
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Renders r;
        const auto first = r.render();
        r.p.loadRenderedIr (0, first, Destination::newFile);
        c.between (r);

        const auto second = r.render();
        r.p.loadRenderedIr (0, second, Destination::newFile);
        EXPECT_EQ (first.existsAsFile(), c.kept);

        // What nothing named since goes with the next render.
        r.p.loadRenderedIr (0, r.render(), Destination::newFile);
        EXPECT_FALSE (second.existsAsFile());
    }
}

TEST (RenderedIrs, aRenderAnotherSlotHoldsOrThePersonChoseStays)
{
    Renders r;

    // Slot 2 keeps its render while slot 1 moves on.
    const auto inSlotTwo = r.render();
    r.p.loadRenderedIr (1, inSlotTwo, Destination::newFile);
    r.p.loadRenderedIr (0, inSlotTwo, Destination::newFile);
    r.p.loadRenderedIr (0, r.render(), Destination::newFile);
    EXPECT_TRUE (inSlotTwo.existsAsFile());

    // A file the person chose for the output is theirs.
    const auto chosen = r.data.get().getChildFile ("My Room.wav");
    ASSERT_TRUE (chosen.replaceWithData ("RIFF", 4));
    r.p.loadRenderedIr (0, chosen, Destination::givenFile);
    r.p.loadRenderedIr (0, r.render(), Destination::newFile);
    r.p.loadRenderedIr (0, r.render(), Destination::newFile);
    EXPECT_TRUE (chosen.existsAsFile());
}
