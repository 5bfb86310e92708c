/*
 * Tests a player that reads a shared, read-only buffer of material one stereo frame at a time.
 * Each test sets the host rate, starts material at its own rate, opens a block with beginBlock and
 * then pulls frames. The tests show that a start or stop made between blocks only takes hold at
 * the next beginBlock, and that the reported read position is refreshed only there. They also
 * cover when the end is reached, mono material copied to both sides, and gain and balance scaling.
 */
#include "engine/Playback.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A fixed seed gives the same noise on every run. The buffer is const and shared because start
// takes shared ownership of it.
std::shared_ptr<const juce::AudioBuffer<float>> makeMaterial (int channels, int length, juce::int64 seed)
{
    return std::make_shared<const juce::AudioBuffer<float>> (vesk::test::makeNoise (channels, length, seed));
}

struct Frame
{
    float left = 0.0f, right = 0.0f;
};

// Pulls one frame and returns it by value, so the assertions can read both sides.
Frame next (kestra::Playback& player)
{
    Frame f;
    player.getNextSample (f.left, f.right);
    return f;
}
} // namespace

TEST (Playback, aThousandSampleIrEndsAfter999Samples)
{
    kestra::Playback player;
    player.setHostSampleRate (48000.0);
    const auto material = makeMaterial (2, 1000, 4);
    player.start (material, 48000.0);
    player.beginBlock();

    // Host and material rates are equal, so each frame advances exactly one sample and must equal
    // the material unchanged.
    for (int i = 0; i < 999; ++i)
    {
        const auto f = next (player);
        ASSERT_FLOAT_EQ (f.left, material->getSample (0, i)) << i;
        ASSERT_FLOAT_EQ (f.right, material->getSample (1, i)) << i;
        ASSERT_FALSE (player.hasReachedEnd()) << i;
    }

    // The thousandth pull gives silence and reports the end, instead of giving material sample
    // 999.
    const auto last = next (player);
    EXPECT_TRUE (player.hasReachedEnd());
    EXPECT_EQ (last.left, 0.0f);
}

TEST (Playback, monoMaterialPlaysOnBothChannels)
{
    kestra::Playback player;
    player.setHostSampleRate (44100.0);
    const auto material = makeMaterial (1, 64, 8);
    player.start (material, 44100.0);
    player.beginBlock();

    // The loop stops at 63 of 64 frames, because the last pull of the material ends playback as in
    // the test above.
    for (int i = 0; i < 63; ++i)
    {
        const auto f = next (player);
        ASSERT_EQ (f.left, f.right);
        ASSERT_FLOAT_EQ (f.left, material->getSample (0, i));
    }
}

// The expected factors per side for each gain and balance: balance 0.5 leaves both sides at the
// gain, and moving it to 0.25 or 0.75 halves the opposite side.
struct LevelCase
{
    float gain;
    float balance;
    float leftFactor;
    float rightFactor;
};

class PlaybackLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P (PlaybackLevels, gainAndBalanceScaleTheFrame)
{
    const auto& c = GetParam();
    kestra::Playback player;
    player.gain.setTarget (c.gain);
    player.balance.setTarget (c.balance);
    player.setHostSampleRate (48000.0); // snaps both ramps
    const auto material = makeMaterial (2, 32, 12);
    player.start (material, 48000.0);
    player.beginBlock();

    for (int i = 0; i < 8; ++i)
    {
        const auto f = next (player);
        // With gain 0 the expected factor is 0, so the index does not matter. Index 0 is used
        // because the player stands still while silent.
        ASSERT_FLOAT_EQ (f.left, c.leftFactor * material->getSample (0, c.gain > 0.0f ? i : 0));
        ASSERT_FLOAT_EQ (f.right, c.rightFactor * material->getSample (1, c.gain > 0.0f ? i : 0));
    }

    if (c.gain <= 0.0f)
    {
        // Silent and standing still: at gain 1 it starts from the first frame.
        player.gain.setTarget (1.0f);
        // This snaps the gain ramp to 1 at once. For the gain-0 case, balance is 0.5, so 2 * (1 -
        // 0.5) = 1 and the frame must be exactly sample 0: none of the eight silent pulls moved
        // the player.
        player.setHostSampleRate (48000.0);
        EXPECT_FLOAT_EQ (next (player).left, material->getSample (0, 0) * 2.0f * (1.0f - c.balance));
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, PlaybackLevels, ::testing::Values (
    LevelCase { 1.0f, 0.5f, 1.0f, 1.0f },
    LevelCase { 1.0f, 0.25f, 1.0f, 0.5f },
    LevelCase { 1.0f, 0.75f, 0.5f, 1.0f },
    LevelCase { 0.5f, 0.5f, 0.5f, 0.5f },
    LevelCase { 0.0f, 0.5f, 0.0f, 0.0f }));

TEST (Playback, restartWhilePlayingStartsCleanlyAtTheNextBlock)
{
    kestra::Playback player;
    player.setHostSampleRate (48000.0);
    const auto first = makeMaterial (2, 4000, 1);
    const auto second = makeMaterial (2, 4000, 2);
    player.start (first, 48000.0);
    player.beginBlock();

    for (int i = 0; i < 300; ++i)
        next (player);

    // Handed over mid-block: the running block still reads the old material untouched.
    player.start (second, 48000.0);
    // The 301st frame of the running block still comes from the first material, at index 300.
    EXPECT_FLOAT_EQ (next (player).left, first->getSample (0, 300));

    for (int round = 0; round < 3; ++round)
    {
        // Each new block takes up the most recent start, so the second material plays from index 0
        // every round.
        player.beginBlock();

        for (int i = 0; i < 200; ++i)
            ASSERT_FLOAT_EQ (next (player).left, second->getSample (0, i)) << round << " " << i;

        player.start (round % 2 == 0 ? first : second, 48000.0);
        player.start (second, 48000.0); // newest wins; the skipped one is freed by the caller
    }

    // The stop takes hold only when the next block begins; after that the player is idle and
    // outputs zero.
    player.stop();
    player.beginBlock();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (next (player).left, 0.0f);
}

TEST (Playback, theReadPositionIsTheBlockStartsAndZeroOnceStopped)
{
    kestra::Playback player;
    player.setHostSampleRate (48000.0);
    const auto material = makeMaterial (2, 4000, 3);

    // Material at 24000 Hz on a 48000 Hz host plays at half speed.
    player.start (material, 24000.0);
    EXPECT_EQ (player.getReadPosition(), 0.0);
    player.beginBlock();
    EXPECT_EQ (player.getReadPosition(), 0.0);

    // Half the output rate: 256 frames advance 128 samples of the material.
    for (int i = 0; i < 256; ++i)
        next (player);

    EXPECT_EQ (player.getReadPosition(), 0.0) << "read out only as a block begins";
    player.beginBlock();
    EXPECT_DOUBLE_EQ (player.getReadPosition(), 128.0);

    player.stop();
    // Stopping reports position 0 at once, even before the next block applies the stop.
    EXPECT_EQ (player.getReadPosition(), 0.0) << "before the audio thread takes the stop";
    player.beginBlock();
    EXPECT_EQ (player.getReadPosition(), 0.0);
}
