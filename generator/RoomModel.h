#pragma once

#include "generator/ImageSource.h"
#include "generator/OctaveBandCrossover.h"
#include "generator/RoomSimulationSettings.h"
#include "generator/RoomTables.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The early part of a room impulse response by the image-source method.

    Coordinates are metres with the origin at the room's centre. Every image source up to the
    reflection depth becomes a short pulse, filtered per octave band by the absorption of the
    walls it touched and by air, placed at its propagation delay and scaled by distance. In
    spatial mode each pulse is also encoded by direction into four channels (omnidirectional,
    then the y, z and x components).

    One model serves one render on one thread; the setters expect values already limited to
    their ranges (BackgroundProcess::readParameters does that).
*/
class RoomModel
{
public:
    RoomModel();

    void setListenerPosition (float x, float y, float z) noexcept;
    void setSourcePosition (float x, float y, float z) noexcept;
    void setRoomSize (float x, float y, float z) noexcept;
    /** Also derives the samples per metre of travel. */
    void setSampleRate (double newSampleRate) noexcept;
    /** Wall 0..5 (the material keys' walls 1..6), one absorption coefficient per octave band. */
    void setWallAbsorption (int wall, const std::array<float, RoomTables::numBands>& coefficients) noexcept;

    /** Takes positions, size, rate, depth, spatial mode and wall materials from a room's settings. */
    void configure (const RoomSimulationSettings& settings) noexcept;

    /** The reflection table for a depth: the base table up to depth 2, above it a box of images
        split over the three axes, sorted by order. */
    static ReflectionTable buildReflectionTable (int depth);

    /** Appends to result every combination of one value from each list of choices, taking
        choices[index] down to choices[0]; started with index 2 and the lists (z, y, x) the
        combinations read (x, y, z). */
    static void enumerateIndexCombinations (std::vector<std::vector<int>>& result, std::vector<int> current,
                                            const std::vector<std::vector<int>>& choices, int index);

    /** Replaces the image list by the images of a reflection table, with their wall hits. */
    void buildImageSources (const ReflectionTable& table);

    /** Fills the arrival and encoding vectors, distances and delays of every image. */
    void computeImageGeometry();

    /** Writes the 64-sample filter of image i into channel 0 of the buffer (at least 64 samples).
        Every path, however short its delay, receives its whole filter. */
    void buildPathFilter (juce::AudioBuffer<float>& filter, int imageIndex);

    /** Renders the early reflections: 4 channels in spatial mode, else 1, as long as the largest
        image delay plus 65 samples. Returns an empty buffer when shouldStop answers true (it is
        asked after every few hundred images). Throws std::bad_alloc when memory runs out. */
    juce::AudioBuffer<float> renderEarlyReflections (const std::function<bool()>& shouldStop = {});

    static constexpr int pathFilterLength = 64;

    bool spatialMode = false;
    int reflectionDepth = 0;

    const std::vector<ImageSource>& getImageSources() const noexcept { return images; }
    const std::vector<std::array<float, 3>>& getArrivalVectors() const noexcept { return arrivalVectors; }
    const std::vector<std::array<float, 3>>& getEncodingVectors() const noexcept { return encodingVectors; }
    const std::vector<float>& getDistances() const noexcept { return distances; }
    const std::vector<int>& getDelays() const noexcept { return delays; }
    double getSamplesPerMetre() const noexcept { return samplesPerMetre; }
    float getAirAbsorption (int band) const noexcept { return airAbsorption[(size_t) band]; }

    /** The gain of air over a path in a band: 1 - distance x absorption, never below 0. */
    float getAirAbsorptionFactor (int band, float distanceMetres) const noexcept;

private:
    float distanceGain (float distance) const noexcept;
    void makeCrossover();
    void addPathToBuffer (juce::AudioBuffer<float>& destination, int imageIndex) const noexcept;

    std::array<float, 3> roomSize {};
    std::array<std::array<float, RoomTables::numBands>, RoomTables::numWalls> wallAbsorption {};
    std::unique_ptr<OctaveBandCrossover> crossover;
    std::vector<std::array<float, 3>> arrivalVectors, encodingVectors;
    std::vector<float> distances;
    std::vector<int> delays;
    std::vector<ImageSource> images;
    std::array<float, 3> sourcePosition {}, listenerPosition {};
    double sampleRate = 44100.0;
    double samplesPerMetre = 44100.0 / RoomTables::speedOfSoundMetresPerSecond;
    std::array<float, RoomTables::numBands> airAbsorption {};
    juce::AudioBuffer<float> pathFilter { 1, pathFilterLength }, bandPulse { 1, pathFilterLength };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomModel)
};
