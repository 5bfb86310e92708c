/*
 * Checks the late reverberation stage: Sabine reverberation times per octave band from a room's
 * walls, the feedback delay network whose line gains and matrix follow from those times, and the
 * functions that append a tail to an early response and fold it to normalised stereo. uniformRoom
 * builds the rooms, and renderEarly supplies the early reflections that addLateReverberation
 * lengthens and decodeAndNormalise turns from four channels into two.
 */
#include <gtest/gtest.h>

#include "generator/FeedbackDelayNetwork.h"
#include "generator/LateReverberation.h"
#include "generator/RoomModel.h"

#include <cmath>

namespace
{
// Builds a cube with the same material on all six walls, the listener at the origin and the source
// half a metre along x.
RoomSimulationSettings uniformRoom (float size, int material)
{
    RoomSimulationSettings settings;
    settings.roomSize = { size, size, size };
    settings.wallMaterials.fill (material);
    settings.listenerPosition = { 0.0f, 0.0f, 0.0f };
    settings.sourcePosition = { 0.5f, 0.0f, 0.0f };
    return settings;
}

// Configures a fresh RoomModel and returns only its early reflections, the input that the late
// stage extends.
juce::AudioBuffer<float> renderEarly (const RoomSimulationSettings& settings)
{
    RoomModel model;
    model.configure (settings);

    return model.renderEarlyReflections();
}
} // namespace

TEST (LateReverberation, sabineReverberationTimesPerBand)
{
    struct Case { const char* name; RoomSimulationSettings room; int band; float seconds; };

    // Heavy curtains everywhere except walls 3 and 4, which get materials 9 and 7.
    auto defaultRoom = uniformRoom (10.0f, 8);
    defaultRoom.wallMaterials = { 8, 8, 9, 7, 8, 8 };
    auto mixedRoom = uniformRoom (1.0f, 0);
    mixedRoom.roomSize = { 5.0f, 3.0f, 4.0f };
    mixedRoom.wallMaterials = { 0, 1, 2, 3, 4, 5 };

    std::vector<Case> cases;
    // With one material, the absorbing area is 6 walls × 100 m² × the band's absorption, and T =
    // 0.161 × 1000 m³ / A, which gives the 161 / (600 α) expected here.
    for (int band = 0; band < RoomTables::numBands; ++band)
        cases.push_back ({ "10 m heavy curtains", uniformRoom (10.0f, 8), band, 161.0f / (600.0f * RoomTables::materialAbsorption[8][(size_t) band]) });

    // For the default walls the band-0 absorbing area sums to 151 m², so T = 161 / 151 s; band 7
    // sums to 417 m².
    cases.push_back ({ "10 m default materials", defaultRoom, 0, 161.0f / 151.0f });
    cases.push_back ({ "10 m default materials", defaultRoom, 7, 161.0f / 417.0f });
    // Walls 1, 2 have 3 x 4, walls 3, 4 5 x 4 and walls 5, 6 5 x 3 square metres.
    cases.push_back ({ "5 x 3 x 4 m mixed", mixedRoom, 0, 0.161f * 60.0f / 13.33f });

    for (const auto& c : cases)
        EXPECT_NEAR (roomBandReverbTimes (c.room)[(size_t) c.band], c.seconds, c.seconds * 1.0e-5f) << c.name << ", band " << c.band;

    // 216 m² = 600 m² × 0.36, so T = 161 / 216 ≈ 0.745370 s, the value the next check expects.
    EXPECT_NEAR (roomBandAbsorption (uniformRoom (10.0f, 8))[0], 216.0f, 1.0e-3f);
    EXPECT_NEAR (roomBandReverbTimes (uniformRoom (10.0f, 8))[0], 0.745370f, 1.0e-5f);
}

