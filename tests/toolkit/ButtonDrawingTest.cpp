/*
 * Tests how three look-and-feels draw buttons by rendering into images and reading back pixel
 * alphas and colours. cornerAlphas and expectCorners reduce a drawn background to four corner
 * alphas and judge each one as rounded (alpha 0) or square (above 200). buttonTextCoverage draws
 * only the text layer through drawUnclipped and reports what landed inside and outside the button.
 * The two helpers that attach a look-and-feel to a temporary button detach it again before
 * returning.
 */
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/NavigationLookAndFeel.h"

#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// Button shapes, corners and icons, measured on rendered pixels.

namespace
{
// Alphas of the four corner pixels, 0 to 255, filled by cornerAlphas in this order.
struct CornerAlphas
{
    juce::uint8 topLeft, topRight, bottomLeft, bottomRight;
};

/** The background drawn for a button with that text, and the alpha of each corner pixel: the
    outline covers it at a square corner and misses it at a rounded one. */
CornerAlphas cornerAlphas (juce::LookAndFeel& lookAndFeel, const juce::String& text, int w = 60, int h = 28)
{
    juce::TextButton button (text);
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (w, h);

    // Cleared to transparent, so an untouched pixel reads alpha 0 and a rounded corner shows as
    // exactly 0.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The Graphics lives in its own scope so it is finished with the image before any pixel is
        // read.
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::grey, false, false);
    }

    // Detaches the caller's look-and-feel so the button holds no reference to it once drawing is
    // done.
    button.setLookAndFeel (nullptr);
    const auto alphaAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    // For the default 60 by 28 button these are the pixels (0,0), (59,0), (0,27) and (59,27).
    return { alphaAt (0, 0), alphaAt (w - 1, 0), alphaAt (0, h - 1), alphaAt (w - 1, h - 1) };
}

void expectCorners (juce::LookAndFeel& lookAndFeel, const juce::String& text, bool topLeft, bool topRight, bool bottomLeft,
                    bool bottomRight)
{
    SCOPED_TRACE (text);
    const auto alphas = cornerAlphas (lookAndFeel, text);
    // An alpha from 1 to 200 passes neither test, so a partly covered corner fails whichever shape
    // is expected.
    const auto isRounded = [] (juce::uint8 alpha) { return alpha == 0; };
    const auto isSquare = [] (juce::uint8 alpha) { return alpha > 200; };

    // Each tuple pairs a measured alpha with whether that corner should be rounded and a label for
    // the failure message.
    for (const auto& [alpha, rounded, corner] : { std::tuple { alphas.topLeft, topLeft, "top left" },
                                                  std::tuple { alphas.topRight, topRight, "top right" },
                                                  std::tuple { alphas.bottomLeft, bottomLeft, "bottom left" },
                                                  std::tuple { alphas.bottomRight, bottomRight, "bottom right" } })
        EXPECT_TRUE (rounded ? isRounded (alpha) : isSquare (alpha)) << corner << " alpha " << (int) alpha;
}

/** What drawButtonText draws for a button of that text, size and state, with no clip. */
vesk::test::Coverage buttonTextCoverage (juce::LookAndFeel& lookAndFeel, const juce::String& text, bool on, int w, int h,
                                         bool enabled = true)
{
    juce::TextButton button (text);
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (w, h);
    button.setToggleState (on, juce::dontSendNotification);
    button.setEnabled (enabled);

    // pixelsOutside counts anything drawn beyond the w by h bounds, which is why the clip is left
    // off.
    const auto coverage = vesk::test::drawUnclipped (w, h, [&] (juce::Graphics& g) {
        lookAndFeel.drawButtonText (g, button, false, false);
    });

    button.setLookAndFeel (nullptr);
    return coverage;
}
} // namespace

