/*
 * Checks how the CLAP client runs its test processor's audio. It covers port configurations,
 * pass-through for each layout, inputs that alias other outputs, and parameter changes split into
 * slices of a minimum length. It also covers transport reaching the play head, tail and latency
 * reports, refused blocks, and the timers and callbacks that carry main-thread work. The fixture's
 * processBlock builds a process call from channel vectors and event queues. The fake host records
 * timers, callback requests, rescans and restart requests. Main-thread work runs only when the
 * test fires the host's timers or calls on_main_thread, so each test controls when listeners and
 * announcements happen.
 */
#include "plugin/clap/ClapClientFixture.h"
#include "plugin/clap/ClapProcessCall.h"

#include <cmath>
#include <random>

namespace vesk::test
{
namespace
{
    using ClapProcess = ClapClientFixture;

    using Channels = std::vector<std::vector<float>>;

    // Every channel has the same length and value; outputs are prefilled with a value the
    // processor does not write, so untouched samples show up in comparisons.
    Channels makeChannels (int count, size_t frames, float value)
    {
        return Channels ((size_t) count, std::vector<float> (frames, value));
    }

    // A fixed seed gives the same uniform noise in [-1, 1) on every run, so failures reproduce.
    Channels makeNoiseChannels (int count, size_t frames, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        auto channels = makeChannels (count, frames, 0.0f);

        for (auto& channel : channels)
            for (auto& s : channel)
                s = sample (random);

        return channels;
    }
} // namespace

// Configurations come in the processor's layout order; only layouts with equal channel counts
// report input port 0 as the in-place pair of the output.
TEST_F (ClapProcess, portConfigurationsAreTheProcessorsLayouts)
{
    struct Case { int inputs, outputs; const char* inputType; const char* outputType; clap_id inPlacePair; };
    const Case cases[] {
        { 1, 1, CLAP_PORT_MONO,   CLAP_PORT_MONO,   0 },
        { 1, 2, CLAP_PORT_MONO,   CLAP_PORT_STEREO, CLAP_INVALID_ID },
        { 2, 2, CLAP_PORT_STEREO, CLAP_PORT_STEREO, 0 },
    };

    const auto& configs = extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto& ports = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_EQ (configs.count (plugin), std::size (cases));   // stereo to mono is refused by the processor

    for (uint32_t i = 0; i < configs.count (plugin); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (i);

        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs.get (plugin, i, &config));
        EXPECT_EQ ((int) config.main_input_channel_count, c.inputs);
        EXPECT_EQ ((int) config.main_output_channel_count, c.outputs);
        EXPECT_TRUE (config.has_main_input && config.has_main_output);
        // Selecting a configuration must change the processor's main bus counts, which are checked
        // once both ports are inspected.
        ASSERT_TRUE (configs.select (plugin, config.id));

        for (const auto isInput : { true, false })
        {
            ASSERT_EQ (ports.count (plugin, isInput), 1u);
            clap_audio_port_info_t info {};
            ASSERT_TRUE (ports.get (plugin, 0, isInput, &info));
            EXPECT_EQ ((int) info.channel_count, isInput ? c.inputs : c.outputs);
            EXPECT_STREQ (info.port_type, isInput ? c.inputType : c.outputType);
            EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
            EXPECT_EQ (info.in_place_pair, c.inPlacePair);
            EXPECT_FALSE (ports.get (plugin, 1, isInput, &info));
        }

        EXPECT_EQ (processor().getMainBusNumInputChannels(), c.inputs);
        EXPECT_EQ (processor().getMainBusNumOutputChannels(), c.outputs);
    }

    // An unknown configuration id is refused, and once the instance is active even a valid id is
    // refused.
    EXPECT_FALSE (configs.select (plugin, 99));
    activate (2, 2);
    EXPECT_FALSE (configs.select (plugin, 0));
}

