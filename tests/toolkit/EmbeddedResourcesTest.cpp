/*
 * Loads the embedded resources straight from the generated BinaryData table with the framework's
 * own decoders and checks what the editor relies on. For pictures, it checks the height against
 * frame height times frame count and that sampled frames hold opaque pixels. For the dark knob
 * strip, it checks that the frames really differ. It also checks that each SVG icon recolours
 * entirely and that the two fonts report the expected family and style.
 */
#include "toolkit/EmbeddedIcons.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

// Every embedded picture has the size and frame layout the editor relies on.

TEST (EmbeddedResources, picturesHaveTheirSizesAndFrames)
{
    // A picture's width and the height and count of its frames; strips stack their frames
    // vertically, so a single picture has one frame.
    const struct
    {
        const char* name;
        int frameWidth, frameHeight, frames;
    } cases[] {
        { "big_knob_lite_png", 160, 160, 129 },     { "big_knob_dark_png", 160, 160, 129 },
        { "big_knob_blue_png", 160, 160, 129 },     { "small_knob_lite_png", 86, 86, 129 },
        { "threeway_switch_png", 100, 38, 3 },      { "mainbox_switch_on_png", 90, 46, 1 },
        { "mainbox_switch_off_png", 90, 46, 1 },    { "mainbox_switch_off2_png", 90, 46, 1 },
        { "bypass_on_png", 40, 40, 1 },             { "bypass_off_png", 40, 40, 1 },
        { "prev_on_2x_png", 42, 24, 1 },            { "prev_off_2x_png", 42, 24, 1 },
        { "next_on_2x_png", 42, 24, 1 },            { "next_off_2x_png", 42, 24, 1 },
        { "save_on_2x_png", 62, 50, 1 },            { "save_off_2x_png", 62, 50, 1 },
        { "delete_on_2x_png", 62, 50, 1 },          { "delete_off_2x_png", 62, 50, 1 },
        { "random_on_2x_png", 62, 50, 1 },          { "random_off_2x_png", 62, 50, 1 },
        { "bell_on_2x_png", 40, 40, 1 },            { "bell_off_2x_png", 40, 40, 1 },
        { "more_on_2x_png", 40, 40, 1 },            { "more_off_2x_png", 40, 40, 1 },
        { "bypass_on_2x_png", 40, 40, 1 },          { "bypass_off_2x_png", 40, 40, 1 },
        { "closebig_off_png", 40, 40, 1 },          { "lock_png", 26, 26, 1 },
        { "off_png", 750, 340, 1 },                 { "background_2_png", 2200, 1400, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr);

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (image.getWidth(), c.frameWidth);
        // A strip is one frame wide and all its frames tall: a big knob is 160 by 160 × 129 =
        // 20640.
        EXPECT_EQ (image.getHeight(), c.frameHeight * c.frames);

        // Every frame of a strip shows something.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // About eight frames of each strip are sampled: 129 / 8 gives a step of 16, so frames 0,
        // 16, …, 128 are checked. With 3 frames, 3 / 8 is 0 and jmax lifts the step to 1.
        const auto step = juce::jmax (1, c.frames / 8);
        // The isValid guard skips pixel reads when decoding failed; the size checks above have
        // already reported that failure.
        for (int frame = 0; frame < c.frames && image.isValid(); frame += step)
        {
            auto opaque = 0;
            // Every third row and column is sampled; one pixel above half opacity is enough for
            // the frame.
            for (int y = frame * c.frameHeight; y < (frame + 1) * c.frameHeight; y += 3)
                for (int x = 0; x < c.frameWidth; x += 3)
                    opaque += pixels.getPixelColour (x, y).getAlpha() > 128 ? 1 : 0;
            EXPECT_GT (opaque, 0) << "frame " << frame;
        }
    }
}

TEST (EmbeddedResources, knobFramesTurnTheKnob)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("big_knob_dark_png", size);
    const auto strip = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    // Frame i of the 160-pixel-tall strip starts at y = i × 160.
    const auto frame = [&strip] (int index) { return strip.getClippedImage ({ 0, index * 160, 160, 160 }); };

    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b) {
        auto count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    EXPECT_GT (differingPixels (frame (0), frame (1)), 0);
    // The last frame, 128, must differ from frame 0 in more pixels than the next frame does.
    EXPECT_GT (differingPixels (frame (0), frame (128)), differingPixels (frame (0), frame (1)));
}

TEST (EmbeddedResources, iconsAreSingleBlackShapes)
{
    const char* names[] { "corner_svg",      "linksolid_svg",   "linkslashsolid_svg", "locksolid_svg",
                          "unlocksolid_svg", "chevronleft_svg", "chevronright_svg",   "download_svg",
                          "newspaper_svg",   "mehblank_svg",    "makerlogo_svg",      "discord_svg",
                          "instagram_svg",   "twitter_svg",     "facebook_svg",       "youtube_svg" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);

        // Recoloured, the icon keeps no black: all of it was the one black shape.
        const auto icon = kestra::EmbeddedIcons::create (data, size, juce::Colours::red);
        ASSERT_NE (icon, nullptr);
        EXPECT_FALSE (icon->getDrawableBounds().isEmpty());

        // A cleared, fully transparent canvas, so only the icon's own pixels are opaque.
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (image);
            icon->drawWithin (g, { 0.0f, 0.0f, 48.0f, 48.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        // Only fully opaque pixels are counted, so blended edges are ignored. Any other opaque
        // colour means part of the icon was not recoloured.
        auto red = 0, other = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
                    (pixel == juce::Colours::red ? red : other) += 1;
        EXPECT_GT (red, 20);
        EXPECT_EQ (other, 0);
    }
}

TEST (EmbeddedResources, fontsAreOpenSans)
{
    // Each font is loaded from its embedded bytes, not from the system.
    for (const auto& [name, style] : { std::pair { "OpenSansRegular_ttf", "Regular" }, std::pair { "OpenSansBold_ttf", "Bold" } })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        // Both files must report the family "Open Sans", telling them apart only by style.
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), style);
    }
}
