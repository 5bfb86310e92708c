#include "plugin/clap/ClapEventQueue.h"
#include "plugin/clap/ClapParameterTable.h"
#include "plugin/clap/ClapProcessCall.h"
#include "plugin/clap/ClapPluginInstance.h"
#include "plugin/clap/FakeClapHost.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <gtest/gtest.h>

namespace vesk::test
{
// The product's tail follows its parameters at once: the host reads the new value right after
// an edit, whichever thread made it, and hears of it on the audio thread from the next process
// call, with no timer in between (the host's timers never fire here).
TEST (ClapProduct, aNewTailOfTheProductsProcessorReachesTheHostOnTheAudioThread)
{
    FakeClapHost host;
    const char* const features[] { nullptr };
    clap_plugin_descriptor_t descriptor {};
    descriptor.id = "test";
    descriptor.name = "test";
    descriptor.features = const_cast<const char**> (features);

    auto* instance = new clap::ClapPluginInstance (descriptor, *host.get(), []
    {
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    });
    const auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 256));

    auto* processor = dynamic_cast<VeskConvolver2AudioProcessor*> (instance->getProcessor());
    ASSERT_NE (processor, nullptr);

    const auto* tail = static_cast<const clap_plugin_tail_t*> (plugin->get_extension (plugin, CLAP_EXT_TAIL));
    ASSERT_EQ (tail->get (plugin), 0u); // nothing rings yet

    std::vector<float> left (64), right (64);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    ClapEventQueue none, out;
    const auto process = [&] (ClapEventQueue& in)
    {
        auto call = makeProcessCall (64, &buffer, &buffer, in.input(), out.output());
        host.callProcess (*plugin, call);
    };

    // An edit on the main thread, as the editor makes it: 300 ms of pre-delay.
    juce::RangedAudioParameter* preDelay = nullptr;

    for (auto* parameter : processor->getParameters())
        if (parameter->getName (100) == "Pre-Delay 1")
            preDelay = dynamic_cast<juce::RangedAudioParameter*> (parameter);

    ASSERT_NE (preDelay, nullptr);
    preDelay->setValueNotifyingHost (0.6f);

    const auto withPreDelay = tail->get (plugin);
    EXPECT_GE (withPreDelay, 0.3 * 48000.0);
    EXPECT_LT (withPreDelay, 0.4 * 48000.0);

    process (none);
    EXPECT_EQ (host.tailChanges, 1);
    process (none);
    EXPECT_EQ (host.tailChanges, 1); // nothing new

    // An edit from the host's automation, on the audio thread: the same call tells of it.
    ClapEventQueue automation;
    automation.addParamValue (clap::ClapParameterTable::idForParameterId (preDelay->getParameterID()), 10, 0.0);
    process (automation);
    EXPECT_EQ (host.tailChanges, 2);
    EXPECT_EQ (tail->get (plugin), 0u);

    EXPECT_EQ (host.tailChangesOffAudioThread, 0);
    EXPECT_EQ (host.restartRequests, 0);

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace vesk::test
