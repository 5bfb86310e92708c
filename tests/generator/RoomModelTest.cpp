/*
 * Checks the image-source model of early reflections: how many mirror images each reflection depth
 * yields, how many times each image's path hits each wall, the direct path's delay and filtered
 * gain, silencing by a fully absorbing wall, the direction encoding of four-channel output, paths
 * that coincide with the listener, and the clamped air absorption factor. Room gathers one case's
 * geometry, and makeModel applies it along with one material on every wall.
 */
#include <gtest/gtest.h>

#include "generator/RoomModel.h"

#include <cmath>

namespace
{
// Defaults: a 10 m cube, listener at the origin, source 1 m along x, depth 0 (direct path only),
// one output channel, material 0 on all walls.
struct Room
{
    std::array<float, 3> size { 10.0f, 10.0f, 10.0f };
    std::array<float, 3> listener { 0.0f, 0.0f, 0.0f };
    std::array<float, 3> source { 1.0f, 0.0f, 0.0f };
    int depth = 0;
    bool spatial = false;
    double sampleRate = 44100.0;
    int material = 0;
};

std::unique_ptr<RoomModel> makeModel (const Room& room)
{
    auto model = std::make_unique<RoomModel>();
    model->setListenerPosition (room.listener[0], room.listener[1], room.listener[2]);
    model->setSourcePosition (room.source[0], room.source[1], room.source[2]);
    model->setRoomSize (room.size[0], room.size[1], room.size[2]);
    model->spatialMode = room.spatial;
    model->reflectionDepth = room.depth;
    model->setSampleRate (room.sampleRate);

    for (int wall = 0; wall < RoomTables::numWalls; ++wall)
        model->setWallAbsorption (wall, RoomTables::materialAbsorption[(size_t) room.material]);

    return model;
}
} // namespace

TEST (RoomModel, imageCountPerDepth)
{
    struct Case { int depth; size_t images; int highestOrder; };
    // Depths 1 and 2 give every index triple with |x|+|y|+|z| up to the depth: 7 = 1 + 6 and 25 =
    // 1 + 6 + 18.
    const Case cases[] { { 0, 1, 0 }, { 1, 7, 1 }, { 2, 25, 2 }, { 3, 27, 3 }, { 4, 45, 4 },
                         { 5, 75, 5 }, { 10, 441, 10 }, { 50, 40425, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("depth " + std::to_string (c.depth));
        const auto table = RoomModel::buildReflectionTable (c.depth);
        ASSERT_EQ (table.size(), c.images);
        // Images come out sorted by ascending order, starting with the direct path.
        EXPECT_EQ (table.front().order, 0);
        EXPECT_EQ (table.back().order, c.highestOrder);

        for (size_t i = 1; i < table.size(); ++i)
            ASSERT_LE (table[i - 1].order, table[i].order);
    }

    // Depth 5 splits as limits (1, 2, 2).
    const auto depth5 = RoomModel::buildReflectionTable (5);
    // Per-axis limits (1, 2, 2) give 3 × 5 × 5 = 75 images, the last of order 1 + 2 + 2 = 5.
    EXPECT_EQ (depth5.back().indices, (std::array<int, 3> { 1, 2, 2 }));
}

TEST (RoomModel, wallHitsPerIndex)
{
    struct Case { int index; int plusHits, minusHits; };
    // Index n > 0 hits the plus wall ⌈n/2⌉ times and the minus wall ⌊n/2⌋ times; a negative index
    // swaps them, so 3 gives 2 and 1 and −3 gives 1 and 2.
    const Case cases[] { { 0, 0, 0 }, { 1, 1, 0 }, { -1, 0, 1 }, { 2, 1, 1 }, { -2, 1, 1 }, { 3, 2, 1 }, { -3, 1, 2 }, { 4, 2, 2 } };

    RoomModel model;

    for (const auto& c : cases)
    {
        // One image with the same index on all three axes and order 3|n|.
        model.buildImageSources ({ { 3 * std::abs (c.index), { c.index, c.index, c.index } } });
        const auto& image = model.getImageSources().front();

        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ (image.wallHits[(size_t) (2 * axis)], c.plusHits) << "index " << c.index << " axis " << axis;
            EXPECT_EQ (image.wallHits[(size_t) (2 * axis + 1)], c.minusHits) << "index " << c.index << " axis " << axis;
        }
    }
}

