#include "plugin/clap/ClapEventQueue.h"
#include "plugin/clap/ClapProcessCall.h"
#include "plugin/clap/ClapPluginInstance.h"
#include "plugin/clap/FakeClapHost.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <gtest/gtest.h>

namespace vesk::test
{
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

    // The housekeeping timer measures the tail from the loaded IRs (none here) and would put it
    // back to 0 whenever it fires during the test.
    processor->stopTimer (3);

    // The processor announces the change through the message loop, which the host's timer runs.
    processor->setTailLengthSeconds (2.0);
    host.fireTimers (*plugin);

    const auto* tail = static_cast<const clap_plugin_tail_t*> (plugin->get_extension (plugin, CLAP_EXT_TAIL));
    EXPECT_EQ (tail->get (plugin), 96000u);

    std::vector<float> left (64), right (64);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    ClapEventQueue in, out;
    auto process = makeProcessCall (64, &buffer, &buffer, in.input(), out.output());
    host.callProcess (*plugin, process);

    EXPECT_EQ (host.tailChanges, 1);
    EXPECT_EQ (host.tailChangesOffAudioThread, 0);
    EXPECT_EQ (host.restartRequests, 0);

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace vesk::test
