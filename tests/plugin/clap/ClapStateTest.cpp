/*
 * Exercises the client's CLAP state extension over the test processor: saving and loading through
 * streams that move a few bytes per call, streams that fail or stall, calls from a thread other
 * than the main one, and bytes that are no state of the plug-in. ChunkedStream plays the host's
 * stream, and stateBytes gives the processor's own serialisation to compare against. Loads are
 * judged by the values the params extension reports and by the rescans the fake host records.
 */
#include "plugin/clap/ChunkedStream.h"
#include "plugin/clap/ClapClientFixture.h"

#include <cstring>
#include <thread>

namespace vesk::test
{
namespace
{
    using ClapState = ClapClientFixture;

    // Copies getStateInformation's output into a vector so states compare byte for byte.
    std::vector<char> stateBytes (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock data;
        processor.getStateInformation (data);
        return { static_cast<const char*> (data.getData()), static_cast<const char*> (data.getData()) + data.getSize() };
    }
} // namespace

TEST_F (ClapState, saveWritesTheProcessorsBytesThroughShortWrites)
{
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    processor().gain().setValueNotifyingHost (0.3f);

    // The state is 34 bytes here, the 18-byte name with its terminator plus four floats, so chunks
    // of 1 and 3 split it into 34 and 12 pieces while 1000 takes it whole.
    for (const size_t maxChunk : { (size_t) 1, (size_t) 3, (size_t) 1000 })
    {
        SCOPED_TRACE (maxChunk);
        ChunkedStream stream (maxChunk, 99);
        ASSERT_TRUE (state.save (plugin, stream.output()));
        EXPECT_EQ (stream.bytes, stateBytes (processor()));
    }
}

TEST_F (ClapState, loadThroughShortReadsRestoresEveryParameterAndAsksForARescan)
{
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    // A second instance with other values saves; this one loads its state.
    struct Other : ClapClientFixture { void TestBody() override {} } other;
    auto* source = &other;
    // Each of the four parameters is moved off its default, so a load that skipped any one would
    // leave a mismatch.
    source->processor().gain().setValueNotifyingHost (0.8f);
    source->processor().mode().setValueNotifyingHost (0.0f);
    source->processor().enabled().setValueNotifyingHost (0.0f);
    source->processor().internal().setValueNotifyingHost (0.1f);

    ChunkedStream stream (5, 1234);
    ASSERT_TRUE (source->extension<clap_plugin_state_t> (CLAP_EXT_STATE).save (source->plugin, stream.output()));
    ASSERT_TRUE (state.load (plugin, stream.input()));

    // Compares by CLAP ID through both instances' params extensions, which also covers the
    // non-automatable internal parameter.
    for (uint32_t i = 0; i < params.count (plugin); ++i)
    {
        clap_param_info_t info {};
        params.get_info (plugin, i, &info);
        double loaded = -1.0, saved = -2.0;
        ASSERT_TRUE (params.get_value (plugin, info.id, &loaded));
        ASSERT_TRUE (source->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_value (source->plugin, info.id, &saved));
        EXPECT_EQ (loaded, saved) << info.name;
    }

    // One values rescan: a load that changed values asks the host once.
    EXPECT_EQ (host.rescans, (std::vector<uint32_t> { CLAP_PARAM_RESCAN_VALUES }));

    // A load is not automation: nothing goes out as parameter events.
    ClapEventQueue in, out;
    params.flush (plugin, in.input(), out.output());
    EXPECT_EQ (out.size(), 0u);

    // Loading the same state again changes nothing, so the host is not asked to rescan.
    stream.readPosition = 0;
    ASSERT_TRUE (state.load (plugin, stream.input()));
    EXPECT_EQ (host.rescans.size(), 1u);
}

TEST_F (ClapState, brokenStreamsFail)
{
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    // Whether the stream reports an error or stalls, the save must give up in fewer than three
    // calls rather than loop.
    for (const auto failure : { ChunkedStream::Failure::error, ChunkedStream::Failure::stalls })
    {
        ChunkedStream stream (16, 1, failure);
        EXPECT_FALSE (state.save (plugin, stream.output()));
        EXPECT_LT (stream.calls, 3);
    }

    ChunkedStream failing (16, 1, ChunkedStream::Failure::error);
    EXPECT_FALSE (state.load (plugin, failing.input()));
    // A failed load changes nothing, so it asks for no rescan.
    EXPECT_TRUE (host.rescans.empty());
}

TEST_F (ClapState, mainThreadFunctionsRefuseOtherThreads)
{
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ChunkedStream stream (16, 1);
    bool saved = true, activated = true;

    // Save and activate are main-thread functions; from another thread both must return false and
    // log a misbehaving-host message.
    std::thread other ([&]
    {
        saved = state.save (plugin, stream.output());
        activated = plugin->activate (plugin, 48000.0, 1, 64);
    });
    other.join();

    EXPECT_FALSE (saved);
    EXPECT_FALSE (activated);
    ASSERT_FALSE (host.messages.empty());
    EXPECT_EQ (host.messages.front().first, CLAP_LOG_HOST_MISBEHAVING);
    // The same save succeeds back on the main thread, so only the thread caused the refusal.
    EXPECT_TRUE (state.save (plugin, stream.output()));
}
} // namespace vesk::test

namespace vesk::test
{
// Whatever is no state of the plug-in is refused, and the plug-in keeps the state it had.
TEST_F (ClapState, loadRefusesWhatIsNoStateOfThePlugInAndKeepsItsState)
{
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    processor().gain().setValueNotifyingHost (0.3f);
    processor().mode().setValueNotifyingHost (1.0f);
    const auto before = stateBytes (processor());

    juce::Random random (77);
    std::vector<char> noise (300);

    for (auto& byte : noise)
        byte = (char) random.nextInt (256);

    // Keeps the name, its terminator and one float, 22 bytes in all, too few for four floats.
    auto headerOnly = before;
    headerOnly.resize (std::strlen ("ClapTestProcessor") + 1 + sizeof (float));
    auto otherName = before;
    // Changes the name's first byte so the header no longer matches.
    otherName[0] = 'X';

    struct Case { const char* name; std::vector<char> bytes; ChunkedStream::Failure failure; };
    const Case cases[] { { "empty stream", {}, ChunkedStream::Failure::none },
                         { "random bytes", noise, ChunkedStream::Failure::none },
                         { "another plug-in's state", otherName, ChunkedStream::Failure::none },
                         { "truncated state", headerOnly, ChunkedStream::Failure::none },
                         { "read error", before, ChunkedStream::Failure::error } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChunkedStream stream (16, 3, c.failure);
        stream.bytes = c.bytes;
        EXPECT_FALSE (state.load (plugin, stream.input()));
        // Each refused load must leave the state byte-identical, so nothing may be half applied.
        EXPECT_EQ (stateBytes (processor()), before);
    }

    EXPECT_TRUE (host.rescans.empty());
}
} // namespace vesk::test