TEST (RoomModel, directPathDelayAndGain)
{
    struct Case { const char* name; Room room; int delay; float gain; };
    const Case cases[] {
        { "1 m", { { 10, 10, 10 }, { 0, 0, 0 }, { 1, 0, 0 } }, 128, 0.5f },
        { "0.25 m", { { 10, 10, 10 }, { 0, 0, 0 }, { 0, 0.25f, 0 } }, 32, 1.0f },
        { "start-up room", { { 14.59259965662204f, 14.59259965662204f, 14.48169965942361f },
                             { 3.179699800966773f, 3.130999802197039f, 3.266249762797088f },
                             { -2.655200051631255f, -2.545300054407562f, -2.469350092309469f } }, 1280, 0.0502104f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = makeModel (c.room);
        const auto early = model->renderEarlyReflections();

        ASSERT_EQ (early.getNumChannels(), 1);
        // The early buffer runs 65 samples past the direct path's delay.
        ASSERT_EQ (early.getNumSamples(), c.delay + 65);
        EXPECT_EQ (model->getDelays().front(), c.delay);

        for (int n = 0; n < early.getNumSamples(); ++n)
        {
            // The path's response is +gain at the delay and −gain two samples later, zero
            // everywhere else.
            const auto expected = n == c.delay ? c.gain : n == c.delay + 2 ? -c.gain : 0.0f;
            ASSERT_NEAR (early.getSample (0, n), expected, 1.0e-6f) << "sample " << n;
        }
    }
}

TEST (RoomModel, fullyAbsorbingWallSilencesEveryPathThatTouchesIt)
{
    Room room;
    room.depth = 1;
    auto model = makeModel (room);
    // Absorption 1 in all eight bands on wall 0, the plus-x wall in wallHits.
    std::array<float, 8> absorbing {};
    absorbing.fill (1.0f);
    model->setWallAbsorption (0, absorbing);
    model->buildImageSources (RoomModel::buildReflectionTable (1));
    model->computeImageGeometry();

    // Sized to the path filter's fixed length.
    juce::AudioBuffer<float> filter (1, RoomModel::pathFilterLength);
    const auto& images = model->getImageSources();

    for (int i = 0; i < (int) images.size(); ++i)
    {
        model->buildPathFilter (filter, i);
        const auto magnitude = filter.getMagnitude (0, 0, RoomModel::pathFilterLength);

        if (images[(size_t) i].wallHits[0] > 0)
        {
            // One hit on the absorbing wall must silence every sample of the path's filter.
            EXPECT_EQ (magnitude, 0.0f) << "image " << i;
        }
        else
        {
            EXPECT_GT (magnitude, 0.0f) << "image " << i;
        }
    }
}

TEST (RoomModel, spatialEncodingFollowsTheDirectionOfArrival)
{
    Room above;
    above.source = { 0.0f, 2.0f, 0.0f };
    above.spatial = true;
    auto model = makeModel (above);
    const auto early = model->renderEarlyReflections();

    ASSERT_EQ (early.getNumChannels(), 4);
    // A source 2 m above gives an encoding vector pointing down, the negation of its arrival
    // direction.
    EXPECT_EQ (model->getEncodingVectors().front(), (std::array<float, 3> { 0.0f, -1.0f, 0.0f }));
    const auto delay = model->getDelays().front();
    // Channel 1 is √3 times the vector's −1 times channel 0; the x and z channels stay silent.
    EXPECT_NEAR (early.getSample (1, delay), -1.7320508f * early.getSample (0, delay), 1.0e-6f);
    EXPECT_EQ (early.getSample (2, delay), 0.0f);
    EXPECT_EQ (early.getSample (3, delay), 0.0f);

    // Mirror images are encoded by where they are heard from, as the direct path is: a reflection
    // off the +x wall arrives from +x whatever the parity of its index.
    Room reflecting;
    reflecting.listener = { 3.0f, -1.0f, 2.0f };
    reflecting.source = { -2.0f, 1.5f, -4.0f };
    reflecting.depth = 4;
    auto mirrored = makeModel (reflecting);
    mirrored->buildImageSources (RoomModel::buildReflectionTable (reflecting.depth));
    mirrored->computeImageGeometry();

    const auto& images = mirrored->getImageSources();
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t axis = 0; axis < 3; ++axis)
            ASSERT_EQ (mirrored->getEncodingVectors()[i][axis], -mirrored->getArrivalVectors()[i][axis]) << "image " << i;

    for (size_t i = 0; i < images.size(); ++i)
    {
        const auto& image = images[i];
        const auto isFirstPlusXImage = image.xIndex == 1 && image.yIndex == 0 && image.zIndex == 0;
        // The first +x image, one reflection off the +x wall, must arrive from positive x.
        EXPECT_TRUE (! isFirstPlusXImage || mirrored->getArrivalVectors()[i][0] > 0.0f);
    }
}

