/*
 * Renders a room's early reflections by the image-source method. configure() stores positions,
 * size, wall materials, depth and rate; renderEarlyReflections() then builds a reflection table,
 * image sources with per-wall hit counts, and each image's distance, delay and direction, in that
 * order. Each image gets a short path filter: octave bands scaled by wall loss and air absorption,
 * then by distance. The filter is added at the image's delay into one omnidirectional channel or
 * four directional ones.
 */
#include "generator/RoomModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Even indices, zero included, keep the source coordinate's sign and odd ones flip it:
// mirrorSign(2) is 1, mirrorSign(-3) is -1.
int mirrorSign (int index) noexcept
{
    return (std::abs (index) % 2 == 0) ? 1 : -1;
}

// Reflections of a path along one axis: an image index n reflects off the + and the - wall of
// that axis alternately, starting with the + wall for positive n.
void countWallHits (int n, int& plusWallHits, int& minusWallHits) noexcept
{
    // Each step counts one hit, so the counts sum to |n|: n = 3 runs 3, -2, 1, 0 and adds two +
    // hits and one - hit; counts are only ever added to.
    while (n != 0)
    {
        if (n > 0)
        {
            ++plusWallHits;
            n = 1 - n;
        }
        else
        {
            ++minusWallHits;
            n = -n - 1;
        }
    }
}

// Below this distance an image sits on the listener and has no direction of its own.
constexpr float coincidentDistanceMetres = 1.0e-6f;

// These products come to about 1.0 for the omnidirectional channel and about 1.732 for each
// directional one.
constexpr float omnidirectionalGain = 0.28209479f * 3.5449078f;
constexpr float directionalGain = 0.48860252f * 3.5449078f;
} // namespace

RoomModel::RoomModel()
{
    for (size_t band = 0; band < airAbsorption.size(); ++band)
    {
        const auto f = (double) RoomTables::bandCentreFrequenciesHz[band];
        // Absorption per metre grows with the square of the band's centre frequency: twice the
        // frequency loses four times as much per metre.
        airAbsorption[band] = (float) (f * f * 3.62e-5 / 144120.02780497074);
    }

    makeCrossover();
}

void RoomModel::makeCrossover()
{
    crossover = std::make_unique<OctaveBandCrossover> (RoomTables::numBands);
    crossover->prepare (pathFilterLength, sampleRate);
    crossover->setCrossoverFrequencies ({ RoomTables::crossoverFrequenciesHz.begin(), RoomTables::crossoverFrequenciesHz.end() });
}

// With a per-metre coefficient of 0.001, 100 m gives 0.9 and 1000 m or more gives 0.
float RoomModel::getAirAbsorptionFactor (int band, float distanceMetres) const noexcept
{
    // Air only ever attenuates: past the distance where the factor reaches zero the band stays
    // silent rather than growing again.
    return juce::jmax (0.0f, 1.0f - distanceMetres * airAbsorption[(size_t) band]);
}

void RoomModel::setListenerPosition (float x, float y, float z) noexcept { listenerPosition = { x, y, z }; }
void RoomModel::setSourcePosition (float x, float y, float z) noexcept { sourcePosition = { x, y, z }; }
void RoomModel::setRoomSize (float x, float y, float z) noexcept { roomSize = { x, y, z }; }

void RoomModel::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Delays are distance times this, truncated: at 140 samples per metre a 3.5 m path starts at
    // sample 490.
    samplesPerMetre = newSampleRate / RoomTables::speedOfSoundMetresPerSecond;
}

void RoomModel::setWallAbsorption (int wall, const std::array<float, RoomTables::numBands>& coefficients) noexcept
{
    if (wall >= 0 && wall < RoomTables::numWalls)
        wallAbsorption[(size_t) wall] = coefficients;
}

void RoomModel::configure (const RoomSimulationSettings& settings) noexcept
{
    setListenerPosition (settings.listenerPosition[0], settings.listenerPosition[1], settings.listenerPosition[2]);
    setSourcePosition (settings.sourcePosition[0], settings.sourcePosition[1], settings.sourcePosition[2]);
    setRoomSize (settings.roomSize[0], settings.roomSize[1], settings.roomSize[2]);
    spatialMode = settings.spatialMode;
    reflectionDepth = settings.reflectionDepth;
    setSampleRate (settings.sampleRate);

    for (int wall = 0; wall < RoomTables::numWalls; ++wall)
        setWallAbsorption (wall, RoomTables::materialAbsorption[(size_t) settings.wallMaterials[(size_t) wall]]);
}