TEST_F (ClapProcess, everyLayoutPassesItsInputThrough)
{
    struct Case { int inputs, outputs; };
    const Case cases[] { { 1, 1 }, { 1, 2 }, { 2, 2 } };
    processor().output = ClapTestProcessor::Output::passThrough;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " -> " + juce::String (c.outputs));
        // Activating with a new layout each time needs the stop and deactivate at the end of the
        // loop body.
        activate (c.inputs, c.outputs);

        auto inputs = makeNoiseChannels (c.inputs, 300, 17);
        auto outputs = makeChannels (c.outputs, 300, 9.0f);
        ClapEventQueue in, out;
        ASSERT_EQ (processBlock (inputs, outputs, in, out), CLAP_PROCESS_CONTINUE);

        // For mono in and stereo out, each output beyond the inputs copies the last input channel,
        // so both outputs equal input 0.
        for (int channel = 0; channel < c.outputs; ++channel)
            EXPECT_EQ (outputs[(size_t) channel], inputs[(size_t) juce::jmin (channel, c.inputs - 1)]);

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }
}

TEST_F (ClapProcess, inputsThatAliasOtherOutputsAreReadBeforeTheyAreOverwritten)
{
    processor().output = ClapTestProcessor::Output::passThrough;
    activate (2, 2);

    // Each output pointer points at the other channel's input memory, so writing output 0 first
    // would overwrite input 1 before it was read. Finding the two channels swapped shows all
    // inputs were read before any output was written.
    const auto original = makeNoiseChannels (2, 64, 5);
    auto memory = original;
    float* inputs[] { memory[0].data(), memory[1].data() };
    float* outputs[] { memory[1].data(), memory[0].data() };   // crossed

    // The fields are the 32-bit channel pointers, no 64-bit data, two channels, latency 0 and
    // constant mask 0.
    clap_audio_buffer_t inputBuffer { inputs, nullptr, 2, 0, 0 };
    clap_audio_buffer_t outputBuffer { outputs, nullptr, 2, 0, 0 };
    ClapEventQueue in, out;
    auto process = makeProcessCall (64, &inputBuffer, &outputBuffer, in.input(), out.output());
    ASSERT_EQ (host.callProcess (*plugin, process), CLAP_PROCESS_CONTINUE);

    EXPECT_EQ (memory[1], original[0]);
    EXPECT_EQ (memory[0], original[1]);
}

TEST_F (ClapProcess, parameterChangesTakeEffectAtTheirSampleOrWithinTheShortestSlice)
{
    activate (2, 2);
    const auto id = idOf (processor().gain());
    constexpr auto shortest = (size_t) clap::ClapPluginInstance::minimumSliceFrames;
    static_assert (shortest == 16, "the events below sit around a slice of 16 frames");

    // The two changes at 10 come before the shortest slice from 0 has passed: the later one of
    // them takes effect when it has. The others are far enough apart to land on their sample.
    struct Change { uint32_t time; double value; };
    // The event at 0 opens a slice of at least 16 frames. Both events at 10 fall inside it and
    // take effect at 16, with the later one (0.625) winning. 37 and 127 are at least 16 frames
    // from the slice before them, so each starts its own slice. 500 lies beyond the 128-frame
    // block.
    const Change changes[] { { 0, 0.125 }, { 10, 0.5 }, { 10, 0.625 }, { 37, 0.75 }, { 127, 1.0 }, { 500, 0.25 } };

    ClapEventQueue in, out;
    for (const auto& change : changes)
        in.addParamValue (id, change.time, change.value);

    auto inputs = makeChannels (2, 128, 0.0f);
    auto outputs = makeChannels (2, 128, -1.0f);
    ASSERT_EQ (processBlock (inputs, outputs, in, out), CLAP_PROCESS_CONTINUE);

    for (size_t i = 0; i < 128; ++i)
    {
        // The value each frame should carry under the slicing traced above: 0.125 for frames
        // 0..15, then 0.625, 0.75 and 1.0.
        const auto expected = i < shortest ? 0.125f : i < 37 ? 0.625f : i < 127 ? 0.75f : 1.0f;
        // The parameter stores its plain value, so what comes back carries float rounding.
        ASSERT_NEAR (outputs[0][i], expected, 1.0e-6) << "sample " << i;
        ASSERT_NEAR (outputs[1][i], expected, 1.0e-6) << "sample " << i;
    }

    // Slices run 0..16, 16..37, 37..127, and the block's end leaves a single frame: 16, 21, 90 and
    // 1.
    EXPECT_EQ (processor().sliceLengths, (std::vector<int> { 16, 21, 90, 1 }));
    EXPECT_NEAR (processor().gainNormalised(), 0.25f, 1.0e-6);   // an event past the block still applies
    EXPECT_EQ (out.size(), 0u);                        // and is not sent back
}

