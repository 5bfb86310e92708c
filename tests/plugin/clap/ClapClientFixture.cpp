/*
 * Builds one CLAP plug-in instance over a processor made by a factory and initialises it against a
 * FakeClapHost. Tests get host-side helpers to reach extensions, choose an audio port layout,
 * start processing and run blocks. The instance is created with new, and the fixture keeps only
 * its clap_plugin_t, ending it through plugin->destroy in the destructor. Tests call activate
 * before processBlock, which wraps plain float vectors as CLAP audio buffers and sends the process
 * call through the host.
 */
#include "plugin/clap/ClapClientFixture.h"
#include "plugin/clap/ClapProcessCall.h"

namespace vesk::test
{
namespace
{
    // Null-terminated, as CLAP requires for a features list, and at namespace scope so the pointer
    // stored in each descriptor stays valid.
    const char* const testFeatures[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

    // Fields not set here stay zero. id and name are stored as pointers, so the strings passed in
    // must outlive the descriptor.
    clap_plugin_descriptor_t makeDescriptor (const char* id, const char* name)
    {
        clap_plugin_descriptor_t d {};
        d.clap_version = veskClapVersion;
        d.id = id;
        d.name = name;
        d.features = const_cast<const char**> (testFeatures);
        return d;
    }
} // namespace

ClapClientFixture::ClapClientFixture()
    : ClapClientFixture ([] { return std::make_unique<ClapTestProcessor>(); }, "test.clap-client", "ClapTestProcessor")
{
}

ClapClientFixture::ClapClientFixture (clap::ClapPluginInstance::ProcessorFactory factory, const char* id, const char* name)
    : descriptor (makeDescriptor (id, name))
{
    // host is declared before descriptor and plugin in the class, so it is already constructed
    // when its reference is passed here.
    auto* instance = new clap::ClapPluginInstance (descriptor, *host.get(), std::move (factory));
    plugin = instance->getClapPlugin();
    // A failed init is recorded without stopping construction, so the destructor still calls
    // destroy.
    EXPECT_TRUE (plugin->init (plugin));
}

ClapClientFixture::~ClapClientFixture()
{
    plugin->destroy (plugin);
}

juce::AudioProcessor* ClapClientFixture::instanceProcessor() const
{
    // The cast relies on plugin_data holding the ClapPluginInstance made in the constructor.
    return static_cast<clap::ClapPluginInstance*> (plugin->plugin_data)->getProcessor();
}

ClapTestProcessor& ClapClientFixture::processor() const
{
    // This is valid only when the factory made a ClapTestProcessor, because dynamic_cast gives
    // null for any other processor.
    return *dynamic_cast<ClapTestProcessor*> (instanceProcessor());
}

clap_id ClapClientFixture::idOf (const juce::RangedAudioParameter& parameter) const
{
    return clap::ClapParameterTable::idForParameterId (parameter.getParameterID());
}

void ClapClientFixture::activate (int inputs, int outputs, double sampleRate, uint32_t maxFrames)
{
    const auto& configs = extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    auto selected = false;

    // Walks every offered configuration and selects each one whose main channel counts match.
    // selected keeps only the last select's result, so with two matches the later one decides.
    for (uint32_t i = 0; i < configs.count (plugin); ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs.get (plugin, i, &config));

        if ((int) config.main_input_channel_count == inputs && (int) config.main_output_channel_count == outputs)
            selected = configs.select (plugin, config.id);
    }

    ASSERT_TRUE (selected) << inputs << " -> " << outputs;
    // The arguments are sample rate, minimum frames 1 and maximum frames, so maxFrames is the
    // largest block processBlock may then send.
    ASSERT_TRUE (plugin->activate (plugin, sampleRate, 1, maxFrames));
    ASSERT_TRUE (plugin->start_processing (plugin));
}

clap_process_status ClapClientFixture::processBlock (std::vector<std::vector<float>>& inputs,
                                                     std::vector<std::vector<float>>& outputs,
                                                     const ClapEventQueue& in,
                                                     ClapEventQueue& out,
                                                     const clap_event_transport_t* transport)
{
    // Forwards the queue's input list to the overload below, which does the work.
    return processBlock (inputs, outputs, in.input(), out, transport);
}

clap_process_status ClapClientFixture::processBlock (std::vector<std::vector<float>>& inputs,
                                                     std::vector<std::vector<float>>& outputs,
                                                     const clap_input_events_t* in,
                                                     ClapEventQueue& out,
                                                     const clap_event_transport_t* transport)
{
    std::vector<float*> inputPointers, outputPointers;

    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());

    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    // The fields in order are data32, data64, channel count, latency and constant mask, so only
    // 32-bit channel data is given.
    clap_audio_buffer_t inputBuffer { inputPointers.data(), nullptr, (uint32_t) inputs.size(), 0, 0 };
    clap_audio_buffer_t outputBuffer { outputPointers.data(), nullptr, (uint32_t) outputs.size(), 0, 0 };

    // The frame count comes from the first output channel, so every channel is taken to be that
    // long. With no outputs, a zero-frame block is sent.
    const auto numFrames = outputs.empty() ? 0u : (uint32_t) outputs.front().size();
    // With no input channels, a null input buffer is passed rather than a buffer of zero channels.
    auto process = makeProcessCall (numFrames, inputs.empty() ? nullptr : &inputBuffer, &outputBuffer,
                                    in, out.output(), transport);
    return host.callProcess (*plugin, process);
}
} // namespace vesk::test
