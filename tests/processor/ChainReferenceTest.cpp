#include "support/ChainReference.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chainReferenceTests
{
namespace
{
using namespace vesk::test::chain;

/** Largest difference from the reference relative to the reference's peak, in decibels. */
double errorDecibels (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    double peak = 0.0, error = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (reference.getSample (ch, i)));
            error = std::max (error, (double) std::abs (output.getSample (ch, i) - reference.getSample (ch, i)));
        }

    return 20.0 * std::log10 (std::max (error, 1.0e-30) / std::max (peak, 1.0e-30));
}
} // namespace

// The stored renderings come from the build before the chain was made cheaper; the chain must
// still sound the same: within -120 dB of the signal's peak (-100 dB where EQ bands amplify the
// last-bit rounding of another build), and within -70 dB where an LFO moves filter coefficients,
// which may be updated every few samples instead of every sample.
TEST (ChainReference, everyModeAndSettingSoundsAsTheStoredRendering)
{
    const vesk::test::ScopedTempFolder folder;
    const auto fixtures = juce::File (VESK_TEST_SOURCE_DIR).getChildFile ("processor/fixtures/chain");

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto reference = readFixture (fixtureFile (fixtures, c));
        ASSERT_EQ (reference.getNumSamples(), numFrames) << "no stored rendering";

        const auto output = render (c, folder.get());
        ASSERT_EQ (output.getNumSamples(), numFrames) << "the IRs did not load";

        EXPECT_LT (errorDecibels (output, reference), c.toleranceDb);
    }
}
} // namespace chainReferenceTests