TEST_F (ClapProcess, randomEventTimesTakeEffectNoEarlierThanTheirSampleAndWithinTheShortestSlice)
{
    // A maximum of 4096 frames lets each random block take any length from 1 to 4096.
    activate (1, 1, 44100.0, 4096);
    const auto id = idOf (processor().gain());
    const auto shortest = (int) clap::ClapPluginInstance::minimumSliceFrames;
    // A fixed seed makes each random block, and so any failure, reproducible.
    std::mt19937 random (20261213);

    for (int block = 0; block < 40; ++block)
    {
        // Every other block is automated densely, so that events crowd within the shortest slice.
        const auto frames = std::uniform_int_distribution<uint32_t> (1, 4096) (random);
        // Even blocks get up to 12 events, odd ones up to 400, so odd blocks crowd many events
        // within the shortest slice.
        const auto numEvents = std::uniform_int_distribution<int> (0, block % 2 == 0 ? 12 : 400) (random);
        std::vector<std::pair<uint32_t, double>> changes;

        for (int e = 0; e < numEvents; ++e)
            changes.emplace_back (std::uniform_int_distribution<uint32_t> (0, frames - 1) (random),
                                  std::uniform_real_distribution<double> (0.0, 1.0) (random));

        // A stable sort keeps events with equal times in the order they were drawn, so the last
        // one added at a time is the one in force, which matches valueAt.
        std::stable_sort (changes.begin(), changes.end(), [] (auto a, auto b) { return a.first < b.first; });

        ClapEventQueue in, out;
        for (const auto& change : changes)
            in.addParamValue (id, change.first, change.second);

        const auto before = processor().gainNormalised();
        processor().sliceLengths.clear();
        auto inputs = makeChannels (1, frames, 0.0f);
        auto outputs = makeChannels (1, frames, -1.0f);
        ASSERT_EQ (processBlock (inputs, outputs, in, out), CLAP_PROCESS_CONTINUE);

        // The value the events have set by frame t (the one before the block for t < 0).
        const auto valueAt = [&] (int t)
        {
            // A frame before the block (t < 0) gets the value from before the block; otherwise the
            // last change at or before t wins.
            auto value = before;

            for (const auto& change : changes)
                if ((int) change.first <= t)
                    value = (float) change.second;

            return value;
        };

        // Each frame carries a value that was in force at most shortest - 1 frames earlier: no
        // event acts before its time, and none later than the shortest slice after it.
        for (int i = 0; i < (int) frames; ++i)
        {
            auto found = false;

            // The sample passes if it equals the value in force at frame i or at any of the 15
            // frames before it.
            for (int delay = 0; delay < shortest && ! found; ++delay)
                found = std::abs (outputs[0][(size_t) i] - valueAt (i - delay)) <= 1.0e-6f;

            ASSERT_TRUE (found) << "block " << block << " sample " << i << ": " << outputs[0][(size_t) i];
        }

        // Events never cut a slice shorter than the shortest; only the block's end may.
        for (size_t s = 0; s + 1 < processor().sliceLengths.size(); ++s)
            ASSERT_GE (processor().sliceLengths[s], shortest) << "block " << block << " slice " << s;
    }
}

TEST_F (ClapProcess, hostChangesReachParameterListenersOnTheMainThreadOnly)
{
    activate (2, 2);

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { threads.push_back (std::this_thread::get_id()); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<std::thread::id> threads;
    } listener;
    processor().gain().addListener (&listener);

    // The block runs on a second thread, standing in for the audio thread, and the listener
    // records the id of the thread that calls it.
    std::thread audio ([&]
    {
        ClapEventQueue in, out;
        in.addParamValue (idOf (processor().gain()), 3, 0.5);
        auto inputs = makeChannels (2, 16, 0.0f);
        auto outputs = makeChannels (2, 16, 0.0f);
        processBlock (inputs, outputs, in, out);
    });
    audio.join();

    // Nothing reaches the listener during the block; the change waits for the main thread's timer
    // and arrives there once.
    EXPECT_TRUE (listener.threads.empty());
    host.fireTimers (*plugin);
    ASSERT_EQ (listener.threads.size(), 1u);
    EXPECT_EQ (listener.threads[0], std::this_thread::get_id());
    processor().gain().removeListener (&listener);
}