// The text alone picks the shape: IR 1 and BROWSER round their left side, IR 2 and SETTINGS their
// right, and the middle tabs stay square so neighbours join. Mixed-case Settings and XY PAD are
// rounded all round.
TEST (ButtonDrawing, tabCornersJoinTheTwoGroups)
{
    NavigationLookAndFeel navigation;
    expectCorners (navigation, "IR 1", true, false, true, false);
    expectCorners (navigation, "IR 2", false, true, false, true);
    expectCorners (navigation, "BROWSER", true, false, true, false);
    for (const auto* middle : { "GENERATOR", "LFOs", "EFFECTS", "FILTERS", "SPACE SIM", "EXPORT" })
        expectCorners (navigation, middle, false, false, false, false);
    expectCorners (navigation, "SETTINGS", false, true, false, true);
    expectCorners (navigation, "Settings", true, true, true, true);
    expectCorners (navigation, "XY PAD", true, true, true, true);
}

// The flags are rounded corners in the order top left, top right, bottom left, bottom right, so
// play_icon rounds only its bottom left.
TEST (ButtonDrawing, mediaButtonCornersJoinTheSlotGroup)
{
    ListLookAndFeel list;
    expectCorners (list, "play_icon", false, false, true, false);
    expectCorners (list, "photo_icon", false, true, false, true);
    expectCorners (list, "reverse_icon", false, false, false, true);
    expectCorners (list, "phase_icon", true, false, true, false);
    expectCorners (list, "import_icon", true, true, true, true);
}

// No look-and-feel is attached; the background is drawn directly, and only the connected edge
// setting decides the corners.
TEST (ButtonDrawing, connectedEdgesSquareTheirCorners)
{
    kestra::KestraLookAndFeel lookAndFeel;
    juce::TextButton button ("MID");
    button.setSize (60, 28);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);

    juce::Image image (juce::Image::ARGB, 60, 28, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::grey, false, false);
    }

    // Left corners square (above 200) on the connected side, right corners rounded (exactly 0).
    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (0, 27).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (59, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (59, 27).getAlpha(), 0);
}

TEST (ButtonDrawing, iconKeysDrawInsideTheButtonInBothStates)
{
    ListLookAndFeel list;
    NavigationLookAndFeel navigation;
    // Each case gives the size that key is drawn at.
    const struct
    {
        juce::LookAndFeel* lookAndFeel;
        const char* key;
        int w, h;
    } cases[] { { &list, "play_icon", 32, 31 },        { &list, "photo_icon", 32, 31 },  { &list, "reverse_icon", 32, 31 },
                { &list, "phase_icon", 32, 31 },       { &list, "browserSize_icon", 30, 30 },
                { &list, "import_icon", 30, 30 },      { &list, "deselect_icon", 30, 30 }, { &list, "+", 30, 30 },
                { &list, "-", 30, 30 },                { &navigation, "irLink_icon", 38, 28 },
                { &navigation, "irLock_icon", 38, 28 } };

    for (const auto& c : cases)
        for (const auto on : { false, true })
        {
            SCOPED_TRACE (juce::String (c.key) + (on ? " on" : " off"));
            const auto coverage = buttonTextCoverage (*c.lookAndFeel, c.key, on, c.w, c.h);
            // More than 4 pixels inside shows something was drawn; none outside shows the icon
            // stays within the button in both toggle states.
            EXPECT_GT (coverage.pixelsInside, 4);
            EXPECT_EQ (coverage.pixelsOutside, 0);
        }
}

// Two-state icons must look different when toggled; every pixel of the whole button is compared,
// not just the text layer.
TEST (ButtonDrawing, togglingChangesTheTwoStateIcons)
{
    ListLookAndFeel list;
    NavigationLookAndFeel navigation;
    for (const auto& [lookAndFeel, key] : { std::pair<juce::LookAndFeel*, const char*> { &list, "play_icon" },
                                            { &list, "reverse_icon" }, { &list, "browserSize_icon" },
                                            { &navigation, "irLink_icon" }, { &navigation, "irLock_icon" } })
    {
        SCOPED_TRACE (key);
        juce::TextButton button (key);
        button.setLookAndFeel (lookAndFeel);
        button.setSize (36, 30);
        const auto off = vesk::test::snapshot (button);
        button.setToggleState (true, juce::dontSendNotification);
        const auto on = vesk::test::snapshot (button);
        button.setLookAndFeel (nullptr);

        // Loop bounds match the 36 by 30 size set on the button.
        auto differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 36; ++x)
                differing += off.getPixelAt (x, y) != on.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 10);
    }
}

