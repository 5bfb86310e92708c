// Renders the editor's pictures into the resources folder: knob film strips, switches, the
// top-bar buttons, the close button, the padlock, the default photo, the background and the
// room editor's partner logo.
//
//     vesk_artwork path/to/resources
//
// The output is committed; run this again only when the artwork changes. Film strips stack
// their frames top to bottom, so a strip's height is its frame count times the frame height.

#include "ArtworkPainters.h"
#include "PalettePng.h"

#include <iostream>

namespace
{
using namespace ArtworkPainters;

// Writes each picture as a PNG into one folder. Any failure to read an icon, encode an image or
// write a file throws std::runtime_error, which main turns into exit code 1.
class ArtworkWriter
{
public:
    explicit ArtworkWriter (juce::File folderToWrite) : folder (std::move (folderToWrite)) {}

    template <typename PaintFrame>
    void strip (const juce::String& name, int frameWidth, int frameHeight, int numFrames, PaintFrame&& paintFrame)
    {
        juce::Image image (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);
        juce::Graphics g (image);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, frame * frameHeight, frameWidth, frameHeight);
            g.setOrigin (0, frame * frameHeight);
            paintFrame (g, frame);
        }

        // Film strips go through the palette encoder, while single pictures use JUCE's PNG writer.
        writeBytes (name, image, PalettePng::encode (image));
    }

    template <typename Paint>
    void picture (const juce::String& name, int width, int height, Paint&& paint, juce::Image::PixelFormat format = juce::Image::ARGB)
    {
        // The Graphics is ended in its own scope before the image is encoded, so the encoder reads
        // the finished drawing.
        juce::Image image (format, width, height, true);
        {
            juce::Graphics g (image);
            paint (g);
        }
        write (name, image);
    }

    std::unique_ptr<juce::Drawable> icon (const juce::String& fileName) const
    {
        // The icon is read from the same resources folder the pictures are written into, so the
        // file must already be there.
        auto drawable = juce::Drawable::createFromImageFile (folder.getChildFile (fileName));

        if (drawable == nullptr)
            throw std::runtime_error (("cannot read " + fileName).toStdString());

        return drawable;
    }

private:
    void write (const juce::String& name, const juce::Image& image) const
    {
        juce::MemoryOutputStream data;

        if (! juce::PNGImageFormat().writeImageToStream (image, data))
            throw std::runtime_error (("cannot encode " + name).toStdString());

        writeBytes (name, image, data.getMemoryBlock());
    }

    void writeBytes (const juce::String& name, const juce::Image& image, const juce::MemoryBlock& png) const
    {
        // An empty block counts as a failure, because PalettePng::encode returns one when libpng
        // fails.
        if (png.isEmpty() || ! folder.getChildFile (name).replaceWithData (png.getData(), png.getSize()))
            throw std::runtime_error (("cannot write " + name).toStdString());

        std::cout << name << ": " << image.getWidth() << " x " << image.getHeight() << ", " << png.getSize() << " bytes\n";
    }

    juce::File folder;
};

// With 129 frames each position is frame / 128, so frame 0 is exactly 0, frame 64 is 0.5 and frame
// 128 is exactly 1.
constexpr int knobFrames = 129;

void writeKnobs (ArtworkWriter& out)
{
    // Three 160-pixel knobs, one per style, and an 86-pixel lite knob. Each becomes a strip 129
    // frames tall.
    const struct
    {
        const char* name;
        int size;
        KnobStyle style;
    } knobs[] { { "big_knob_lite.png", 160, KnobStyle::lite },
                { "big_knob_dark.png", 160, KnobStyle::dark },
                { "big_knob_blue.png", 160, KnobStyle::blue },
                { "small_knob_lite.png", 86, KnobStyle::lite } };

    for (const auto& knob : knobs)
        out.strip (knob.name, knob.size, knob.size, knobFrames, [&] (juce::Graphics& g, int frame) {
            paintKnob (g, (float) knob.size, (float) frame / (float) (knobFrames - 1), knob.style);
        });

    // The frame number is used directly as the thumb position, so the three frames show positions
    // 0, 1 and 2.
    out.strip ("threeway_switch.png", 100, 38, 3, [] (juce::Graphics& g, int frame) { paintThreeWaySwitch (g, frame); });
}

