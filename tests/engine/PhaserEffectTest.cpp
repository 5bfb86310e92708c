#include "engine/PhaserEffect.h"

#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phaserEffectTests
{
// Held at its centre (depth 0, no feedback) and mixed half and half, the phaser cancels the tone
// at its centre frequency, where its six all-passes turn the phase by 540 degrees: the notch sits
// at the middle of the 20 Hz - 20 kHz scale, 632 Hz, at every host rate, so the same settings
// sound the same whatever the rate. A scale that shrank with a low rate moved it down.
TEST (PhaserEffect, theSameSettingsPutTheNotchAtTheSameFrequencyAtEveryRate)
{
    const auto centreHz = std::sqrt ((double) PhaserEffect::scaleBottomHz * (double) PhaserEffect::scaleTopHz);

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const auto length = (int) rate; // one second
        PhaserEffect phaser;
        phaser.prepare (rate, length);
        phaser.setRate (1.0f);
        phaser.setDepth (0.0f);
        phaser.setFeedback (0.0f);
        phaser.setMix (0.5f);
        phaser.reset();

        auto tone = vesk::test::makeTone (centreHz, rate, length, 2);
        phaser.process (tone.getWritePointer (0), tone.getWritePointer (1), length);

        EXPECT_LT (vesk::test::decibels (vesk::test::toneAmplitude (tone, 0, centreHz, rate)), -60.0);
    }
}
} // namespace phaserEffectTests
