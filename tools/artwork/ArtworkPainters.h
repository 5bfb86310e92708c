#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing of every generated picture of the editor, in the window's palette.

    Each painter draws one frame or one picture into a graphics context whose origin is the
    frame's top left corner; the pictures are drawn at twice their on-screen size, so one
    design pixel is two pixels here unless a painter says otherwise.
*/
namespace ArtworkPainters
{
enum class KnobStyle
{
    lite,
    dark,
    blue
};

/** One frame of a knob film strip of size x size pixels at the given position 0..1. */
void paintKnob (juce::Graphics&, float size, float position, KnobStyle);

/** One frame of the three-way switch (100 x 38), the thumb at position 0, 1 or 2. */
void paintThreeWaySwitch (juce::Graphics&, int position);

enum class MainBoxSwitch
{
    on,
    off,
    offDim
};

/** The main-box slide switch (90 x 46). */
void paintMainBoxSwitch (juce::Graphics&, MainBoxSwitch);

/** The round enable switch (40 x 40). */
void paintEnableSwitch (juce::Graphics&, bool on);

enum class TopBarGlyph
{
    previous,
    next,
    save,
    remove,
    randomise,
    bell,
    more,
    power
};

/** A top-bar button picture of the given size: the glyph centred, bright when on. */
void paintTopBarButton (juce::Graphics&, int width, int height, TopBarGlyph, bool on);

/** The close button (40 x 40): a ring with a cross. */
void paintCloseButton (juce::Graphics&);

/** The default photo (750 x 340), shown while a preset has none. */
void paintDefaultPhoto (juce::Graphics&, int width, int height);

/** The window background (2200 x 1400). */
void paintBackground (juce::Graphics&, int width, int height);

/** The partner logo of the room editor (212 x 70): a wire-frame room beside "POWERED BY" and
    the room engine's name. */
void paintPoweredBy (juce::Graphics&, int width, int height);

/** A single-colour drawable (an icon of the resources folder) fitted into the area. */
void paintIcon (juce::Graphics&, const juce::Drawable& icon, juce::Rectangle<float> area, juce::Colour);
} // namespace ArtworkPainters
