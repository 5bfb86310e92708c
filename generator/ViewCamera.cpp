/*
 * Turns room coordinates into viewport pixels for the room view. lookAt builds the view matrix,
 * setViewport and setZoom rebuild the orthographic projection, and project applies both, then maps
 * the result to pixels with y growing downward. Each setter rebuilds the matrix it affects, so
 * both matrices are current after any call.
 */
#include "generator/ViewCamera.h"

namespace
{
using Vector = ViewCamera::Vector;
using Matrix = ViewCamera::Matrix;

std::array<float, 4> transform (const Matrix& m, const std::array<float, 4>& v) noexcept
{
    std::array<float, 4> result {};

    for (size_t row = 0; row < 4; ++row)
        for (size_t column = 0; column < 4; ++column)
            result[row] += m[row][column] * v[column];

    return result;
}

Vector normalised (Vector v) noexcept
{
    const auto length = v.length();
    return length > 0.0f ? v / length : v;
}
} // namespace

ViewCamera::ViewCamera()
{
    lookAt (eye, {}, zoom);
}

void ViewCamera::lookAt (Vector newEye, Vector target, float newZoom)
{
    eye = newEye;

    // f points from the eye to the target, s = f x up points right and u = s x f points up;
    // looking along the up direction makes s zero, and normalised then leaves it zero instead of
    // dividing by it.
    const auto f = normalised (target - eye);
    const auto s = normalised (f ^ up);
    const auto u = s ^ f;

    view = { { { s.x, s.y, s.z, -(s * eye) },
               { u.x, u.y, u.z, -(u * eye) },
               { -f.x, -f.y, -f.z, f * eye },
               { 0.0f, 0.0f, 0.0f, 1.0f } } };

    zoom = newZoom;
    rebuildProjection();
}

void ViewCamera::setViewport (int width, int height)
{
    viewportWidth = (float) width;
    viewportHeight = (float) height;
    // A zero height keeps the aspect at 1 rather than dividing by zero.
    aspect = height != 0 ? viewportWidth / viewportHeight : 1.0f;
    rebuildProjection();
}

void ViewCamera::setZoom (float newZoom)
{
    zoom = newZoom;
    rebuildProjection();
}

void ViewCamera::rebuildProjection()
{
    const auto halfWidth = aspect * zoom;
    // A zero zoom or half-width gives a zero scale row rather than an infinite one.
    projection = { { { halfWidth != 0.0f ? 1.0f / halfWidth : 0.0f, 0.0f, 0.0f, 0.0f },
                     { 0.0f, zoom != 0.0f ? 1.0f / zoom : 0.0f, 0.0f, 0.0f },
                     { 0.0f, 0.0f, -1.0f, 0.0f },
                     { 0.0f, 0.0f, 0.0f, 1.0f } } };
}

ViewCamera::Vector ViewCamera::toView (Vector point) const
{
    const auto v = transform (view, { point.x, point.y, point.z, 1.0f });
    return { v[0], v[1], v[2] };
}

juce::Point<float> ViewCamera::project (Vector point) const
{
    const auto c = transform (projection, transform (view, { point.x, point.y, point.z, 1.0f }));
    const auto w = c[3] != 0.0f ? c[3] : 1.0f;

    // Clip coordinates -1..1 span the viewport with y flipped: on a 100 x 100 viewport, x = 0 maps
    // to 50 and y = 1 maps to 0, the top edge.
    return { (c[0] / w + 1.0f) * 0.5f * viewportWidth,
             viewportHeight - (1.0f + c[1] / w) * 0.5f * viewportHeight };
}

std::vector<juce::Point<float>> ViewCamera::projectAll (const std::vector<Vector>& points) const
{
    std::vector<juce::Point<float>> result;
    result.reserve (points.size());

    for (const auto& point : points)
        result.push_back (project (point));

    return result;
}
