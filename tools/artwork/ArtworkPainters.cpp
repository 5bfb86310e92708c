/*
 * Draws every generated picture of the editor with JUCE's Graphics: each exported painter
 * assembles one picture from the file-local helpers that stroke arcs and lines, fill circles and
 * build the small glyph shapes, all in the shared palette constants. The painters keep no state
 * between calls and set the colour themselves before each primitive, so they can be called in any
 * order. The switches, the enable switch and the close button use fixed coordinates for their
 * frame size. The knob scales a 160-unit design by its size, the top-bar glyphs are centred in the
 * given bounds, and the photo, background and logo scale with the width and height they are given.
 */
#include "ArtworkPainters.h"

#include "toolkit/EmbeddedFonts.h"

namespace ArtworkPainters
{
namespace
{
// The window's palette.
const juce::Colour deepShadow { 0xff0b0c0d };
const juce::Colour paleText { 0xffd0d5d8 };
const juce::Colour slateBlue { 0xff3d6a8e };
const juce::Colour lightBlue { 0xff7fb0c8 };
const juce::Colour midGrey { 0xff8a939b };
const juce::Colour dimGrey { 0xff5c646b };

// The knob sweeps 270 degrees, from 135 degrees left of straight up to 135 degrees right. JUCE
// measures angles clockwise from twelve o'clock, so position 0.5 gives angle 0 and the pointer
// points straight up.
constexpr float knobStartAngle = -0.75f * juce::MathConstants<float>::pi;
constexpr float knobEndAngle = 0.75f * juce::MathConstants<float>::pi;

// The five colours one knob style is painted with, from the back layer to the front: body disc,
// raised face, outer rim, pointer line and the arc that shows the value.
struct KnobColours
{
    juce::Colour body, face, rim, pointer, valueArc;
};

// Each enumerator has its own set. A value outside the three falls through to default-constructed
// colours.
KnobColours coloursFor (KnobStyle style)
{
    switch (style)
    {
        case KnobStyle::lite: return { juce::Colour (0xffb9bfc4), juce::Colour (0xffcdd2d6), juce::Colour (0xff70777d), juce::Colour (0xff23272b), juce::Colour (0xff588ca4) };
        case KnobStyle::dark: return { juce::Colour (0xff2a2e32), juce::Colour (0xff33383d), juce::Colour (0xff141618), paleText, juce::Colour (0xff8a949c) };
        case KnobStyle::blue: return { juce::Colour (0xff35607f), slateBlue, juce::Colour (0xff1c3141), juce::Colour (0xffe6ecf0), lightBlue };
    }

    return {};
}

// Uses JUCE's clockwise-from-top convention. For example, centre (80, 80), radius 16 and angle 0
// give (80, 64).
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // The arc starts a new sub-path and has no rotation, so from and to use the same angles as
    // onCircle.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // fillEllipse takes a bounding box, so the centre and radius are turned into its top left
    // corner and a side of twice the radius.
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintPowerGlyph (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    // Leaves an opening of 2 x 0.22 pi (about 79 degrees) centred at the top. The stem runs from
    // 1.15 radii above the centre down to 0.25 radii above it, so it sticks out through that
    // opening.
    const auto gap = 0.22f * juce::MathConstants<float>::pi;
    strokeArc (g, centre, radius, gap, juce::MathConstants<float>::twoPi - gap, thickness);
    strokeLine (g, centre.translated (0.0f, -radius * 1.15f), centre.translated (0.0f, -radius * 0.25f), thickness);
}

juce::Path triangle (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    return p;
}

// The outline is a square with its top-right corner cut off at 22% of the width. The filled
// shutter sits 25% from the left, is 40% wide and 30% tall. The label runs from 55% to 88% of the
// height, inset 20% on each side.
void paintFloppy (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    juce::Path outline;
    const auto cut = box.getWidth() * 0.22f;
    outline.startNewSubPath (box.getX(), box.getY());
    outline.lineTo (box.getRight() - cut, box.getY());
    outline.lineTo (box.getRight(), box.getY() + cut);
    outline.lineTo (box.getRight(), box.getBottom());
    outline.lineTo (box.getX(), box.getBottom());
    outline.closeSubPath();
    g.strokePath (outline, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.fillRect (box.withTrimmedLeft (box.getWidth() * 0.25f).withWidth (box.getWidth() * 0.4f).withHeight (box.getHeight() * 0.3f));
    g.fillRoundedRectangle (box.reduced (box.getWidth() * 0.2f, 0.0f).withTrimmedTop (box.getHeight() * 0.55f).withTrimmedBottom (box.getHeight() * 0.12f), 1.5f);
}

void paintBin (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    // The lid line lies at 18% of the height, and the handle above it is 36% of the width,
    // centred. The body is an open trapezoid, 10% in from the sides at the top and 18% in at the
    // bottom, starting just under the lid. Two thinner ribs are drawn at 38% and 62% of the width.
    const auto lidY = box.getY() + box.getHeight() * 0.18f;
    strokeLine (g, { box.getX(), lidY }, { box.getRight(), lidY }, thickness);
    g.fillRoundedRectangle (box.getCentreX() - box.getWidth() * 0.18f, box.getY(), box.getWidth() * 0.36f, lidY - box.getY(), 1.5f);

    juce::Path body;
    const auto top = lidY + thickness * 1.2f;
    body.startNewSubPath (box.getX() + box.getWidth() * 0.1f, top);
    body.lineTo (box.getX() + box.getWidth() * 0.18f, box.getBottom());
    body.lineTo (box.getRight() - box.getWidth() * 0.18f, box.getBottom());
    body.lineTo (box.getRight() - box.getWidth() * 0.1f, top);
    g.strokePath (body, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (auto x : { 0.38f, 0.62f })
        strokeLine (g, { box.getX() + box.getWidth() * x, top + thickness * 1.5f }, { box.getX() + box.getWidth() * x, box.getBottom() - thickness * 1.5f }, thickness * 0.7f);
}

void paintDie (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    g.drawRoundedRectangle (box, box.getWidth() * 0.2f, thickness);
    // Five pips, at the four corners and the centre of the face. Each has a radius of 7.5% of the
    // box width.
    const auto pip = box.getWidth() * 0.15f;
    for (auto [x, y] : { std::pair { 0.28f, 0.28f }, { 0.72f, 0.28f }, { 0.5f, 0.5f }, { 0.28f, 0.72f }, { 0.72f, 0.72f } })
        fillCircle (g, { box.getX() + box.getWidth() * x, box.getY() + box.getHeight() * y }, pip * 0.5f);
}

void paintBell (juce::Graphics& g, juce::Rectangle<float> box)
{
    juce::Path bell;
    const auto cx = box.getCentreX();
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    // The right half is traced first and the left half mirrors it with its control points
    // reversed, so the bell is symmetric about cx. The clapper disc below sits at 90% of the
    // height.
    bell.startNewSubPath (cx, box.getY() + h * 0.08f);
    bell.cubicTo (cx + w * 0.34f, box.getY() + h * 0.08f, cx + w * 0.30f, box.getY() + h * 0.5f, cx + w * 0.34f, box.getY() + h * 0.66f);
    bell.lineTo (cx + w * 0.46f, box.getY() + h * 0.8f);
    bell.lineTo (cx - w * 0.46f, box.getY() + h * 0.8f);
    bell.lineTo (cx - w * 0.34f, box.getY() + h * 0.66f);
    bell.cubicTo (cx - w * 0.30f, box.getY() + h * 0.5f, cx - w * 0.34f, box.getY() + h * 0.08f, cx, box.getY() + h * 0.08f);
    bell.closeSubPath();
    g.fillPath (bell);
    fillCircle (g, { cx, box.getY() + h * 0.9f }, w * 0.1f);
}
} // namespace

void paintKnob (juce::Graphics& g, float size, float position, KnobStyle style)
{
    const auto colours = coloursFor (style);
    // Every measure is written for a 160-pixel frame and multiplied by k. For the 86-pixel knob, k
    // is 0.5375, so the 70-unit track radius becomes about 37.6 pixels.
    const auto k = size / 160.0f;
    const juce::Point<float> centre { size * 0.5f, size * 0.5f };
    // For example, position 0.25 gives -0.75 pi + 0.25 x 1.5 pi = -0.375 pi, which is 67.5 degrees
    // left of up.
    const auto angle = knobStartAngle + position * (knobEndAngle - knobStartAngle);

    g.setColour (deepShadow);
    // The full track is drawn first in the shadow colour, and the value arc is laid over it. The
    // layers that follow go back to front, so reordering them would hide parts.
    strokeArc (g, centre, 70.0f * k, knobStartAngle, knobEndAngle, 7.0f * k);

    // At position 0 the value arc would have no length, so it is skipped.
    if (position > 0.0f)
    {
        g.setColour (colours.valueArc);
        strokeArc (g, centre, 70.0f * k, knobStartAngle, angle, 7.0f * k);
    }

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A black disc one unit larger than the rim and three units lower shows as a shadow under the
    // knob's bottom edge.
    fillCircle (g, centre.translated (0.0f, 3.0f * k), 56.0f * k);

    g.setColour (colours.rim);
    fillCircle (g, centre, 55.0f * k);
    g.setColour (colours.body);
    fillCircle (g, centre, 52.0f * k);
    g.setColour (colours.face);
    // The face is raised two units above the body's centre, which leaves a thicker strip of body
    // visible at the bottom.
    fillCircle (g, centre.translated (0.0f, -2.0f * k), 45.0f * k);

    g.setColour (colours.pointer);
    // The pointer runs from radius 16k to 43k, inside the face's 45k radius, along the same angle
    // as the value arc's end.
    strokeLine (g, onCircle (centre, 16.0f * k, angle), onCircle (centre, 43.0f * k, angle), 7.0f * k);
}

void paintThreeWaySwitch (juce::Graphics& g, int position)
{
    const juce::Rectangle<float> track { 4.0f, 9.0f, 92.0f, 20.0f };
    g.setColour (deepShadow);
    g.fillRoundedRectangle (track, 10.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (track, 10.0f, 2.0f);

    g.setColour (dimGrey);
    for (auto x : { 20.0f, 50.0f, 80.0f })
        fillCircle (g, { x, 19.0f }, 2.5f);

    // The thumb's left edge is 3 + 29 x position, so positions 0, 1 and 2 give 3, 32 and 61. With
    // a width of 36 the thumb centres fall at 21, 50 and 79, beside the dots at 20, 50 and 80.
    const juce::Rectangle<float> thumb { 3.0f + 29.0f * (float) position, 3.0f, 36.0f, 32.0f };
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.5f), 8.0f);
    g.setColour (midGrey);
    g.fillRoundedRectangle (thumb, 8.0f);
    g.setColour (juce::Colour (0xffa3abb2));
    // The highlight covers the thumb inset by 3, minus its bottom 12 units, so it lights only the
    // upper part.
    g.fillRoundedRectangle (thumb.reduced (3.0f).withTrimmedBottom (12.0f), 6.0f);
    g.setColour (juce::Colour (0xff4d545a));
    for (auto dx : { -5.0f, 0.0f, 5.0f })
        strokeLine (g, { thumb.getCentreX() + dx, thumb.getY() + 10.0f }, { thumb.getCentreX() + dx, thumb.getBottom() - 8.0f }, 2.0f);
}

void paintMainBoxSwitch (juce::Graphics& g, MainBoxSwitch state)
{
    const juce::Rectangle<float> track { 3.0f, 6.0f, 84.0f, 34.0f };
    // The three states differ in track colour. Only on moves the thumb to the right, while off and
    // offDim both leave it at x = 20 and differ only in their greys.
    const auto trackColour = state == MainBoxSwitch::on ? slateBlue : state == MainBoxSwitch::off ? juce::Colour (0xff1b1d1f) : juce::Colour (0xff232c38);
    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 17.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (track, 17.0f, 2.0f);

    const auto on = state == MainBoxSwitch::on;
    const juce::Point<float> thumbCentre { on ? 70.0f : 20.0f, 23.0f };
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    fillCircle (g, thumbCentre.translated (0.0f, 1.5f), 14.0f);
    g.setColour (on ? juce::Colour (0xffe1e6ea) : state == MainBoxSwitch::off ? midGrey : dimGrey);
    fillCircle (g, thumbCentre, 13.0f);

    if (on)
    {
        g.setColour (lightBlue);
        // When on, a small dot is lit at x = 26, in the part of the track that the thumb has left.
        fillCircle (g, { 26.0f, 23.0f }, 3.0f);
    }
}

void paintEnableSwitch (juce::Graphics& g, bool on)
{
    const juce::Point<float> centre { 20.0f, 20.0f };
    g.setColour (juce::Colours::black);
    fillCircle (g, centre, 18.0f);
    g.setColour (on ? juce::Colour (0xff2a4a63) : juce::Colour (0xff1b1d1f));
    fillCircle (g, centre, 16.0f);

    if (on)
    {
        g.setColour (lightBlue.withAlpha (0.6f));
        // A glow ring of radius 15.5 around the centre (20, 20), inside the 16-unit fill.
        g.drawEllipse (4.5f, 4.5f, 31.0f, 31.0f, 2.0f);
    }

    g.setColour (on ? juce::Colour (0xffe6ecf0) : dimGrey);
    paintPowerGlyph (g, centre.translated (0.0f, 1.0f), 8.0f, 3.0f);
}

void paintTopBarButton (juce::Graphics& g, int width, int height, TopBarGlyph glyph, bool on)
{
    // The glyph colour is set once here for every glyph. The power glyph alone replaces it when
    // on.
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);

