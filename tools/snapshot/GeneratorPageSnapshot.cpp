/*
 * Builds a board that shows the generator page at its design size, with a 10-pixel margin, over
 * the window's background image. The constructor sets the look and feel, places the page and sizes
 * the board around it. With rendering on, it also sets a few parameters and toggles. Next it runs
 * the message loop for three refresh intervals so the page's own refreshes settle the controls.
 * Only then does it apply the render-in-progress look, since those refreshes hide the progress
 * bar.
 */
#include "GeneratorPageSnapshot.h"

#include "generator/IRGenerator.h"
#include "toolkit/KestraBubbleKnob.h"
#include "toolkit/KestraLookAndFeel.h"

#include "BinaryData.h"

namespace GeneratorPageSnapshot
{
namespace
{
    constexpr int margin = 10;

    class Board : public juce::Component
    {
    public:
        explicit Board (bool rendering)
            : background (juce::ImageCache::getFromMemory (BinaryData::background_2_png, BinaryData::background_2_pngSize))
        {
            setLookAndFeel (&style);
            addAndMakeVisible (page);
            page.setBounds (margin, margin, IRGenerator::designWidth, IRGenerator::designHeight);
            // The board is the page plus a margin on each side, e.g. a 1079 x 254 page gives a
            // 1099 x 274 board.
            setSize (page.getRight() + margin, page.getBottom() + margin);

            if (rendering)
                setRenderingValues();

            // The page's first refreshes: the controls follow their parameters, the bar hides.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * IRGenerator::refreshIntervalMs);

            if (rendering)
                showRendering();
        }

        // Both the page and the board point at style, so both are reset before the members are
        // destroyed.
        ~Board() override
        {
            page.setLookAndFeel (nullptr);
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            // fillDestination with xLeft and yBottom keeps the image's bottom-left corner fixed
            // and crops the rest when the aspect ratios differ.
            g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xLeft
                                                                     | juce::RectanglePlacement::yBottom);
        }

    private:
        void setRenderingValues()
        {
            using Settings = GeneratorSettings;
            // These are normalised parameter values, not the units the knobs display.
            page.getParameters()[Settings::tailLength].setValue (0.6f);
            page.getParameters()[Settings::tailResonance].setValue (0.45f);
            page.getParameters()[Settings::tailFilterType].setValue (3.0f / 7.0f);
            // dontSendNotification changes only how the toggles look, without running their click
            // handlers.
            page.autoGenerateToggle.setToggleState (true, juce::dontSendNotification);
            page.loadIr2Toggle.setToggleState (true, juce::dontSendNotification);
        }

        /** What a render in progress shows: STOP, the bar at stage 3 and the bubble of the knob
            last turned. */
        void showRendering()
        {
            page.generateButton.setButtonText ("STOP");

            auto& knob = *page.getKnob (GeneratorSettings::tailLength);
            const auto now = juce::Time::getCurrentTime();
            // A synthetic left-button press at (20, 20) on the knob opens its value bubble as a
            // real click would.
            knob.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f },
                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &knob, &knob, now, { 20.0f, 20.0f }, now, 1, false });
            // Jumps the bubble to its end state so the picture does not catch it partway through
            // fading in.
            knob.valueBubble->finishAnimation();

            page.progressBar.progress = 0.3;
            page.progressBar.markerPosition = 0.18;
        }

        kestra::KestraLookAndFeel style;
        juce::Image background;
        IRGenerator page;
    };
} // namespace

std::unique_ptr<juce::Component> make (bool rendering)
{
    return std::make_unique<Board> (rendering);
}
} // namespace GeneratorPageSnapshot