TEST_F (ClapProcess, changesMadeByThePluginGoOutOfTheNextProcessCall)
{
    activate (2, 2);
    processor().enabled().beginChangeGesture();
    processor().enabled().setValueNotifyingHost (0.0f);
    processor().enabled().endChangeGesture();

    ClapEventQueue in, out;
    auto inputs = makeChannels (2, 8, 0.0f);
    auto outputs = makeChannels (2, 8, 0.0f);
    processBlock (inputs, outputs, in, out);

    // The plugin's change goes out as begin, value and end events during the process call, and the
    // value at index 1 is 0.0 in host units.
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out.header (1).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.get<clap_event_param_value_t> (1).param_id, idOf (processor().enabled()));
    EXPECT_EQ (out.get<clap_event_param_value_t> (1).value, 0.0);
}

TEST_F (ClapProcess, malformedBlocksAreRefusedAndSilenced)
{
    // The maximum is 256 frames, so the first block below, at 300 frames, breaks it.
    activate (2, 2, 48000.0, 256);
    ClapEventQueue in, out;

    auto inputs = makeChannels (2, 300, 0.5f);
    auto outputs = makeChannels (2, 300, 0.5f);
    EXPECT_EQ (processBlock (inputs, outputs, in, out), CLAP_PROCESS_ERROR);   // more than max frames
    // A refused block still silences its outputs, which were prefilled with 0.5.
    EXPECT_EQ (outputs[0], std::vector<float> (300, 0.0f));

    auto monoInputs = makeChannels (1, 32, 0.5f);
    auto stereoOutputs = makeChannels (2, 32, 0.5f);
    EXPECT_EQ (processBlock (monoInputs, stereoOutputs, in, out), CLAP_PROCESS_ERROR); // not the selected layout
    EXPECT_EQ (stereoOutputs[1], std::vector<float> (32, 0.0f));
}

TEST_F (ClapProcess, transportReachesThePlayHeadAndAdvancesAcrossSlices)
{
    const auto rate = 48000.0;
    activate (2, 2, rate);

    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 140.0;
    // Positions are fixed point: beats and seconds are scaled by their CLAP factors.
    transport.song_pos_beats = (clap_beattime) (8.5 * CLAP_BEATTIME_FACTOR);
    transport.song_pos_seconds = (clap_sectime) (2.0 * CLAP_SECTIME_FACTOR);
    transport.bar_start = (clap_beattime) (6.0 * CLAP_BEATTIME_FACTOR);
    transport.bar_number = 2;
    transport.tsig_num = 3;
    transport.tsig_denom = 4;

    ClapEventQueue in, out;
    in.addParamValue (idOf (processor().gain()), 64, 0.5);
    auto inputs = makeChannels (2, 128, 0.0f);
    auto outputs = makeChannels (2, 128, 0.0f);
    // The gain event at 64 cuts the block into two slices, and each slice receives its own
    // position.
    processBlock (inputs, outputs, in, out, &transport);

    ASSERT_EQ (processor().positions.size(), 2u);
    const auto& first = processor().positions[0];
    ASSERT_TRUE (first.hasValue());
    EXPECT_EQ (*first->getBpm(), 140.0);
    EXPECT_TRUE (first->getIsPlaying());
    EXPECT_EQ (*first->getPpqPosition(), 8.5);
    EXPECT_EQ (*first->getPpqPositionOfLastBarStart(), 6.0);
    EXPECT_EQ (*first->getBarCount(), 2);
    EXPECT_EQ (first->getTimeSignature()->numerator, 3);
    EXPECT_EQ (first->getTimeSignature()->denominator, 4);
    // 2.0 seconds at 48000 Hz gives 96000 samples.
    EXPECT_EQ (*first->getTimeInSamples(), 96000);

    const auto& second = processor().positions[1];
    // The second slice starts 64 frames later: 64 / 48000 s at 140 / 60 beats per second adds
    // about 0.00311 beats, to roughly 8.5031.
    EXPECT_NEAR (*second->getPpqPosition(), 8.5 + 64.0 / rate * 140.0 / 60.0, 1.0e-9);
    EXPECT_EQ (*second->getTimeInSamples(), 96064);

    processor().positions.clear();
    ClapEventQueue none;
    // Without a transport there is one slice, and its position holds no value.
    processBlock (inputs, outputs, none, out, nullptr);
    ASSERT_EQ (processor().positions.size(), 1u);
    EXPECT_FALSE (processor().positions[0].hasValue());
}

