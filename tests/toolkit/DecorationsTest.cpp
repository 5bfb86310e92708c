/*
 * Checks the painted decoration components against one shared look-and-feel. A table of factories
 * and sizes drives a test that each decoration paints only inside its bounds. Further tests pin
 * down each panel's mouse and buffering flags, how the progress bar clamps its value and sweeps
 * its marker, where the effect preview puts its corner dots and when it repaints, and the bubble's
 * hide-on-click and text colours. Each table row builds a fresh component, so settings from one
 * row's set-up never reach another row. Every test that attaches a look-and-feel detaches it again
 * before that look-and-feel is destroyed.
 */
#include "toolkit/ConnectorLines.h"
#include "toolkit/EffectPreview.h"
#include "toolkit/KestraBubble.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/VerticalSeparator.h"
#include "toolkit/WaveShaperMonitor.h"

#include "support/TestHelpers.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The painted decorations: where they paint, and the few that hold state.

namespace
{
// One row of the bounds test: a name for failure traces, a factory that builds and configures the
// component, and the size it is given before painting.
struct DecorationCase
{
    const char* name;
    // A type-erased factory, so rows of different component types fit in one vector.
    std::function<std::unique_ptr<juce::Component>()> make;
    int w, h;
};

// Factory for a decoration that needs only default construction; each call of the returned lambda
// yields a new component.
template <typename Decoration>
std::function<std::unique_ptr<juce::Component>()> plain()
{
    return [] { return std::make_unique<Decoration>(); };
}

// setUp is captured by value, so the returned factory stays usable after this call and applies the
// same set-up to every fresh object it makes.
template <typename Decoration, typename SetUp>
std::function<std::unique_ptr<juce::Component>()> with (SetUp setUp)
{
    return [setUp] {
        auto decoration = std::make_unique<Decoration>();
        setUp (*decoration);
        return decoration;
    };
}

/** The sizes the editor's pages give them. */
std::vector<DecorationCase> everyDecoration()
{
    // Some types appear twice with a different setting, such as LabelBracket's labelGap or
    // VerticalSeparator's style, so each drawing branch is checked at its own size.
    return {
        { "FadeLink", plain<FadeLink>(), 40, 10 },
        { "StraightLink", plain<StraightLink>(), 60, 8 },
        { "StraightLine", plain<StraightLine>(), 8, 40 },
        { "LabelBracket", plain<LabelBracket>(), 160, 40 },
        { "LabelBracket gap 130", with<LabelBracket> ([] (auto& b) { b.labelGap = 130; }), 300, 14 },
        { "LabelBracketReversed", with<LabelBracketReversed> ([] (auto& b) { b.labelGap = 26; }), 200, 26 },
        { "VerticalSeparator 0", plain<VerticalSeparator>(), 4, 70 },
        { "VerticalSeparator 1", with<VerticalSeparator> ([] (auto& s) { s.separatorStyle = 1; }), 4, 70 },
        { "RoundedBox", with<kestra::RoundedBox> ([] (auto& b) { b.cornerSize = 9; }), 530, 130 },
        { "KestraTopBox", plain<kestra::KestraTopBox>(), 322, 29 },
        { "RoundedBoxBack", plain<kestra::RoundedBoxBack>(), 120, 40 },
        { "RoundedBoxFront", plain<kestra::RoundedBoxFront>(), 120, 40 },
        { "RoundedBoxWithSeparator", plain<RoundedBoxWithSeparator>(), 240, 120 },
        { "LoadingProgress", with<LoadingProgress> ([] (auto& p) { p.progress = 0.6; p.markerPosition = 0.3; }), 200, 8 },
        { "EffectPreview", with<EffectPreview> ([] (auto& p) { p.setCorners (true, true, true, true); }), 15, 15 },
        { "MonitorGrid", plain<MonitorGrid>(), 83, 83 },
        { "WaveShaperMonitor", with<WaveShaperMonitor> ([] (auto& m) { m.setSize (83, 83); m.setCurve (0.5f, 0.9f); m.setActive (false); }), 83, 83 },
        { "KestraBubble", with<kestra::KestraBubble> ([] (auto& b) { b.setText ("Hello there, how are you today?"); }), 120, 26 },
    };
}
} // namespace

// paintUnclipped reports how many pixels were drawn inside and outside the component's bounds;
// every decoration must draw at least one pixel inside and none outside.
TEST (Decorations, paintOnlyInsideTheirBounds)
{
    kestra::KestraLookAndFeel lookAndFeel;

    for (const auto& c : everyDecoration())
    {
        // Adds the row's name to any failure raised in this iteration.
        SCOPED_TRACE (c.name);
        auto decoration = c.make();
        // Attached before painting so the decoration can draw with this look-and-feel; it is
        // cleared at the end of the iteration, before the component is destroyed.
        decoration->setLookAndFeel (&lookAndFeel);
        decoration->setSize (c.w, c.h);

        const auto coverage = vesk::test::paintUnclipped (*decoration);
        EXPECT_GT (coverage.pixelsInside, 0);
        EXPECT_EQ (coverage.pixelsOutside, 0);
        decoration->setLookAndFeel (nullptr);
    }
}

