#pragma once

#include <array>

/** One image source of the shoebox model: its mirror indices along x, y and z, its reflection
    order (the sum of their magnitudes) and how often the path reflects off each wall. Walls are
    numbered as the room description's material keys: +x, -x, +y, -y, +z, -z. */
struct ImageSource
{
    int xIndex = 0;
    int yIndex = 0;
    int zIndex = 0;
    int order = 0;
    std::array<int, 6> wallHits {};
};