TEST_F (ClapProcess, tailIsReportedInSamplesAndItsChangesOnTheAudioThread)
{
    const auto& tail = extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    activate (2, 2, 48000.0);
    EXPECT_EQ (tail.get (plugin), 0u);

    processor().setTail (1.5);
    // 1.5 seconds at 48000 Hz gives 72000 samples. The host hears of the change only from the next
    // process call, not from setTail.
    EXPECT_EQ (tail.get (plugin), 72000u);
    EXPECT_EQ (host.tailChanges, 0);

    ClapEventQueue in, out;
    auto inputs = makeChannels (2, 8, 0.0f);
    auto outputs = makeChannels (2, 8, 0.0f);
    processBlock (inputs, outputs, in, out);
    processBlock (inputs, outputs, in, out);
    // Two blocks after one change give one report, made on the audio thread.
    EXPECT_EQ (host.tailChanges, 1);
    EXPECT_EQ (host.tailChangesOffAudioThread, 0);
    EXPECT_EQ (host.restartRequests, 0);   // the latency did not change

    processor().setTail (std::numeric_limits<double>::infinity());
    // An infinite tail is capped at the largest int32 value.
    EXPECT_EQ (tail.get (plugin), (uint32_t) std::numeric_limits<int32_t>::max());
}

