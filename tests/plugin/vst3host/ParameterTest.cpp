#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <set>

namespace vesk::vst3host
{
namespace
{
/** Moves every parameter away from its current value to a seeded random one a host could set:
    another step for stepped parameters, anything in 0..1 for the others. */
void setSeededValues (juce::AudioPluginInstance& instance, juce::Random& random)
{
    for (auto* parameter : instance.getParameters())
    {
        auto value = random.nextFloat();
        const auto numSteps = parameter->getNumSteps();

        if (numSteps > 1 && numSteps < 0x7fffffff)
        {
            const auto currentStep = juce::roundToInt (parameter->getValue() * (float) (numSteps - 1));
            const auto step = (currentStep + 1 + random.nextInt (numSteps - 1)) % numSteps;
            value = (float) step / (float) (numSteps - 1);
        }

        parameter->setValueNotifyingHost (value);
    }
}
} // namespace

TEST (Vst3Parameters, everyParameterHasANameATextAndANormalisedValue)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_FALSE (parameters.isEmpty());

    for (auto* parameter : parameters)
    {
        SCOPED_TRACE (parameter->getName (100).toStdString());

        EXPECT_TRUE (parameter->getName (100).trim().isNotEmpty()) << "index " << parameter->getParameterIndex();
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
        EXPECT_GE (parameter->getDefaultValue(), 0.0f);
        EXPECT_LE (parameter->getDefaultValue(), 1.0f);
        EXPECT_TRUE (parameter->getCurrentValueAsText().trim().isNotEmpty());
    }
}

// The top half of the VST3 parameter ID range belongs to the host.
TEST (Vst3Parameters, hostIdsAreUniqueAndInThePluginRange)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    std::set<juce::int64> ids;

    for (auto* parameter : instance->getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);

        const auto idText = hosted->getParameterID();
        SCOPED_TRACE (parameter->getName (100).toStdString() + " " + idText.toStdString());

        ASSERT_TRUE (idText.containsOnly ("0123456789"));
        const auto id = idText.getLargeIntValue();
        EXPECT_LT (id, juce::int64 { 1 } << 31);
        EXPECT_TRUE (ids.insert (id).second) << "duplicate host id";
    }
}

// Hosts store parameters by their IDs: the plug-in's own parameters keep the checked-in IDs and
// names, in order, followed by the framework's bypass.
TEST (Vst3Parameters, matchTheCheckedInList)
{
    struct Expected { const char* name; juce::uint32 id; };
    const Expected expected[] {
       #define VESK_PARAMETER_ID(index, name, stringId, vst3Id, clapId) { name, vst3Id },
       #include "processor/ParameterHostIds.def"
       #undef VESK_PARAMETER_ID
    };

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expected) + 1);
    EXPECT_EQ (parameters.getLast(), instance->getBypassParameter());

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (100), expected[i].name) << "index " << i;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected[i].id)) << expected[i].name;
        EXPECT_TRUE (hosted->getCurrentValueAsText().isNotEmpty()) << expected[i].name;
    }
}

// Hosts bypass a VST3 effect through its bypass parameter.
TEST (Vst3Parameters, offersABypassParameter)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_TRUE (instance->getParameters().contains (bypass));
}

TEST (Vst3State, restoresEveryParameterIntoAFreshInstance)
{
    const auto original = createInstance();
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (48000.0, 512);

    juce::Random random (20261213);
    setSeededValues (*original, random);

    // The blocks may change values by themselves (IR Link); the host's controller follows.
    ASSERT_TRUE (playUntil (*original, [&original] { return hostShowsPluginValues (*original); }));

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    for (auto* parameter : original->getParameters())
        ASSERT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);

    const auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto& expected = original->getParameters();
    const auto& actual = restored->getParameters();
    ASSERT_EQ (actual.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        auto* wanted = dynamic_cast<juce::HostedAudioProcessorParameter*> (expected[i]);
        auto* got = dynamic_cast<juce::HostedAudioProcessorParameter*> (actual[i]);
        ASSERT_NE (wanted, nullptr);
        ASSERT_NE (got, nullptr);
        SCOPED_TRACE (wanted->getName (100).toStdString());
        EXPECT_EQ (got->getParameterID(), wanted->getParameterID());

        // The snapshot selector picks among stored sounds; it is not part of one.
        if (wanted->getName (100) == "Snapshot")
            continue;

        // A choice is stored by its entry's text, so entries that read alike ("none", "-")
        // come back as the first of them: the same setting.
        if (wanted->isDiscrete() && ! wanted->isBoolean())
            EXPECT_EQ (got->getCurrentValueAsText(), wanted->getCurrentValueAsText());
        else
            EXPECT_NEAR (got->getValue(), wanted->getValue(), 1.0e-6f);
    }

    // Saving what was loaded gives the same state back: nothing is lost or added on the way.
    juce::MemoryBlock resaved;
    restored->getStateInformation (resaved);
    EXPECT_EQ (resaved, state);
}
} // namespace vesk::vst3host