TEST (RoomModel, pathsOnTheListenerAreEncodedOmnidirectionally)
{
    // The source on the listener, and both on the +x wall so that the first +x image coincides too.
    const std::pair<const char*, Room> cases[] {
        { "same point", { { 10, 10, 10 }, { 1, 2, 3 }, { 1, 2, 3 }, 2, true } },
        { "on a wall", { { 10, 10, 10 }, { 5, 0, 0 }, { 5, 0, 0 }, 2, true } },
    };

    for (const auto& [name, room] : cases)
    {
        SCOPED_TRACE (name);
        auto model = makeModel (room);
        const auto early = model->renderEarlyReflections();

        // With no direction, the encoding vector is all zeros and the delay is zero.
        EXPECT_EQ (model->getEncodingVectors().front(), (std::array<float, 3> {}));
        EXPECT_EQ (model->getDelays().front(), 0);

        for (int channel = 0; channel < early.getNumChannels(); ++channel)
            for (int n = 0; n < early.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (early.getSample (channel, n))) << "channel " << channel << " sample " << n;

        EXPECT_NE (early.getSample (0, 0), 0.0f);
        EXPECT_EQ (early.getSample (1, 0), 0.0f);
        EXPECT_EQ (early.getSample (2, 0), 0.0f);
        EXPECT_EQ (early.getSample (3, 0), 0.0f);
    }
}

TEST (RoomModel, airAbsorptionOnlyAttenuates)
{
    RoomModel model;
    // Absorption per metre at 8 kHz; the factor below falls by this much per metre.
    const auto m8k = model.getAirAbsorption (7);
    EXPECT_NEAR (m8k, 8000.0 * 8000.0 * 3.62e-5 / 144120.02780497074, 1.0e-9);

    struct Case { int band; float distance; float factor; };
    // The factor is 1 − d × m, clamped at zero: exactly 0 at d = 1/m and still 0 beyond it, never
    // negative; at d = 0 it is 1.
    const Case cases[] { { 7, 0.0f, 1.0f }, { 7, 30.0f, 1.0f - 30.0f * m8k }, { 7, 1.0f / m8k, 0.0f },
                         { 7, 100.0f, 0.0f }, { 7, 1000.0f, 0.0f }, { 0, 1000.0f, 1.0f - 1000.0f * model.getAirAbsorption (0) } };

    for (const auto& c : cases)
        EXPECT_NEAR (model.getAirAbsorptionFactor (c.band, c.distance), c.factor, 1.0e-6f) << "band " << c.band << " at " << c.distance << " m";
}