// Styles 0 and 1 paint, as the table above shows; style 2 must draw no pixel at all.
TEST (Decorations, separatorOfAnUnknownStylePaintsNothing)
{
    VerticalSeparator separator;
    separator.separatorStyle = 2;
    separator.setSize (4, 70);
    EXPECT_EQ (vesk::test::paintUnclipped (separator).pixelsInside, 0);
}

// Each type has a fixed pair of settings: whether it takes mouse clicks, and whether it buffers
// its painting in a cached image. The table gives the expected pair for each type.
TEST (Decorations, panelsIgnoreTheMouseAndBufferAsSpecified)
{
    const struct
    {
        const char* name;
        std::unique_ptr<juce::Component> component;
        // Expected values: whether the component itself intercepts clicks, and whether it has a
        // cached component image.
        bool takesClicks, buffered;
    } cases[] { { "RoundedBox", std::make_unique<kestra::RoundedBox>(), false, true },
                { "KestraTopBox", std::make_unique<kestra::KestraTopBox>(), false, false },
                { "LabelBracket", std::make_unique<LabelBracket>(), false, true },
                { "MonitorGrid", std::make_unique<MonitorGrid>(), false, true },
                { "LoadingProgress", std::make_unique<LoadingProgress>(), false, false },
                { "FadeLink", std::make_unique<FadeLink>(), true, true },
                { "EffectPreview", std::make_unique<EffectPreview>(), true, true },
                { "WaveShaperMonitor", std::make_unique<WaveShaperMonitor>(), true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool takesClicks = false, childrenTakeClicks = false;
        // Fills both flags by reference; they start false so a missing write would show as false.
        c.component->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_EQ (takesClicks, c.takesClicks);
        // The children's flag is checked only for components that ignore clicks themselves; for
        // the others it is left unchecked.
        if (! c.takesClicks)
        {
            EXPECT_FALSE (childrenTakeClicks);
        }
        // A non-null cached image means the component paints into a buffer, as setBufferedToImage
        // installs.
        EXPECT_EQ (c.component->getCachedComponentImage() != nullptr, c.buffered);
    }
}

// setProgress clamps its value to 0..1, so 1.5 stores 1.0 and -0.2 stores 0.0. Each of these calls
// changes the progress, so the marker stays at 0 throughout.
TEST (LoadingProgress, storesTheProgressWithinZeroAndOne)
{
    LoadingProgress bar;
    bar.setProgress (1.5);
    EXPECT_EQ (bar.progress, 1.0);
    bar.setProgress (-0.2);
    EXPECT_EQ (bar.progress, 0.0);
    bar.setProgress (0.4);
    EXPECT_EQ (bar.progress, 0.4);
    EXPECT_EQ (bar.markerPosition, 0.0);
}

// The first call moves the progress from 0 to 0.05 and leaves the marker alone. Each repeat of the
// same value then moves the marker by 0.01. It climbs to 0.06, turns, walks back down to 0.01, and
// climbs again.
TEST (LoadingProgress, markerSweepsWhileTheJobStandsStill)
{
    LoadingProgress bar;
    bar.setProgress (0.05);

    // The marker after each repeated call of setProgress (0.05), in order.
    const double expected[] { 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.05, 0.04, 0.03, 0.02, 0.01, 0.02, 0.03 };
    for (const auto position : expected)
    {
        bar.setProgress (0.05);
        EXPECT_NEAR (bar.markerPosition, position, 1.0e-9);
    }

    // A finished job neither shows nor sweeps.
    bar.setProgress (1.0);
    // At progress 1, a repeated call leaves the marker where it was.
    const auto marker = bar.markerPosition;
    bar.setProgress (1.0);
    EXPECT_EQ (bar.markerPosition, marker);
    // Given a real size, the zero-pixel result shows the bar drawing nothing, rather than merely
    // having no area to draw in.
    bar.setSize (200, 8);
    EXPECT_EQ (vesk::test::paintUnclipped (bar).pixelsInside, 0);
}

// The bar is 202 wide, with progress 0.5 and the marker at 0.25. Pixel 30 must be the bar colour
// brightened by 0.4 (the marker). Pixel 80 must be the plain bar colour. Pixel 150, past the
// filled half, must be transparent.
TEST (LoadingProgress, drawsProgressAndMarkerAcrossTheWidth)
{
    LoadingProgress bar;
    bar.setSize (202, 10);
    bar.progress = 0.5;
    bar.markerPosition = 0.25;
    // Renders the bar to an image so single pixels can be read.
    const auto image = vesk::test::snapshot (bar);

    const auto marker = juce::Colour (0xff727a81).brighter (0.4f);
    EXPECT_EQ (image.getPixelAt (30, 5), marker);
    EXPECT_EQ (image.getPixelAt (80, 5), juce::Colour (0xff727a81));
    EXPECT_EQ (image.getPixelAt (150, 5).getAlpha(), 0);
}

namespace
{
// Counts calls of paint, so a test can tell whether a setCorners call led to a repaint.
class CountingPreview : public EffectPreview
{
public:
    void paint (juce::Graphics& g) override
    {
        ++paints;
        EffectPreview::paint (g);
    }

    int paints = 0;
};
} // namespace

// EffectPreview buffers to an image, so a parent snapshot reuses the cached picture unless a
// repaint cleared it. Setting the same corners again must add no paint; changing one flag must add
// exactly one.
TEST (EffectPreview, repaintsOnlyWhenACornerChanges)
{
    juce::Component parent;
    CountingPreview preview;
    parent.setSize (15, 15);
    parent.addAndMakeVisible (preview);
    preview.setBounds (0, 0, 15, 15);

    preview.setCorners (true, false, false, true);
    vesk::test::snapshot (parent);
    // Baseline after the first corners are set, however many paints that took.
    const auto afterFirst = preview.paints;

    preview.setCorners (true, false, false, true);
    vesk::test::snapshot (parent);
    EXPECT_EQ (preview.paints, afterFirst);

    preview.setCorners (true, false, true, true);
    vesk::test::snapshot (parent);
    EXPECT_EQ (preview.paints, afterFirst + 1);
}

// Going by the pixels checked, the flags run top left, top right, bottom left, bottom right: here
// only (11, 3) and (3, 11) hold a dot.
TEST (EffectPreview, dotsSitInTheFlaggedCorners)
{
    EffectPreview preview;
    preview.setSize (15, 15);
    preview.setCorners (false, true, true, false);
    const auto image = vesk::test::snapshot (preview);

    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);       // top left
    EXPECT_GT (image.getPixelAt (11, 3).getAlpha(), 200);    // top right: (W - 6, 2), 4 wide
    EXPECT_GT (image.getPixelAt (3, 11).getAlpha(), 200);    // bottom left
    EXPECT_EQ (image.getPixelAt (11, 11).getAlpha(), 0);     // bottom right
}

