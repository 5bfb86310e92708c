/*
 * Draws a room in oblique view, as a front face with a back face shifted right and down by its
 * depth. Each element gets a marker whose position is read from three sliders on every paint. A
 * press selects the nearest marker, a drag writes its x and y sliders, and the wheel writes its z
 * slider. selectedIndex links these handlers and stays set after release, so the wheel keeps
 * moving the last pressed marker.
 */
#include "generator/PositionPlane.h"

#include <cmath>

namespace
{
const juce::Colour grey { 0xff808080 };
constexpr float markerDiameter = 11.0f;
constexpr float markerHalf = 5.0f;

// A press picks the nearest marker within this squared distance in pixels (about 8.9 pixels).
constexpr float pickRadiusSquared = 80.0f;
} // namespace

// The element keeps pointers to the sliders, which must outlive it.
PositionPlane::ParameterElement::ParameterElement (juce::Slider& x, juce::Slider& y, juce::Slider& z, juce::Colour markerColour)
    : xSlider (&x), ySlider (&y), zSlider (&z)
{
    colour = markerColour;
}

PositionPlane::Position PositionPlane::ParameterElement::getPosition() const
{
    return { (float) xSlider->getValue(), (float) ySlider->getValue(), (float) zSlider->getValue() };
}

void PositionPlane::ParameterElement::onDrag (const juce::MouseEvent& event, PositionPlane& plane, juce::Point<float> centre,
                                              float scale, float signX, float signY, float)
{
    // A zero, negative or NaN scale is ignored, since the position is divided by it below.
    if (! (scale > 0.0f))
        return;

    const auto halfWidth = plane.roomSize[0] * 0.5f;
    const auto halfHeight = plane.roomSize[1] * 0.5f;
    // This inverts markerCentre, whose centre equals centre() because the 3-pixel insets cancel.
    // With scale 40, centre x 200 and the mouse at x 280, signX 1 gives -2 m, then the value is
    // limited to the room's half width.
    const auto x = juce::jlimit (-halfWidth, halfWidth, -((event.position.x - centre.x) / scale) * signX);
    const auto y = juce::jlimit (-halfHeight, halfHeight, -((event.position.y - centre.y) / scale) * signY);

    xSlider->setValue (x, juce::sendNotificationAsync);
    ySlider->setValue (y, juce::sendNotificationAsync);
}

void PositionPlane::ParameterElement::onWheel (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel, PositionPlane& plane)
{
    auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        amount = -amount;

    const auto step = 2.0f * amount;

    if (step == 0.0f)
        return;

    const auto halfLength = plane.roomSize[2] * 0.5f;
    // Each nonzero wheel event moves by at least zRange's interval: a step of 0.1 with an interval
    // of 0.5 moves 0.5. The result stays within the room's half length.
    const auto z = (float) zSlider->getValue() + (step > 0.0f ? 1.0f : -1.0f) * juce::jmax (std::abs (step), zRange.interval);
    zSlider->setValue (juce::jlimit (-halfLength, halfLength, z), juce::sendNotificationAsync);
}

//==============================================================================
juce::Point<float> PositionPlane::centre() const
{
    return getLocalBounds().toFloat().getCentre();
}

juce::Rectangle<float> PositionPlane::frontFace() const
{
    // A 206 x 156 plane with a 5 x 3 m room and scale 30 gives a 150 x 90 face at (28, 33).
    const auto innerWidth = juce::jmax (0.0f, (float) getWidth() - 6.0f);
    const auto innerHeight = juce::jmax (0.0f, (float) getHeight() - 6.0f);
    const auto faceWidth = roomSize[0] * scale;
    const auto faceHeight = roomSize[1] * scale;

    return { 3.0f + (innerWidth - faceWidth) * 0.5f, 3.0f + (innerHeight - faceHeight) * 0.5f, faceWidth, faceHeight };
}

float PositionPlane::depthOffset() const
{
    const auto face = frontFace();
    const auto depth = scale * 0.70710677f * roomSize[2];
    // The offset is limited to 80% of the space right of and below the face. In that example the
    // space is min(28, 33) = 28, so a 4 m room's depth of about 85 pixels is cut to 22.4.
    const auto room = juce::jmin ((float) getWidth() - face.getRight(), (float) getHeight() - face.getBottom());

    return depth < 0.0f ? 0.0f : juce::jmin (depth, 0.8f * room);
}

float PositionPlane::depthShift (const Position& position) const
{
    const auto length = roomSize[2];
    // The shift is linear in z: z = -L/2 gives no shift and +L/2 the full offset. With L = 4 and z
    // = 1, the share is 0.75.
    return length > 0.0f ? (position[2] + length * 0.5f) / length * depthOffset() : 0.0f;
}

