/*
 * Draws the list buttons' vector icons in the graphics context's current colour, picking the shape
 * by an exact match on the text key given to draw. Each shape is computed from the button's width
 * and height at paint time. Outline icons are stroked 1.5 pixels wide, and the play, stop and
 * reverse shapes are filled. Integer division makes halves round down for odd sizes.
 */
#include "ListButtonIcons.h"

namespace kestra::ListButtonIcons
{
namespace
{
// W and H are the button's size; W2 and H2 their integer halves. Sizes scale with the button
// where a divisor appears, and sit at fixed insets elsewhere.

void drawMinus (juce::Graphics& g, int W, int H)
{
    // For example, a 30-pixel-wide button gives a 7-pixel dash (30 / 3.9 is about 7.7, truncated)
    // starting at x = 11 and drawn at half height.
    const auto length = (int) (W / 3.9);
    const auto x = (float) ((W - length) / 2);
    const auto y = (float) (H / 2);
    g.drawLine (x, y, x + (float) length, y, 1.5f);
}

void drawImport (juce::Graphics& g, int W, int H)
{
    // An open tray lies under a downward arrow. For a 30 x 30 button, trayWidth is 13 and left is
    // 8, the tray's sides run from y ≈ 17.1 to ≈ 23.1, and the arrow runs from y ≈ 5.7 down to 15.
    const auto trayWidth = (int) (W / 2.2);
    const auto left = (float) ((W - trayWidth) / 2);
    const auto right = left + (float) trayWidth;
    const auto arrowX = (float) (W / 2) + 0.509f;

    juce::Path path;
    path.startNewSubPath (left, (float) (H / 1.75));
    path.lineTo (left, (float) (H / 1.3));
    path.lineTo (right, (float) (H / 1.3));
    path.lineTo (right, (float) (H / 1.75));
    path.addArrow ({ arrowX, (float) (H / 5.3), arrowX, (float) (H / 2) }, 0.5f, 3.2f, 2.3f);
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void drawDeselect (juce::Graphics& g, int W, int H)
{
    // The four sides are dashed 3 on and 3 off, each 7 pixels in from its edge.
    const float dashes[] { 3.0f, 3.0f };
    const juce::Point<float> topLeft { 7.0f, 7.0f }, topRight { (float) (W - 7), 7.0f };
    const juce::Point<float> bottomRight { (float) (W - 7), (float) (H - 7) }, bottomLeft { 7.0f, (float) (H - 7) };

    for (const auto& side : { juce::Line<float> (topLeft, topRight), juce::Line<float> (topRight, bottomRight),
                              juce::Line<float> (bottomRight, bottomLeft), juce::Line<float> (bottomLeft, topLeft) })
        g.drawDashedLine (side, dashes, 2, 1.0f);
}

void drawBrowserSize (juce::Graphics& g, bool inward, int W, int H)
{
    const juce::Point<float> outerRight { (float) (W - 5), 5.0f }, innerRight { (float) (W / 2 + 4), (float) (H / 2 - 1) };
    const juce::Point<float> outerLeft { 5.0f, (float) (H - 5) }, innerLeft { (float) (W / 2 - 3), (float) (H / 2 + 1) };

    // When inward is true each line is reversed, so the heads point to the centre rather than the
    // corners. The inner points sit a few pixels off the centre so the two arrows do not touch.
    for (const auto& [outer, inner] : { std::pair { outerRight, innerRight }, std::pair { outerLeft, innerLeft } })
        g.drawArrow (inward ? juce::Line<float> (outer, inner) : juce::Line<float> (inner, outer), 1.5f, 5.0f, 4.0f);
}

void drawPlay (juce::Graphics& g, bool playing, int W, int H)
{
    // While playing, a stop square is drawn instead. Both of its sides are W - 22, so it stays
    // square even in a button that is not square.
    if (playing)
    {
        g.fillRoundedRectangle (11.0f, 10.0f, (float) (W - 22), (float) (W - 22), 2.0f);
        return;
    }

    juce::Path triangle;
    // The play triangle points right, with its tip at half height, 12 pixels from the right edge.
    triangle.addTriangle (12.0f, 10.5f, 12.0f, (float) (H - 11), (float) (W - 12), (float) (H / 2));
    g.fillPath (triangle);
}

void drawPhoto (juce::Graphics& g, int W, int H)
{
    const auto middle = (float) (W / 2);

    juce::Path camera;
    // The camera body scales with the button, a small hump on top marks the viewfinder, and the
    // lens is an ellipse inside the body.
    camera.addRoundedRectangle (7.5f, 9.75f, (float) (W / 1.9), (float) (H / 2.4), 3.0f);
    camera.startNewSubPath (middle - 3.0f, 9.5f);
    camera.lineTo (middle - 2.5f, 7.5f);
    camera.lineTo (middle + 2.5f, 7.5f);
    camera.lineTo (middle + 3.0f, 9.5f);
    camera.addEllipse (13.25f, 14.0f, (float) (W - 27), (float) (H - 26));
    g.strokePath (camera, juce::PathStrokeType (1.5f));
}

void drawReverse (juce::Graphics& g, bool reversed, int W, int H)
{
    const auto w = (float) W;
    const auto h = (float) H;
    const auto middle = (float) (H / 2);

    juce::Path triangles;
    // Both states draw two triangles 6 pixels apart. Reversed points them left, with tips at 15.5
    // and 9.5; otherwise they point right, with tips at w - 9.5 and w - 15.5.
    if (reversed)
    {
        triangles.addTriangle (w - 9.5f, 11.0f, w - 9.5f, h - 11.5f, 15.5f, middle);
        triangles.addTriangle (w - 15.5f, 11.0f, w - 15.5f, h - 11.5f, 9.5f, middle);
    }
    else
    {
        triangles.addTriangle (w - 9.5f, middle, 15.5f, 11.0f, 15.5f, h - 11.5f);
        triangles.addTriangle (w - 15.5f, middle, 9.5f, 11.0f, 9.5f, h - 11.5f);
    }

    g.fillPath (triangles);
}

void drawPhase (juce::Graphics& g, int W, int H)
{
    juce::Path symbol;
    // A circle crossed by a diagonal from lower left to upper right, with the line reaching a
    // pixel beyond the circle at each end.
    symbol.addEllipse (12.0f, 12.0f, (float) (W - 24), (float) (H - 23));
    symbol.startNewSubPath (11.0f, (float) (H - 10));
    symbol.lineTo ((float) (W - 11), 11.0f);
    g.strokePath (symbol, juce::PathStrokeType (1.5f));
}
} // namespace

bool draw (juce::Graphics& g, const juce::String& key, bool toggledOn, int w, int h)
{
    // Keys are matched exactly. "irEnable_icon" falls through to true having drawn nothing, so
    // that button shows only its background. Any other text returns false, for the caller to draw
    // as text.
    if (key == "-")
        drawMinus (g, w, h);
    else if (key == "import_icon")
        drawImport (g, w, h);
    else if (key == "deselect_icon")
        drawDeselect (g, w, h);
    else if (key == "browserSize_icon")
        drawBrowserSize (g, toggledOn, w, h);
    else if (key == "play_icon")
        drawPlay (g, toggledOn, w, h);
    else if (key == "photo_icon")
        drawPhoto (g, w, h);
    else if (key == "reverse_icon")
        drawReverse (g, toggledOn, w, h);
    else if (key == "phase_icon")
        drawPhase (g, w, h);
    else if (key != "irEnable_icon")
        return false;

    return true;
}
} // namespace kestra::ListButtonIcons