namespace
{
// Counts the change broadcasts the bubble sends.
class BubbleListener : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

// The bubble is shown in a window on the desktop, so the test is skipped where no display exists.
TEST (KestraBubble, startsHiddenAndClosesOnAClickWhileShowing)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    kestra::KestraLookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    window.setBounds (100, 100, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);

    kestra::KestraBubble bubble;
    // A new bubble is hidden, fully transparent and always on top.
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.getAlpha(), 0.0f);
    EXPECT_TRUE (bubble.isAlwaysOnTop());

    BubbleListener listener;
    bubble.addChangeListener (&listener);
    window.addChildComponent (bubble);
    bubble.setBounds (20, 20, 150, 26);

    // A click while it is invisible does nothing.
    bubble.mouseDown (vesk::test::pressAt (bubble, { 10.0f, 10.0f }));
    // Delivers any pending change message at once, so the listener count can be read right after
    // the click.
    bubble.dispatchPendingMessages();
    EXPECT_EQ (listener.changes, 0);

    // Half-way through fading in, a click fades it out and tells the listeners.
    bubble.setVisible (true);
    bubble.setAlpha (0.5f);
    bubble.mouseDown (vesk::test::pressAt (bubble, { 10.0f, 10.0f }));
    bubble.dispatchPendingMessages();
    EXPECT_EQ (listener.changes, 1);
    EXPECT_FALSE (bubble.isVisible());

    // Stops the fade the click started, without jumping to its end, so no animation outlives the
    // bubble.
    bubble.animator.cancelAllAnimations (false);
    bubble.removeChangeListener (&listener);
    window.setLookAndFeel (nullptr);
}

// Row 15 must show two colours. Pixel (5, 15) must have alpha 0xf2 and red within 1 of 0xd2. Some
// pixel along the row, where the bold glyphs fall, must have red below 0x50.
TEST (KestraBubble, drawsItsTextInTheTooltipColour)
{
    kestra::KestraLookAndFeel lookAndFeel;
    kestra::KestraBubble bubble;
    bubble.setLookAndFeel (&lookAndFeel);
    bubble.setSize (160, 30);
    bubble.setFont (juce::Font (16.0f, juce::Font::bold));
    bubble.setText ("IIIIIIII");

    const auto image = vesk::test::snapshot (bubble);
    EXPECT_EQ (image.getPixelAt (5, 15).getAlpha(), 0xf2);
    EXPECT_NEAR (image.getPixelAt (5, 15).getRed(), 0xd2, 1);

    // Starts at the largest channel value, so any pixel of the row can only lower it.
    auto darkestRed = 255;
    for (int x = 0; x < 160; ++x)
        darkestRed = juce::jmin (darkestRed, (int) image.getPixelAt (x, 15).getRed());
    EXPECT_LT (darkestRed, 0x50);
    bubble.setLookAndFeel (nullptr);
}