juce::Point<float> PositionPlane::markerCentre (const Position& position) const
{
    const auto innerWidth = juce::jmax (0.0f, (float) getWidth() - 6.0f);
    const auto innerHeight = juce::jmax (0.0f, (float) getHeight() - 6.0f);

    // Markers sit on the front-face plane whatever their z; depth shows only in the shifted disc.
    return { 3.0f + innerWidth * 0.5f - sign (invertX) * position[0] * scale,
             3.0f + innerHeight * 0.5f - sign (invertY) * position[1] * scale };
}

void PositionPlane::paint (juce::Graphics& g)
{
    const auto face = frontFace();
    const auto offset = depthOffset();
    const auto back = face.translated (offset, offset);

    g.setColour (juce::Colours::white.interpolatedWith (grey, 0.8f));
    g.drawRect (back, 1.0f);
    g.drawLine ({ back.getTopRight(), face.getTopRight() }, 1.0f);
    g.drawLine ({ back.getTopLeft(), face.getTopLeft() }, 1.0f);
    g.drawLine ({ back.getBottomRight(), face.getBottomRight() }, 1.0f);
    g.drawLine ({ back.getBottomLeft(), face.getBottomLeft() }, 1.0f);

    g.setColour (juce::Colour (0xff4682b4).withMultipliedAlpha (0.3f));
    g.fillRect (face);
    g.setColour (juce::Colours::white);
    g.drawRect (face, 1.0f);

    const float dashes[] { 5.0f, 5.0f, 5.0f, 5.0f };

    // Elements are drawn from the last down, so lower indices end up on top.
    for (int i = elements.size(); --i >= 0;)
    {
        const auto* element = elements.getUnchecked (i);
        const auto position = element->getPosition();
        const auto marker = markerCentre (position) - juce::Point<float> (markerHalf, markerHalf);
        const auto length = roomSize[2];
        const auto share = length > 0.0f ? (position[2] + length * 0.5f) / length : 0.0f;
        const auto shift = depthShift (position);
        // 5.5 is half the 11-pixel marker, so deep is the centre of the shifted disc.
        const juce::Point<float> deep (marker.x + 5.5f + shift, marker.y + 5.5f + shift);

        g.setColour (grey);
        g.drawDashedLine ({ deep, { deep.x, face.getBottom() + shift } }, dashes, 4, 1.0f);
        g.drawDashedLine ({ deep, { face.getX() + shift, deep.y } }, dashes, 4, 1.0f);
        g.drawDashedLine ({ { marker.x + 5.5f, marker.y + 5.5f }, deep }, dashes, 4, 1.0f);

        // The further toward +z, the greyer the fill; at +L/2 it is fully grey.
        g.setColour (element->colour.interpolatedWith (grey, juce::jlimit (0.0f, 1.0f, share)));
        g.fillEllipse (marker.x + shift, marker.y + shift, markerDiameter, markerDiameter);
        g.setColour (element->colour);
        g.drawEllipse (marker.x, marker.y, markerDiameter, markerDiameter, 1.0f);
    }
}

void PositionPlane::mouseDown (const juce::MouseEvent& event)
{
    // Every press clears the selection, so a press away from all markers leaves drag and wheel
    // with nothing to move.
    selectedIndex = -1;
    auto best = pickRadiusSquared;

    for (int i = elements.size(); --i >= 0;)
    {
        const auto offset = markerCentre (elements.getUnchecked (i)->getPosition()) - event.position;
        const auto distance = offset.x * offset.x + offset.y * offset.y;

        if (distance <= pickRadiusSquared && distance < best)
        {
            best = distance;
            selectedIndex = i;
        }
    }

    if (auto* element = elements[selectedIndex])
        element->onMouseDown (event);
}

void PositionPlane::mouseDrag (const juce::MouseEvent& event)
{
    auto* element = elements[selectedIndex];

    if (element == nullptr)
        return;

    element->onDrag (event, *this, centre(), scale, sign (invertX), sign (invertY), sign (invertZ));

    // Other planes showing this element repaint as well, so every view follows the drag.
    for (auto* plane : element->planes)
        plane->repaint();

    repaint();
}

void PositionPlane::mouseUp (const juce::MouseEvent& event)
{
    if (auto* element = elements[selectedIndex])
        element->onMouseUp (event);
}

void PositionPlane::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (auto* element = elements[selectedIndex])
        element->onWheel (event, wheel, *this);
}