TEST_F (ClapProcess, fixedAnswers)
{
    const auto& latency = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    const auto& render = extension<clap_plugin_render_t> (CLAP_EXT_RENDER);

    EXPECT_EQ (latency.get (plugin), 0u);
    EXPECT_FALSE (render.has_hard_realtime_requirement (plugin));
    EXPECT_TRUE (render.set (plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (processor().isNonRealtime());
    EXPECT_TRUE (render.set (plugin, CLAP_RENDER_REALTIME));
    EXPECT_FALSE (processor().isNonRealtime());
    // 7 is not one of the render modes, so the call refuses it and keeps the last one set.
    EXPECT_FALSE (render.set (plugin, 7));
    EXPECT_EQ (plugin->get_extension (plugin, "clap.unknown"), nullptr);
}

TEST_F (ClapProcess, theHostTimerRunsTheMessageLoop)
{
    // Init registers one timer with a nonzero period, and that timer runs the message loop.
    ASSERT_EQ (host.timers.size(), 1u);
    EXPECT_GT (host.timers[0].second, 0u);

    auto ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    // callAsync work waits until the host fires the timer.
    EXPECT_FALSE (ran);
    host.fireTimers (*plugin);
    EXPECT_TRUE (ran);
}

TEST_F (ClapProcess, anIdleInstanceSlowsItsTimerUntilAudioOrAnEditorComes)
{
    using Instance = clap::ClapPluginInstance;
    // Reads the single timer's period and flags any change in how many timers are registered.
    const auto period = [this]
    {
        EXPECT_EQ (host.timers.size(), 1u);
        return host.timers.empty() ? 0u : host.timers[0].second;
    };
    // The host calls back between its timers, as a host's main loop does.
    auto answerCallbacks = [this, asked = host.callbackRequests.load()] () mutable
    {
        // Counts the callback requests made since the last ask and answers them all with one
        // on_main_thread call, as a host's main loop would.
        const auto count = host.callbackRequests - asked;
        asked = host.callbackRequests;

        if (count > 0)
            plugin->on_main_thread (plugin);

        return count;
    };

    ASSERT_EQ (period(), Instance::messageTimerPeriodMs);
    activate (2, 2);

    // Counting the first tick as one period, these ticks fall just short of quietAfterMs without
    // audio.
    for (uint32_t ms = Instance::messageTimerPeriodMs; ms < Instance::quietAfterMs; ms += Instance::messageTimerPeriodMs)
        host.fireTimers (*plugin);

    EXPECT_EQ (answerCallbacks(), 0) << "slowed down before a quiet second";
    host.fireTimers (*plugin);
    // The tick that reaches the quiet time only asks for a callback; the timer is swapped there,
    // not inside its own call.
    EXPECT_EQ (period(), Instance::messageTimerPeriodMs) << "replaced inside its own call";
    EXPECT_EQ (answerCallbacks(), 1);
    EXPECT_EQ (period(), Instance::quietTimerPeriodMs);

    // Still the message loop's timer.
    auto ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    host.fireTimers (*plugin);
    EXPECT_TRUE (ran);
    EXPECT_EQ (answerCallbacks(), 0);

    // A block of audio brings the full rate back at the next tick, and it stays while blocks come.
    ClapEventQueue in, out;
    auto inputs = makeChannels (2, 16, 0.0f);
    auto outputs = makeChannels (2, 16, 0.0f);
    // One block of audio makes the next tick ask for a callback that restores the full rate.
    processBlock (inputs, outputs, in, out);
    host.fireTimers (*plugin);
    EXPECT_EQ (answerCallbacks(), 1);
    EXPECT_EQ (period(), Instance::messageTimerPeriodMs);

    // With a block before every tick for twice the quiet time, no callback is asked for and the
    // full rate stays.
    for (uint32_t ms = 0; ms < 2 * Instance::quietAfterMs; ms += Instance::messageTimerPeriodMs)
    {
        processBlock (inputs, outputs, in, out);
        host.fireTimers (*plugin);
    }

    EXPECT_EQ (answerCallbacks(), 0);
    EXPECT_EQ (period(), Instance::messageTimerPeriodMs);
}

TEST (ClapInstance, unregistersItsTimerWhenDestroyed)
{
    FakeClapHost host;
    const char* const features[] { nullptr };
    clap_plugin_descriptor_t descriptor {};
    descriptor.id = "test";
    descriptor.name = "test";
    // The features list holds only its null terminator.
    descriptor.features = const_cast<const char**> (features);

    auto* instance = new clap::ClapPluginInstance (descriptor, *host.get(), [] { return std::make_unique<ClapTestProcessor>(); });
    const auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    EXPECT_EQ (host.timers.size(), 1u);
    plugin->destroy (plugin);
    // After destroy, the fake host holds no timer for the instance.
    EXPECT_TRUE (host.timers.empty());
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (ClapProcess, processorAnnouncementsReachTheHostFromTheMainThread)
{
    activate (2, 2);

    // Both announcements are deferred: neither reaches the host until a main-thread tick.
    processor().updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
    processor().setLatencySamples (64);
    EXPECT_TRUE (host.rescans.empty());
    EXPECT_EQ (host.restartRequests, 0);

    host.fireTimers (*plugin);
    EXPECT_EQ (host.rescans, (std::vector<uint32_t> { CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT }));
    // The two parameter flags arrive as a single rescan. The latency change asks for a restart
    // because the instance is active.
    EXPECT_EQ (host.restartRequests, 1);   // a new latency needs a restart while active
}

TEST (ClapInstance, withoutHostTimersMainThreadWorkRunsOnCallbacks)
{
    FakeClapHost host;
    // A host without timers leaves main-thread work to on_main_thread callbacks requested from the
    // audio side.
    host.offerTimers = false;
    const char* const features[] { nullptr };
    clap_plugin_descriptor_t descriptor {};
    descriptor.id = "test";
    descriptor.name = "test";
    descriptor.features = const_cast<const char**> (features);

    auto* instance = new clap::ClapPluginInstance (descriptor, *host.get(), [] { return std::make_unique<ClapTestProcessor>(); });
    const auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    auto& processor = *dynamic_cast<ClapTestProcessor*> (instance->getProcessor());

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
        int calls = 0;
    } listener;
    processor.gain().addListener (&listener);

    // Activated at 48000 Hz for blocks of 1 to 64 frames; the same buffer below serves as both
    // input and output.
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    ClapEventQueue in, out;
    in.addParamValue ((clap_id) processor.gain().getParameterID().hashCode(), 5, 0.5);
    in.addParamValue ((clap_id) processor.gain().getParameterID().hashCode(), 9, 0.6);
    std::vector<float> left (64), right (64);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    auto process = makeProcessCall (64, &buffer, &buffer, in.input(), out.output());
    host.callProcess (*plugin, process);

    // The two gain events in one block lead to a single callback request.
    EXPECT_EQ (host.callbackRequests, 1);   // one request covers any number of changes
    EXPECT_EQ (listener.calls, 0);
    plugin->on_main_thread (plugin);
    // Nothing reaches the listener until the host answers the callback, which then delivers one
    // call for the two events.
    EXPECT_EQ (listener.calls, 1);

    processor.gain().removeListener (&listener);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace vesk::test
