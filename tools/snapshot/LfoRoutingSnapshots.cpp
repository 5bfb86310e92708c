/*
 * Builds boards showing the LFO page's four panels and the routing pop-up. Board keeps every added
 * component in a vector of unique_ptr. add places and shows each one, stores it, and returns a
 * typed reference for further setup. Because add order sets stacking, later parts draw on top.
 * makeLfoPage therefore layers each panel as backdrop, title, preview back, LFO box, preview frame
 * and caption. makeRouting sets the convolution mode parameter and slot 0 on the processor before
 * building the RoutingWindow over it.
 */
#include "LfoRoutingSnapshots.h"

#include "editor/LFOBoxComponent.h"
#include "editor/RoutingWindow.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedFonts.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/RoundedBox.h"

namespace LfoRoutingSnapshots
{
namespace
{
    using Processor = VeskConvolver2AudioProcessor;

    /** A board in the Kestra style that owns what it shows. */
    class Board : public juce::Component
    {
    public:
        Board (int width, int height)
        {
            setLookAndFeel (&style);
            setSize (width, height);
        }

        // Parts are freed while style is still set on the board, then the board lets go of style.
        ~Board() override
        {
            parts.clear();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff232c38)); }

        // The returned reference stays valid as the vector grows, because each part lives in its
        // own heap allocation.
        template <typename ComponentType>
        ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds)
        {
            auto& added = *component;
            addAndMakeVisible (added);
            added.setBounds (bounds);
            parts.push_back (std::move (component));
            return added;
        }

    private:
        kestra::KestraLookAndFeel style;
        std::vector<std::unique_ptr<juce::Component>> parts;
    };

    std::unique_ptr<kestra::RoundedBox> makePanel (juce::Colour fill)
    {
        auto panel = std::make_unique<kestra::RoundedBox>();
        panel->fillColour = fill;
        panel->outlineColour = juce::Colours::black;
        panel->outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
        panel->cornerSize = 9;
        return panel;
    }

    std::unique_ptr<juce::Label> makeCaption (const juce::String& text, juce::Font font)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setFont (font);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffb6babf));
        label->setBorderSize ({});
        return label;
    }
} // namespace

std::unique_ptr<juce::Component> makeLfoPage (Processor& processor)
{
    // The page's panels from y 438 of the window, moved up to the board's top.
    constexpr int top = 433, panelWidth = 534, panelHeight = 125;
    const juce::Point<int> origins[] { { 10, 438 }, { 553, 438 }, { 10, 568 }, { 553, 568 } };
    // Listed in the same order as origins, one shape per panel.
    const int shapes[] { LfoOscillator::sine, LfoOscillator::square, LfoOscillator::rampDown, LfoOscillator::sampleAndHold };
    const juce::Colour panelFill { 0xff202c39 }, wave { 0xff3d6a8e };

    auto board = std::make_unique<Board> (1097, 265);

    for (int lfo = 0; lfo < Processor::numLfos; ++lfo)
    {
        const auto x = origins[lfo].x, y = origins[lfo].y - top;
        // Odd indices, the IR 2 column, get a slightly brighter fill.
        board->add (makePanel (lfo % 2 == 1 ? panelFill.brighter (0.05f) : panelFill), { x, y, panelWidth, panelHeight });
        // lfo % 2 + 1 picks the IR number and lfo < 2 picks the letter, e.g. lfo 3 gives "IR 2 -
        // LFO B".
        board->add (makeCaption ("IR " + juce::String (lfo % 2 + 1) + " - LFO " + (lfo < 2 ? "A" : "B"), kestra::EmbeddedFonts::bold (16.0f)),
                    { x, y + 8, panelWidth, 14 });

        // The back goes beneath the LFO box and the matching front above it on the same rectangle,
        // framing the box's preview between them.
        auto back = std::make_unique<kestra::RoundedBoxBack>();
        back->fillColour = juce::Colour (0xff18191a);
        board->add (std::move (back), { x + 10, y + 40, 82, 54 });

        auto& box = board->add (std::make_unique<LFOBoxComponent>(), { x + 4, y + 37, 94, 59 });
        box.setBoxColour (0, juce::Colours::transparentBlack);
        box.setBoxColour (1, juce::Colours::transparentBlack);
        box.setBoxColour (2, wave);
        box.setBoxColour (3, wave.withAlpha ((juce::uint8) 154));
        box.setParameters (processor.lfoParameters[Processor::lfoWaveRow][(size_t) lfo],
                           dynamic_cast<kestra::KestraParameterFloat*> (processor.lfoParameters[Processor::lfoPhaseRow][(size_t) lfo]));
        box.setShape (shapes[lfo]);
        // Runs after setShape so the preview shows the chosen shape.
        box.renderPreview();

        auto front = std::make_unique<kestra::RoundedBoxFront>();
        front->outlineColour = juce::Colours::black;
        front->outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
        front->cornerSize = 9;
        board->add (std::move (front), { x + 10, y + 40, 82, 54 });

        // Below the preview's drawing area, level with the rate knob's caption.
        board->add (makeCaption ("WAVE", kestra::EmbeddedFonts::regular (14.0f)), { x + 12, y + 101, 78, 12 });
    }

    return board;
}

std::unique_ptr<juce::Component> makeRouting (Processor& processor, int mode)
{
    const auto& range = processor.convolutionModeParameter->getNormalisableRange();
    // mode is mapped through the parameter's own range, so it must be a value that range covers.
    processor.convolutionModeParameter->setValueNotifyingHost (range.convertTo0to1 ((float) mode));
    processor.currentIrSlot = 0;

    auto board = std::make_unique<Board> (847, 221);
    auto backdrop = std::make_unique<kestra::RoundedBox>();
    backdrop->fillColour = juce::Colour (0xff1e2020);
    backdrop->cornerSize = 9;
    // Added first so it fills the whole board behind the routing window.
    board->add (std::move (backdrop), board->getLocalBounds());

    auto& routing = board->add (std::make_unique<RoutingWindow> (processor), { 2, 0, 843, 220 });
    // Takes the mode given here, then the remaining parameters.
    routing.updateFromProcessor (mode, true);
    routing.refreshFromParameters();
    return board;
}
} // namespace LfoRoutingSnapshots