TEST (LateReverberation, lineGainsDecaySixtyDecibelsPerReverberationTime)
{
    const auto times = roomBandReverbTimes (uniformRoom (10.0f, 8));
    FeedbackDelayNetwork network (times, 44100.0);

    // A drop of 60 dB over T seconds gives 20 log10 g = −60 × d / (fs × T), so g = 10^(−3 d / (fs
    // T)); with d = 529 samples, fs = 44100 and T = 0.74537 s, g ≈ 0.8947879.
    EXPECT_NEAR (network.getLineGain (0, 0), std::pow (10.0, -3.0 * 529.0 / (44100.0 * 0.7453703703703703)), 1.0e-6);
    EXPECT_NEAR (network.getLineGain (0, 0), 0.8947879f, 1.0e-6f);

    // Inverts that relation for every band and line: the decibels per pass, scaled up to T seconds
    // of passes, must come back to −60.
    for (int band = 0; band < RoomTables::numBands; ++band)
        for (int line = 0; line < FeedbackDelayNetwork::numLines; ++line)
            ASSERT_NEAR (20.0 * std::log10 (network.getLineGain (band, line)) * 44100.0 * times[(size_t) band]
                             / FeedbackDelayNetwork::lineDelays[(size_t) line],
                         -60.0, 1.0e-3) << "band " << band << " line " << line;
}

TEST (LateReverberation, feedbackMatrixIsOrthogonalAndSymmetric)
{
    // Each entry is ±0.25 = ±1/√16, so every row has unit length; products and sums of such values
    // are exact in float, which is why the dot products below are compared with ASSERT_EQ.
    const char* firstRowSigns = "+----+++-+++-+++";

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (FeedbackDelayNetwork::feedbackMatrix (0, i), firstRowSigns[i] == '+' ? 0.25f : -0.25f) << "column " << i;

        for (int j = 0; j < 16; ++j)
        {
            // Symmetric and orthogonal together make the matrix its own inverse.
            ASSERT_EQ (FeedbackDelayNetwork::feedbackMatrix (i, j), FeedbackDelayNetwork::feedbackMatrix (j, i));
            auto dot = 0.0f;

            for (int k = 0; k < 16; ++k)
                dot += FeedbackDelayNetwork::feedbackMatrix (i, k) * FeedbackDelayNetwork::feedbackMatrix (j, k);

            ASSERT_EQ (dot, i == j ? 1.0f : 0.0f) << "rows " << i << ", " << j;
        }
    }
}

TEST (LateReverberation, eachLineFirstSoundsAfterItsOwnDelayWithItsGain)
{
    // Delay memory is sized by the longest line, not by the reverberation time: a very long
    // tail needs no more of it.
    EXPECT_EQ (FeedbackDelayNetwork::memoryLength, 7921 + 512);

    std::array<float, RoomTables::numBands> times;
    // A 60 s time at 192 kHz puts every gain close to one, so the first arrival is easy to find;
    // all bands share that time, so band 0's gain is the one each line must show.
    times.fill (60.0f);
    FeedbackDelayNetwork network (times, 192000.0);
    // The sixteen blocks must span past the longest line delay, or the last line's first arrival
    // would fall outside the captured output.
    constexpr int numBlocks = 16;
    juce::AudioBuffer<float> output (FeedbackDelayNetwork::numLines, numBlocks * FeedbackDelayNetwork::blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        // The impulse goes into sample 0 of every line, only in the first block; later blocks run
        // on what the network already holds.
        if (block == 0)
            for (int line = 0; line < FeedbackDelayNetwork::numLines; ++line)
                network.getInputBuffer().setSample (line, 0, 1.0f);

        network.process();

        for (int line = 0; line < FeedbackDelayNetwork::numLines; ++line)
            output.copyFrom (line, block * FeedbackDelayNetwork::blockSize, network.getOutputBuffer(), line, 0, FeedbackDelayNetwork::blockSize);
    }

    for (int line = 0; line < FeedbackDelayNetwork::numLines; ++line)
    {
        const auto delay = FeedbackDelayNetwork::lineDelays[(size_t) line];
        // Every sample before the line's own delay must be exactly silent.
        EXPECT_EQ (output.getMagnitude (line, 0, delay), 0.0f) << "line " << line;
        EXPECT_EQ (output.getSample (line, delay), network.getLineGain (0, line)) << "line " << line;
    }
}

