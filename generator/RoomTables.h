#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The room simulator's constant tables: wall materials, octave bands and the base reflection
    table. Built once during static initialisation and read-only afterwards, so any thread may
    read them.
*/
namespace RoomTables
{
constexpr int numMaterials = 11;
constexpr int numBands = 8;
constexpr int numWalls = 6;
constexpr float speedOfSoundMetresPerSecond = 343.0f;

/** Centre frequencies of the octave bands, band 0 lowest. */
constexpr std::array<float, numBands> bandCentreFrequenciesHz { 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };

/** Edges between neighbouring bands; the last one is deliberately 5696.9 Hz. */
constexpr std::array<float, numBands - 1> crossoverFrequenciesHz { 88.4f, 176.8f, 353.6f, 707.1f, 1414.2f, 2828.4f, 5696.9f };

/** Absorption coefficient (0..1) per material (row) and octave band (column). */
constexpr std::array<std::array<float, numBands>, numMaterials> materialAbsorption { {
    { 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.07f, 0.07f },  // Concrete
    { 0.42f, 0.42f, 0.21f, 0.10f, 0.08f, 0.06f, 0.06f, 0.06f },  // Plywood
    { 0.18f, 0.18f, 0.12f, 0.10f, 0.09f, 0.08f, 0.07f, 0.07f },  // Wooden Panels
    { 0.14f, 0.14f, 0.10f, 0.06f, 0.08f, 0.10f, 0.10f, 0.10f },  // Hardwood
    { 0.03f, 0.03f, 0.03f, 0.03f, 0.04f, 0.05f, 0.07f, 0.07f },  // Rough Brick
    { 0.08f, 0.08f, 0.09f, 0.12f, 0.16f, 0.22f, 0.24f, 0.24f },  // Smooth Brick
    { 0.10f, 0.10f, 0.40f, 0.62f, 0.70f, 0.63f, 0.88f, 0.88f },  // Thick Carpet
    { 0.02f, 0.02f, 0.04f, 0.08f, 0.20f, 0.35f, 0.40f, 0.40f },  // Thin Carpet
    { 0.36f, 0.36f, 0.26f, 0.51f, 0.45f, 0.62f, 0.76f, 0.76f },  // Heavy Curtains
    { 0.05f, 0.05f, 0.06f, 0.39f, 0.63f, 0.70f, 0.73f, 0.73f },  // Light Curtains
    { 0.15f, 0.15f, 0.10f, 0.06f, 0.04f, 0.04f, 0.05f, 0.05f },  // Drywall
} };
} // namespace RoomTables

/** One entry of a reflection table: an image's reflection order and its (x, y, z) indices. */
struct ReflectionEntry
{
    int order = 0;
    std::array<int, 3> indices {};
};

using ReflectionTable = std::vector<ReflectionEntry>;

/** Builds the display names of the materials, in the order of RoomTables::materialAbsorption. */
juce::StringArray initMaterialNames();

/** Builds the base reflection table: every index triple with |x| + |y| + |z| <= 2, by order and
    then by x, y and z ascending (25 entries). */
ReflectionTable initReflectionTables();

/** Material display names; a material's index is its position here. */
extern const juce::StringArray MaterialNames;

/** The base reflection table used for reflection depths up to 2. */
extern const ReflectionTable baseReflectionTable;