    if (on)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (bounds.reduced (1.0f), 6.0f);
    }

    g.setColour (on ? juce::Colour (0xffeef1f3) : juce::Colour (0xff9aa1a7));
    const auto centre = bounds.getCentre();
    // The floppy, bin and die draw into this 30 x 30 square, centred in the button and then inset
    // by 1 or 2.
    const auto square = bounds.withSizeKeepingCentre (30.0f, 30.0f);

    switch (glyph)
    {
        case TopBarGlyph::previous:
            // Both arrows are 18 units wide and 11 units tall. Previous points up (apex 6 above
            // the centre), and next points down (apex 6 below).
            g.fillPath (triangle (centre.translated (-9.0f, 5.0f), centre.translated (9.0f, 5.0f), centre.translated (0.0f, -6.0f)));
            break;
        case TopBarGlyph::next:
            g.fillPath (triangle (centre.translated (-9.0f, -5.0f), centre.translated (9.0f, -5.0f), centre.translated (0.0f, 6.0f)));
            break;
        case TopBarGlyph::save:
            paintFloppy (g, square.reduced (2.0f), 3.0f);
            break;
        case TopBarGlyph::remove:
            paintBin (g, square.reduced (1.0f), 3.0f);
            break;
        case TopBarGlyph::randomise:
            paintDie (g, square.reduced (2.0f), 3.0f);
            break;
        case TopBarGlyph::bell:
            paintBell (g, bounds.withSizeKeepingCentre (24.0f, 26.0f));
            break;
        case TopBarGlyph::more:
            for (auto dx : { -9.0f, 0.0f, 9.0f })
                fillCircle (g, centre.translated (dx, 0.0f), 3.0f);
            break;
        case TopBarGlyph::power:
            if (on)
                g.setColour (lightBlue);
            paintPowerGlyph (g, centre.translated (0.0f, 1.5f), 10.0f, 3.2f);
            break;
    }
}

