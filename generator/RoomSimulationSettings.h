#pragma once

#include <array>

/** A room description as one render reads it, after every value has been limited to its range. */
struct RoomSimulationSettings
{
    std::array<float, 3> listenerPosition { 0.0f, 3.0f, 5.0f };
    std::array<float, 3> sourcePosition { -1.0f, -2.0f, 1.0f };
    std::array<float, 3> roomSize { 10.0f, 10.0f, 10.0f };
    std::array<int, 6> wallMaterials { 8, 8, 9, 7, 8, 8 };
    int reflectionDepth = 10;
    bool lateReflections = true;
    bool spatialMode = true;
    double sampleRate = 44100.0;
};