void writeSwitches (ArtworkWriter& out)
{
    out.picture ("mainbox_switch_on.png", 90, 46, [] (juce::Graphics& g) { paintMainBoxSwitch (g, MainBoxSwitch::on); });
    out.picture ("mainbox_switch_off.png", 90, 46, [] (juce::Graphics& g) { paintMainBoxSwitch (g, MainBoxSwitch::off); });
    out.picture ("mainbox_switch_off2.png", 90, 46, [] (juce::Graphics& g) { paintMainBoxSwitch (g, MainBoxSwitch::offDim); });
    out.picture ("bypass_on.png", 40, 40, [] (juce::Graphics& g) { paintEnableSwitch (g, true); });
    out.picture ("bypass_off.png", 40, 40, [] (juce::Graphics& g) { paintEnableSwitch (g, false); });
}

void writeTopBar (ArtworkWriter& out)
{
    const struct
    {
        const char* name;
        int width, height;
        TopBarGlyph glyph;
    } buttons[] { { "prev", 42, 24, TopBarGlyph::previous },
                  { "next", 42, 24, TopBarGlyph::next },
                  { "save", 62, 50, TopBarGlyph::save },
                  { "delete", 62, 50, TopBarGlyph::remove },
                  { "random", 62, 50, TopBarGlyph::randomise },
                  { "bell", 40, 40, TopBarGlyph::bell },
                  { "more", 40, 40, TopBarGlyph::more },
                  { "bypass", 40, 40, TopBarGlyph::power } };

    // Each button is written twice, on and off. For example, the prev entry yields prev_on_2x.png
    // and prev_off_2x.png, both 42 x 24.
    for (const auto& button : buttons)
        for (const auto on : { true, false })
            out.picture (juce::String (button.name) + (on ? "_on_2x.png" : "_off_2x.png"), button.width, button.height,
                         [&] (juce::Graphics& g) { paintTopBarButton (g, button.width, button.height, button.glyph, on); });

    out.picture ("closebig_off.png", 40, 40, [] (juce::Graphics& g) { paintCloseButton (g); });

    const auto padlock = out.icon ("locksolid.svg");
    // The padlock is fitted into 24 x 24 with a one-pixel margin and tinted pale.
    out.picture ("lock.png", 26, 26, [&] (juce::Graphics& g) { paintIcon (g, *padlock, { 1.0f, 1.0f, 24.0f, 24.0f }, juce::Colour (0xffd0d5d8)); });
}

void writePictures (ArtworkWriter& out)
{
    // The photo and the background are opaque, so they are written as RGB without an alpha
    // channel.
    out.picture ("off.png", 750, 340, [] (juce::Graphics& g) { paintDefaultPhoto (g, 750, 340); }, juce::Image::RGB);
    out.picture ("background_2.png", 2200, 1400, [] (juce::Graphics& g) { paintBackground (g, 2200, 1400); }, juce::Image::RGB);
    out.picture ("poweredby.png", 212, 70, [] (juce::Graphics& g) { paintPoweredBy (g, 212, 70); });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vesk_artwork path/to/resources\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The folder is not created here, so a mistyped path stops before anything is written.
    if (! folder.isDirectory())
    {
        std::cerr << "not a folder: " << folder.getFullPathName() << "\n";
        return 2;
    }

    // An exception stops the pictures that remain. Files written before it stay in the folder.
    try
    {
        juce::ScopedJuceInitialiser_GUI framework;
        ArtworkWriter out (folder);
        writeKnobs (out);
        writeSwitches (out);
        writeTopBar (out);
        writePictures (out);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