//==============================================================================
ReflectionTable RoomModel::buildReflectionTable (int depth)
{
    ReflectionTable table;

    // Depths 0 to 2 keep the base table's entries of order up to the depth.
    if (depth <= 2)
    {
        for (const auto& entry : baseReflectionTable)
            if (entry.order <= depth)
                table.push_back (entry);

        return table;
    }

    // Deeper tables are a full box of indices whose per-axis limits sum to depth: depth 4 gives
    // limits 1, 1, 2, so 3 × 3 × 5 = 45 entries, orders 0 to 4, without e.g. (3, 0, 0).
    const auto h = depth / 3;
    const std::array<int, 3> limits = (depth % 3 == 0) ? std::array<int, 3> { h, h, h }
                                    : (depth % 3 == 1) ? std::array<int, 3> { h, h, h + 1 }
                                                       : std::array<int, 3> { h, h + 1, h + 1 };

    auto indexList = [] (int limit)
    {
        std::vector<int> list;
        for (int n = -limit; n <= limit; ++n)
            list.push_back (n);
        return list;
    };

    std::vector<std::vector<int>> combinations;
    // Enumeration starts from the last list, so c[0] runs over limits[0], c[1] over limits[1] and
    // c[2], the widest, over limits[2].
    enumerateIndexCombinations (combinations, {}, { indexList (limits[2]), indexList (limits[1]), indexList (limits[0]) }, 2);

    table.reserve (combinations.size());

    for (const auto& c : combinations)
        table.push_back ({ std::abs (c[0]) + std::abs (c[1]) + std::abs (c[2]), { c[0], c[1], c[2] } });

    // Stable, so entries of one order keep enumeration order, c[0] varying slowest.
    std::stable_sort (table.begin(), table.end(), [] (const ReflectionEntry& a, const ReflectionEntry& b)
                      { return a.order < b.order; });
    return table;
}

void RoomModel::enumerateIndexCombinations (std::vector<std::vector<int>>& result, std::vector<int> current,
                                            const std::vector<std::vector<int>>& choices, int index)
{
    for (const auto v : choices[(size_t) index])
    {
        current.push_back (v);

        if (index > 0)
            enumerateIndexCombinations (result, current, choices, index - 1);
        else
            result.push_back (current);

        current.pop_back();
    }
}

void RoomModel::buildImageSources (const ReflectionTable& table)
{
    images.clear();
    images.reserve (table.size());

    for (const auto& entry : table)
    {
        ImageSource image;
        image.xIndex = entry.indices[0];
        image.yIndex = entry.indices[1];
        image.zIndex = entry.indices[2];
        image.order = entry.order;

        // + wall hits go to 2·axis and - wall hits to 2·axis + 1, the numbering buildPathFilter
        // uses for wallAbsorption; the counts rely on ImageSource starting them at zero.
        for (size_t axis = 0; axis < 3; ++axis)
            countWallHits (entry.indices[axis], image.wallHits[2 * axis], image.wallHits[2 * axis + 1]);

        images.push_back (image);
    }
}