void paintCloseButton (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffb3b7bb));
    // A ring of radius 17 around (20, 20). The cross arms run from 13.5 to 26.5, which is 6.5
    // units either side of the centre.
    g.drawEllipse (3.0f, 3.0f, 34.0f, 34.0f, 2.5f);
    strokeLine (g, { 13.5f, 13.5f }, { 26.5f, 26.5f }, 3.0f);
    strokeLine (g, { 26.5f, 13.5f }, { 13.5f, 26.5f }, 3.0f);
}

void paintDefaultPhoto (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff242b33), 0.0f, juce::Colour (0xff14181c), h));
    g.fillAll();

    g.setColour (juce::Colour (0xff2b333b));
    // A disc at two thirds of the width and a third of the height, sized by the height so it stays
    // round on any aspect ratio.
    fillCircle (g, { w * 0.66f, h * 0.34f }, h * 0.09f);

    // Two mountain ridges, given as fractions of the width and height.
    const auto fillRidge = [&g, w, h] (juce::Colour colour, std::initializer_list<juce::Point<float>> ridge) {
        juce::Path shape;
        shape.startNewSubPath (0.0f, h);
        for (const auto& p : ridge)
            shape.lineTo (p.x * w, p.y * h);
        shape.lineTo (w, h);
        shape.closeSubPath();
        g.setColour (colour);
        g.fillPath (shape);
    };

    fillRidge (juce::Colour (0xff232a31), { { 0.0f, 0.72f }, { 0.22f, 0.46f }, { 0.38f, 0.64f }, { 0.56f, 0.42f }, { 0.8f, 0.7f }, { 1.0f, 0.58f } });
    fillRidge (juce::Colour (0xff1b2026), { { 0.0f, 0.86f }, { 0.3f, 0.7f }, { 0.62f, 0.84f }, { 0.86f, 0.74f }, { 1.0f, 0.8f } });
}

void paintBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff232930), 0.0f, juce::Colour (0xff0f1215), h));
    g.fillAll();

    // The final true makes the gradient radial: its centre is at (w/2, 0.3h) and its edge point is
    // at 1.05h, so the radius is 0.75h. A white alpha of 0.035 fades to nothing there.
    juce::ColourGradient glow (juce::Colours::white.withAlpha (0.035f), w * 0.5f, h * 0.3f,
                               juce::Colours::white.withAlpha (0.0f), w * 0.5f, h * 1.05f, true);
    g.setGradientFill (glow);
    g.fillAll();
}

void paintPoweredBy (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    // A room seen from above one corner, as the wall-material view draws it.
    const auto edge = h * 0.41f;
    const juce::Point<float> top (h * 0.08f + edge * 0.866f, h * 0.09f);
    const juce::Point<float> right (edge * 0.866f, edge * 0.5f), down (0.0f, edge);
    const auto left = juce::Point<float> (-right.x, right.y);
    const auto front = top + right + left;

    // The closed sub-path is the floor plan's rhombus. The second runs down the outer walls from
    // the right corner around to the left one, and the third is the front vertical edge. The back
    // edges are never drawn.
    juce::Path room;
    room.startNewSubPath (top);
    room.lineTo (top + right);
    room.lineTo (front);
    room.lineTo (top + left);
    room.closeSubPath();
    room.startNewSubPath (top + right);
    room.lineTo (top + right + down);
    room.lineTo (front + down);
    room.lineTo (top + left + down);
    room.lineTo (top + left);
    room.startNewSubPath (front);
    room.lineTo (front + down);

    g.setColour (lightBlue);
    g.strokePath (room, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    // The text starts 0.16h to the right of the room's right corner, because the room is edge x
    // 1.732 wide. For a height of 70 that puts the text at 66.5.
    const auto textX = h * 0.08f + edge * 1.732f + h * 0.16f;
    g.setColour (midGrey);
    g.setFont (kestra::EmbeddedFonts::bold (h * 0.24f).withExtraKerningFactor (0.12f));
    g.drawText ("POWERED BY", juce::Rectangle<float> (textX, h * 0.14f, w - textX, h * 0.3f), juce::Justification::centredLeft);
    g.setColour (paleText);
    g.setFont (kestra::EmbeddedFonts::bold (h * 0.3f).withExtraKerningFactor (0.04f));
    g.drawText ("MERROWVALE", juce::Rectangle<float> (textX, h * 0.42f, w - textX, h * 0.3f), juce::Justification::centredLeft);
    g.setColour (lightBlue);
    g.setFont (kestra::EmbeddedFonts::regular (h * 0.2f).withExtraKerningFactor (0.1f));
    g.drawText ("ROOM ENGINE", juce::Rectangle<float> (textX, h * 0.7f, w - textX, h * 0.22f), juce::Justification::centredLeft);
}

void paintIcon (juce::Graphics& g, const juce::Drawable& icon, juce::Rectangle<float> area, juce::Colour colour)
{
    // Works on a copy so the caller's drawable keeps its colours. Only pure black is replaced, so
    // any other colour in the icon is drawn as it stands.
    auto copy = icon.createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace ArtworkPainters
