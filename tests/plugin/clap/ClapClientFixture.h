#pragma once

#include "plugin/clap/ClapPluginInstance.h"
#include "plugin/clap/ClapEventQueue.h"
#include "plugin/clap/ClapTestProcessor.h"
#include "plugin/clap/FakeClapHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test
{
/** One initialised client instance over a ClapTestProcessor, driven like a host would. */
class ClapClientFixture : public ::testing::Test
{
public:
    ClapClientFixture();
    ~ClapClientFixture() override;

    template <typename Extension>
    const Extension& extension (const char* id) const
    {
        const auto* ext = static_cast<const Extension*> (plugin->get_extension (plugin, id));
        EXPECT_NE (ext, nullptr) << id;
        return *ext;
    }

    /** The instance's processor; null before a successful init. */
    juce::AudioProcessor* instanceProcessor() const;
    ClapTestProcessor& processor() const;
    clap_id idOf (const juce::RangedAudioParameter& parameter) const;

    /** Selects the port configuration with these channel counts and activates. */
    void activate (int inputs, int outputs, double sampleRate = 48000.0, uint32_t maxFrames = 512);

    /** Runs one block over separate input and output channels, returning the status. */
    clap_process_status processBlock (std::vector<std::vector<float>>& inputs,
                                      std::vector<std::vector<float>>& outputs,
                                      const ClapEventQueue& in,
                                      ClapEventQueue& out,
                                      const clap_event_transport_t* transport = nullptr);

    /** The same with input events the test makes itself (null: none). */
    clap_process_status processBlock (std::vector<std::vector<float>>& inputs,
                                      std::vector<std::vector<float>>& outputs,
                                      const clap_input_events_t* in,
                                      ClapEventQueue& out,
                                      const clap_event_transport_t* transport = nullptr);

    FakeClapHost host;
    const clap_plugin_descriptor_t descriptor;
    const clap_plugin_t* plugin = nullptr;

protected:
    /** The same over another processor, named so in the descriptor. */
    ClapClientFixture (clap::ClapPluginInstance::ProcessorFactory factory, const char* id, const char* name);
};
} // namespace vesk::test