void RoomModel::computeImageGeometry()
{
    const auto numImages = images.size();
    // assign resets every entry, so a coincident image keeps zero vectors.
    arrivalVectors.assign (numImages, {});
    encodingVectors.assign (numImages, {});
    distances.assign (numImages, 0.0f);
    delays.assign (numImages, 0);

    for (size_t i = 0; i < numImages; ++i)
    {
        const auto& image = images[i];
        const std::array<int, 3> indices { image.xIndex, image.yIndex, image.zIndex };
        std::array<float, 3> r {};

        // Index n puts the source n room lengths along, mirrored on odd n: width 4, source x 1,
        // listener x 0 gives 3 for n = 1 and -5 for n = -1.
        for (size_t axis = 0; axis < 3; ++axis)
            r[axis] = (float) indices[axis] * roomSize[axis]
                      + (float) mirrorSign (indices[axis]) * sourcePosition[axis] - listenerPosition[axis];

        const auto d = std::sqrt (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        distances[i] = d;
        delays[i] = (int) ((double) d * samplesPerMetre);

        // An image on the listener arrives from no particular direction: it is encoded
        // omnidirectionally. Every other path is encoded by its own direction of arrival; a
        // mirror image arrives from where the image is, whatever its parity.
        if (d > coincidentDistanceMetres)
        {
            // The encoding vector is the negated unit vector toward the image; a coincident image
            // keeps zeros, so only its omnidirectional channel is written.
            for (size_t axis = 0; axis < 3; ++axis)
            {
                arrivalVectors[i][axis] = r[axis] / d;
                encodingVectors[i][axis] = -arrivalVectors[i][axis];
            }
        }
    }
}

float RoomModel::distanceGain (float distance) const noexcept
{
    // Beyond half a metre the gain is 1/(2d), meeting 1 at 0.5 m: 2 m gives -12 dB, 0.25.
    if (distance <= 0.5f)
        return 1.0f;

    const auto level = -20.0 * std::log10 (2.0 * (double) distance);

    // Past 500 m the gain is held at 0.001, its value at exactly 500 m.
    if (level < -60.0)
        return 0.001f;

    return (float) std::pow (10.0, level / 20.0);
}

void RoomModel::buildPathFilter (juce::AudioBuffer<float>& filter, int imageIndex)
{
    const auto& image = images[(size_t) imageIndex];
    auto* out = filter.getWritePointer (0);
    juce::FloatVectorOperations::clear (out, pathFilterLength);

    // The direct path skips crossover and wall loss: taps 1, 0, -1 (pathFilterLength must be at
    // least 3), then only distance gain.
    if (image.order == 0)
    {
        out[0] = 1.0f;
        out[2] = -1.0f;
    }
    else
    {
        crossover->reset();
        const auto distance = distances[(size_t) imageIndex];
        // Odd orders invert the pulse: one reflection gives -1, 0, 1.
        const auto pulseSign = (image.order % 2 == 0) ? 1.0f : -1.0f;

        for (int band = 0; band < RoomTables::numBands; ++band)
        {
            auto* pulse = bandPulse.getWritePointer (0);
            juce::FloatVectorOperations::clear (pulse, pathFilterLength);
            pulse[0] = pulseSign;
            pulse[2] = -pulseSign;

            double lossDb = 0.0;

            for (size_t wall = 0; wall < (size_t) RoomTables::numWalls; ++wall)
            {
                // Each hit keeps |1 - absorption| of the amplitude; a silent wall counts -100 dB.
                // Absorption 0.5 is -6.02 dB a hit, so two hits give -12.04 dB, a gain of 0.25.
                const auto reflection = std::abs (1.0 - (double) wallAbsorption[wall][(size_t) band]);
                auto level = reflection > 0.0 ? 20.0 * std::log10 (reflection) : -100.0;

                if (level < -100.0)
                    level = -100.0;

                lossDb += level * image.wallHits[wall];
            }

            crossover->processBand (bandPulse, band);

            // A total loss of -100 dB or less mutes the band; otherwise air absorption for this
            // path's distance scales it further.
            const auto gain = (lossDb > -100.0 ? (float) std::pow (10.0, lossDb / 20.0) : 0.0f)
                              * getAirAbsorptionFactor (band, distance);

            if (gain != 0.0f)
                juce::FloatVectorOperations::addWithMultiply (out, bandPulse.getReadPointer (0), gain, pathFilterLength);
        }
    }

    juce::FloatVectorOperations::multiply (out, distanceGain (distances[(size_t) imageIndex]), pathFilterLength);
}

void RoomModel::addPathToBuffer (juce::AudioBuffer<float>& destination, int imageIndex) const noexcept
{
    const auto& e = encodingVectors[(size_t) imageIndex];
    const auto start = delays[(size_t) imageIndex];
    const auto* filter = pathFilter.getReadPointer (0);

    // Channels take omnidirectional, then y, z and x; a one-channel buffer takes only the first.
    const std::array<float, 4> gains { omnidirectionalGain, directionalGain * e[1], directionalGain * e[2], directionalGain * e[0] };

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
    {
        const auto gain = gains[(size_t) channel];

        if (gain != 0.0f)
            juce::FloatVectorOperations::addWithMultiply (destination.getWritePointer (channel, start), filter, gain, pathFilterLength);
    }
}

juce::AudioBuffer<float> RoomModel::renderEarlyReflections (const std::function<bool()>& shouldStop)
{
    buildImageSources (buildReflectionTable (reflectionDepth));
    computeImageGeometry();

    const auto largestDelay = delays.empty() ? 0 : *std::max_element (delays.begin(), delays.end());
    // Room for the latest path's whole filter; with no images, pathFilterLength + 1 silent
    // samples.
    juce::AudioBuffer<float> early (spatialMode ? 4 : 1, largestDelay + pathFilterLength + 1);
    early.clear();

    // Rebuilt here so the band filters match the rate configure() last set.
    makeCrossover();

    constexpr int imagesBetweenStopChecks = 256;

    for (int i = 0; i < (int) images.size(); ++i)
    {
        // Polled every 256 images, from the first; a stop discards the partial render and returns
        // an empty buffer.
        if (shouldStop != nullptr && i % imagesBetweenStopChecks == 0 && shouldStop())
            return {};

        buildPathFilter (pathFilter, i);
        addPathToBuffer (early, i);
    }

    return early;
}
