#include <gtest/gtest.h>

#include "engine/IrResampler.h"
#include "support/HeldThreads.h"
#include "support/TestHelpers.h"
#include "support/TestProcesses.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* outputVariable = "VESK_TEST_RESAMPLED";

/** A stereo IR converted down, up 48 times and by a pitch step's ratio, the channels of every
    conversion one after the other. */
std::vector<float> conversionsOfAStereoIr()
{
    struct Rates
    {
        double from, to;
    };

    const auto ir = vesk::test::makeNoise (2, 9600, 3);
    std::vector<float> all;

    for (const auto& rates : { Rates { 96000.0, 44100.0 }, Rates { 8000.0, 384000.0 }, Rates { 48000.0, 48000.0 * std::pow (2.0, 7.0 / 12.0) } })
    {
        juce::AudioBuffer<float> out (2, (int) std::ceil (ir.getNumSamples() * rates.to / rates.from));
        EXPECT_TRUE (kestra::resampleChannels (ir, ir.getNumSamples(), out, out.getNumSamples(), 2, rates.from, rates.to));

        for (int channel = 0; channel < 2; ++channel)
            all.insert (all.end(), out.getReadPointer (channel), out.getReadPointer (channel) + out.getNumSamples());
    }

    return all;
}
} // namespace

// The work of a child started with the resampling library's variables set: the conversions, on
// this thread alone, written for the test below to compare. Run only by that test.
TEST (IrResamplerEnvironmentChild, DISABLED_convertsOnTheCallingThreadAlone)
{
    const auto* output = std::getenv (outputVariable);
    ASSERT_NE (output, nullptr);

    const auto before = vesk::test::threadsOfThisProcess();
    const auto converted = conversionsOfAStereoIr();
    auto started = 0;

    for (const auto id : vesk::test::threadsOfThisProcess())
        started += before.count (id) == 0 ? 1 : 0;

    EXPECT_EQ (started, 0) << "threads started by the conversions";
    ASSERT_TRUE (juce::File (output).replaceWithData (converted.data(), converted.size() * sizeof (float)));
}

// SOXR_NUM_THREADS=0 in the host's environment makes the library share a multi-channel
// resampler's work among a pool of threads, one per core (or OMP_NUM_THREADS), which then stay
// in the host. A conversion starts none, and its bits don't depend on it.
TEST (IrResampler, theLibrarysThreadsVariableStartsNoThreadAndChangesNoBit)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> environment;
    };

    const Case cases[] { { "the library's own pool", { { "SOXR_NUM_THREADS", "0" } } },
                         { "a pool of 64", { { "SOXR_NUM_THREADS", "0" }, { "OMP_NUM_THREADS", "64" } } } };

    const vesk::test::ScopedTempFolder folder;
    const auto expected = conversionsOfAStereoIr();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto output = folder.get().getChildFile ("converted.raw");
        output.deleteFile();

        auto environment = c.environment;
        environment[outputVariable] = output.getFullPathName();
        const auto codes = vesk::test::runThisProgramInChildren ("IrResamplerEnvironmentChild.*", 1, environment, 120000);
        ASSERT_EQ (codes.size(), 1u);
        EXPECT_EQ (codes[0], 0) << "the child found threads, or could not write";

        juce::MemoryBlock converted;
        ASSERT_TRUE (output.loadFileAsData (converted));
        ASSERT_EQ (converted.getSize(), expected.size() * sizeof (float));
        EXPECT_EQ (std::memcmp (converted.getData(), expected.data(), converted.getSize()), 0) << "the bits differ";
    }
}