TEST (LateReverberation, tailLengthensTheResponseByTheLongestTimeAndStopsWhenAsked)
{
    auto room = uniformRoom (3.0f, 8);
    room.reflectionDepth = 2;
    const auto times = roomBandReverbTimes (room);
    const auto longest = *std::max_element (times.begin(), times.end());

    auto response = renderEarly (room);
    const auto earlyLength = response.getNumSamples();
    const auto early = response;
    ASSERT_TRUE (addLateReverberation (response, room));

    // The tail adds the longest band time, truncated to whole samples at the room's rate.
    EXPECT_EQ (response.getNumSamples(), earlyLength + (int) std::trunc ((double) longest * room.sampleRate));
    EXPECT_GT (response.getMagnitude (0, earlyLength, response.getNumSamples() - earlyLength), 0.0f);

    for (int n = 0; n < 529; ++n)
        ASSERT_EQ (response.getSample (0, n), early.getSample (0, n)) << "sample " << n;

    auto stopped = renderEarly (room);
    int blocks = 0;
    // The stop callback returns true on its third call; addLateReverberation then gives up,
    // returns false and does not ask again.
    EXPECT_FALSE (addLateReverberation (stopped, room, [&blocks] { return ++blocks == 3; }));
    EXPECT_EQ (blocks, 3);
}

// A source 2 m along ±x must come out louder on that side by more than half of full scale, and a
// source on the other axes must give equal left and right peaks.
TEST (LateReverberation, stereoFollowsTheLeftRightAxisAndPeaksAtOne)
{
    struct Case { const char* name; std::array<float, 3> source; int louder; };  // -1 left, 0 neither, 1 right
    const Case cases[] { { "right", { 2.0f, 0.0f, 0.0f }, 1 }, { "left", { -2.0f, 0.0f, 0.0f }, -1 },
                         { "above", { 0.0f, 2.0f, 0.0f }, 0 }, { "below", { 0.0f, -2.0f, 0.0f }, 0 },
                         { "behind", { 0.0f, 0.0f, 2.0f }, 0 }, { "in front", { 0.0f, 0.0f, -2.0f }, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto room = uniformRoom (10.0f, 8);
        room.reflectionDepth = 0;
        room.sourcePosition = c.source;
        auto response = renderEarly (room);
        ASSERT_EQ (response.getNumChannels(), 4);
        const auto omni = response;

        // After decoding, the larger channel peak is exactly 1.
        ASSERT_TRUE (decodeAndNormalise (response));
        ASSERT_EQ (response.getNumChannels(), 2);

        const auto left = response.getMagnitude (0, 0, response.getNumSamples());
        const auto right = response.getMagnitude (1, 0, response.getNumSamples());
        EXPECT_EQ (juce::jmax (left, right), 1.0f);

        if (c.louder == 0)
            EXPECT_EQ (left, right);
        else
            EXPECT_GT ((c.louder > 0 ? right - left : left - right), 0.5f);

        // Left plus right is the omnidirectional channel, up to the normalisation's scale.
        const auto directSample = 257;  // 2 m at 44.1 kHz
        // The scale is measured at the direct sound, where the omnidirectional channel is not
        // zero, and then has to hold for every sample.
        const auto scale = (response.getSample (0, directSample) + response.getSample (1, directSample)) / omni.getSample (0, directSample);
        ASSERT_GT (scale, 0.0f);

        for (int n = 0; n < response.getNumSamples(); ++n)
            ASSERT_NEAR (response.getSample (0, n) + response.getSample (1, n), scale * omni.getSample (0, n), 1.0e-6f) << "sample " << n;
    }
}

TEST (LateReverberation, normalisedPeakIsExactlyOneAndSilenceIsRefused)
{
    // A fixed seed makes the twenty trials the same on every run.
    juce::Random random (20261213);

    for (int trial = 0; trial < 20; ++trial)
    {
        // Trials alternate between one and two channels; samples span up to ±50.5, so most need
        // scaling down.
        juce::AudioBuffer<float> response (1 + trial % 2, 300);

        for (int channel = 0; channel < response.getNumChannels(); ++channel)
            for (int n = 0; n < response.getNumSamples(); ++n)
                response.setSample (channel, n, (random.nextFloat() - 0.5f) * (1.0f + 100.0f * random.nextFloat()));

        ASSERT_TRUE (decodeAndNormalise (response));
        auto peak = 0.0f;
        for (int channel = 0; channel < response.getNumChannels(); ++channel)
            peak = juce::jmax (peak, response.getMagnitude (channel, 0, response.getNumSamples()));

        EXPECT_EQ (peak, 1.0f) << "trial " << trial;
    }

    juce::AudioBuffer<float> silence (4, 64);
    silence.clear();
    // A silent response has no peak to scale to, so it is refused with false.
    EXPECT_FALSE (decodeAndNormalise (silence));
}
