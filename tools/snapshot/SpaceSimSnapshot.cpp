#include "SpaceSimSnapshot.h"

#include "generator/IRSpaceSimulator.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include "BinaryData.h"

namespace
{
// The page's place in the 1100 x 700 window.
const juce::Rectangle<int> pageBounds (10, 438, 1079, 254);
constexpr int margin = 10;

/** The strip of the window around the page: the window background behind it, and the page's
    holder, to which its material menus attach. */
class SpaceSimBoard : public juce::Component
{
public:
    explicit SpaceSimBoard (VeskConvolver2AudioProcessor& processor)
        : page (*processor.roomSimulator),
          background (juce::ImageCache::getFromMemory (BinaryData::background_2_png, BinaryData::background_2_pngSize))
    {
        setSize (pageBounds.getWidth() + 2 * margin, pageBounds.getHeight() + 2 * margin);
        page.setBounds (margin, margin, pageBounds.getWidth(), pageBounds.getHeight());
        addAndMakeVisible (page);
    }

    void paint (juce::Graphics& g) override
    {
        // The background is drawn at twice the window's size.
        const auto source = pageBounds.expanded (margin) * 2;
        g.drawImage (background, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

private:
    IRSpaceSimulator page;
    juce::Image background;
};
} // namespace

std::unique_ptr<juce::Component> makeSpaceSimSnapshot (VeskConvolver2AudioProcessor& processor)
{
    return std::make_unique<SpaceSimBoard> (processor);
}
