#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <vector>

/** A small camera for the room view: a look-at view and an orthographic projection onto a
    viewport whose y grows downward.

    A new camera looks from (2, 1.5, 2) at the origin with up (0, 1, 0), zoom 1, on a 100 x 100
    viewport. [any thread; one object on one thread at a time]
*/
class ViewCamera
{
public:
    using Vector = juce::Vector3D<float>;
    using Matrix = std::array<std::array<float, 4>, 4>;

    ViewCamera();

    /** Looks from the eye at the target with the stored up direction; zoom is the orthographic
        half-height of the view box. */
    void lookAt (Vector eye, Vector target, float zoom);

    /** The viewport in pixels; its aspect ratio widens the view box. */
    void setViewport (int width, int height);

    void setZoom (float zoom);

    /** The point's place on the viewport, in pixels from its top left corner. */
    juce::Point<float> project (Vector point) const;

    /** project() of every point, in order. */
    std::vector<juce::Point<float>> projectAll (const std::vector<Vector>& points) const;

    /** The point in view coordinates: x to the right, y up, and -z its distance in front of the
        eye. */
    Vector toView (Vector point) const;

private:
    void rebuildProjection();

    Vector eye { 2.0f, 1.5f, 2.0f };
    Vector up { 0.0f, 1.0f, 0.0f };
    Matrix projection {};
    Matrix view {};
    float aspect = 1.0f;
    float viewportWidth = 100.0f;
    float viewportHeight = 100.0f;
    float zoom = 1.0f;
};
