/*
 * Builds a snapshot board: a component that paints the window background picture under an
 * AboutWindow card laid over its whole 1100 x 700 area. The Board constructor shows the card and,
 * when asked, clicks the logo band enough times to raise the bubble. It then cancels the card's
 * animations before the board is returned. makeAbout does not use the processor it is handed.
 */
#include "AboutSnapshots.h"

#include "editor/AboutWindow.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/KestraLookAndFeel.h"

#include "BinaryData.h"

namespace AboutSnapshots
{
namespace
{
    /** The window's background picture with the about card on top. */
    class Board : public juce::Component
    {
    public:
        explicit Board (bool withBubble)
        {
            setLookAndFeel (&style);
            setSize (1100, 700);
            addChildComponent (about);
            about.setAlwaysOnTop (true);
            about.setBounds (getLocalBounds());
            about.show (1);

            // Each synthetic left press lands 120 px right of and 30 px below the card's corner,
            // and it repeats logoClicksForBubble times.
            if (withBubble)
                for (int press = 0; press < AboutWindow::logoClicksForBubble; ++press)
                    about.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                                       { (float) about.cardX + 120.0f, (float) about.cardY + 30.0f },
                                                       juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                       &about, &about, juce::Time(), {}, juce::Time(), 1, false));

            about.animator.cancelAllAnimations (true);
        }

        ~Board() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override
        {
            g.drawImage (background, getLocalBounds().toFloat());
        }

    private:
        // Declared before about, so it is built before the card and destroyed only after the
        // destructor has detached it.
        kestra::KestraLookAndFeel style;
        juce::Image background = juce::ImageCache::getFromMemory (BinaryData::background_2_png, BinaryData::background_2_pngSize);
        AboutWindow about;
    };
} // namespace

std::unique_ptr<juce::Component> makeAbout (VeskConvolver2AudioProcessor&, bool withBubble)
{
    return std::make_unique<Board> (withBubble);
}
} // namespace AboutSnapshots
