#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The room drawn as a box, front face square to the view and the far face offset down and to
    the right, with markers (the source, the listener) that the user drags across the front
    face and moves in depth with the mouse wheel.

    The editor sets the room size and the scale. Seen with x inverted (as the room editor sets
    it): x grows to the right, y upward and z into the drawing, the front face being z = -L/2.
    The plane neither owns its elements nor outlives the object that does: the owner empties
    `elements` before it destroys them. [message thread]
*/
class PositionPlane : public juce::Component
{
public:
    using Position = std::array<float, 3>;

    /** A marker on one or more planes. */
    class Element
    {
    public:
        virtual ~Element() = default;

        virtual void onMouseDown (const juce::MouseEvent&) {}
        /** Moves the element to where the mouse is; signs are -1 for an inverted axis, else 1. */
        virtual void onDrag (const juce::MouseEvent&, PositionPlane&, juce::Point<float> centre, float scale,
                             float signX, float signY, float signZ) = 0;
        virtual void onWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&, PositionPlane&) = 0;
        virtual void onMouseUp (const juce::MouseEvent&) {}
        virtual Position getPosition() const = 0;

        juce::Colour colour { 0xffffffff };
        juce::Array<PositionPlane*> planes;
    };

    /** A marker whose coordinates are three sliders (of a coordinate section); moves set the
        sliders, whose listeners take it from there. */
    class ParameterElement : public Element
    {
    public:
        ParameterElement (juce::Slider& x, juce::Slider& y, juce::Slider& z, juce::Colour colour);

        void onDrag (const juce::MouseEvent&, PositionPlane&, juce::Point<float> centre, float scale,
                     float signX, float signY, float signZ) override;
        void onWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&, PositionPlane&) override;
        Position getPosition() const override;

        juce::Slider* xSlider;
        juce::Slider* ySlider;
        juce::Slider* zSlider;
        juce::NormalisableRange<float> xRange { -25.0f, 25.0f, 0.001f }, yRange { -25.0f, 25.0f, 0.001f },
                                       zRange { -25.0f, 25.0f, 0.001f };
    };

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Where a position is drawn: the centre of its marker on the front face. */
    juce::Point<float> markerCentre (const Position&) const;

    /** How far, in pixels down and to the right, the far face lies behind the front face. */
    float depthOffset() const;

    /** How far a position's marker is drawn down and to the right of markerCentre(): 0 on the
        front face (z = -L/2), depthOffset() on the far face. */
    float depthShift (const Position&) const;

    bool invertX = false, invertY = false, invertZ = false;

    /** Width (x), height (y) and length (z) of the room, metres. */
    Position roomSize { 1.0f, 1.0f, 1.0f };

    /** Pixels per metre. */
    float scale = 0.0f;

    /** The element picked by the last press, -1 for none. */
    int selectedIndex = -1;

    /** Drawn and picked from the last to the first; not owned. */
    juce::Array<Element*> elements;

private:
    float sign (bool inverted) const noexcept { return inverted ? -1.0f : 1.0f; }
    juce::Rectangle<float> frontFace() const;
    juce::Point<float> centre() const;
};