// irEnable_icon draws nothing in the text layer, so its state can only show in the background
// colour at the centre pixel.
TEST (ButtonDrawing, slotEnableShowsItsStateOnlyByColour)
{
    ListLookAndFeel list;
    EXPECT_EQ (buttonTextCoverage (list, "irEnable_icon", true, 22, 22).pixelsInside, 0);

    // The on state expects the same colour whether enabled or not, so disabling leaves the fill
    // unchanged; the red passed in is not what appears at the centre.
    for (const auto& [on, enabled, expected] : { std::tuple { true, true, 0xff5a7582u }, std::tuple { false, true, 0xff1e2832u },
                                                 std::tuple { true, false, 0xff5a7582u } })
    {
        juce::TextButton button ("irEnable_icon");
        button.setSize (22, 22);
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);

        juce::Image image (juce::Image::ARGB, 22, 22, true);
        {
            juce::Graphics g (image);
            list.drawButtonBackground (g, button, juce::Colours::red, false, false);
        }

        EXPECT_EQ (image.getPixelAt (11, 11).getARGB(), expected);
    }
}

TEST (ButtonDrawing, textColourFollowsToggleStateAndHalvesWhenDisabled)
{
    kestra::KestraLookAndFeel lookAndFeel;
    juce::TextButton button ("W");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (40, 24);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);

    // The most opaque pixel stands for the glyph's full colour; edge pixels are blended and
    // weaker.
    const auto strongestColour = [&] {
        juce::Image image (juce::Image::ARGB, 40, 24, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonText (g, button, false, false);
        }

        // A default juce::Colour is transparent black, so the first pixel with any alpha replaces
        // it.
        juce::Colour strongest;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        return strongest;
    };

    const auto off = strongestColour();
    EXPECT_GT (off.getRed(), 200);
    EXPECT_LT (off.getBlue(), 60);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = strongestColour();
    EXPECT_GT (on.getBlue(), 200);
    EXPECT_LT (on.getRed(), 60);

    button.setEnabled (false);
    // Disabling keeps the on colour but halves its alpha, within 2 for rounding.
    EXPECT_NEAR (strongestColour().getAlpha(), on.getAlpha() / 2, 2);
    button.setLookAndFeel (nullptr);
}

TEST (ButtonDrawing, disabledLockIconIsDrawnAtHalfAlpha)
{
    NavigationLookAndFeel navigation;
    // Enabled, the lock icon reaches full alpha; disabled, its brightest pixel is about half, 128
    // within 1.
    EXPECT_EQ (buttonTextCoverage (navigation, "irLock_icon", true, 38, 28).maxAlphaInside, 255);
    EXPECT_NEAR (buttonTextCoverage (navigation, "irLock_icon", true, 38, 28, false).maxAlphaInside, 128, 1);
}

// At one pixel wide no style draws any background, inside or outside; no look-and-feel is
// attached, so each is called directly.
TEST (ButtonDrawing, aButtonOnePixelWideGetsNoBackground)
{
    ListLookAndFeel list;
    NavigationLookAndFeel navigation;
    kestra::KestraLookAndFeel kestraStyle;

    for (auto* lookAndFeel : std::initializer_list<juce::LookAndFeel*> { &list, &navigation, &kestraStyle })
    {
        juce::TextButton button ("IR 1");
        button.setSize (1, 28);
        const auto coverage = vesk::test::drawUnclipped (1, 28, [&] (juce::Graphics& g) {
            lookAndFeel->drawButtonBackground (g, button, juce::Colours::grey, false, false);
        });
        EXPECT_EQ (coverage.pixelsInside + coverage.pixelsOutside, 0);
    }
}
