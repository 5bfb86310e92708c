/*
 * Checks the CLAP params extension that the client builds over its test processor: what each
 * parameter reports, the values it reads back, text conversion both ways, and flush traffic in
 * each direction. Ids are the 32-bit hashes of the parameter ID strings, and every answer is
 * checked against the processor's own parameters. A host flush applies values without sending them
 * back. Gestures made on the plugin side are queued as begin, value and end events. They go out
 * through later flushes in order, even when the host's queue refuses some of them.
 */
#include "plugin/clap/ClapClientFixture.h"

#include <cstring>

namespace vesk::test
{
namespace
{
    using ClapParams = ClapClientFixture;

    // One expected parameter, in the order the plugin lists them; max and default are host values,
    // so the stepped choice spans its indices 0..2 while continuous ones span 0..1.
    struct InfoCase
    {
        const char* parameterId;
        clap_param_info_flags flags;
        double maxValue;
        double defaultValue;
    };
} // namespace

TEST_F (ClapParams, infoCarriesFullHashIdsFlagsAndRanges)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // Gain is continuous, so its host default is the normalised position of its plain default 1.0,
    // not 1.0 itself.
    const auto gainDefault = (double) processor().gain().convertTo0to1 (1.0f);

    const InfoCase cases[] {
        { "gain",     CLAP_PARAM_IS_AUTOMATABLE,                                          1.0, gainDefault },
        { "mode",     CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM, 2.0, 1.0 },
        { "enabled",  CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED,                  1.0, 1.0 },
        { "internal", 0,                                                                  1.0, 0.5 },
    };

    // The count is asserted first so that cases[i] below never reads past the array.
    ASSERT_EQ (params.count (plugin), std::size (cases));

    for (uint32_t i = 0; i < params.count (plugin); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.parameterId);

        clap_param_info_t info {};
        ASSERT_TRUE (params.get_info (plugin, i, &info));
        // The host id is the juce::String hash cast to clap_id, so a negative hash comes out as a
        // large unsigned id with its bits unchanged.
        EXPECT_EQ (info.id, (clap_id) juce::String (c.parameterId).hashCode());
        EXPECT_EQ (info.flags, c.flags);
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, c.maxValue);
        EXPECT_NEAR (info.default_value, c.defaultValue, 1.0e-6);
        EXPECT_STREQ (info.name, processor().getParameters()[(int) i]->getName (100).toRawUTF8());
    }

    clap_param_info_t info {};
    // An index equal to the count is one past the last parameter and must be refused.
    EXPECT_FALSE (params.get_info (plugin, params.count (plugin), &info));
}

TEST_F (ClapParams, idsUseAllThirtyTwoBits)
{
    // Some string IDs hash to negative ints: their host ids must keep the top bit, not drop it.
    auto anyTopBit = false;
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    for (uint32_t i = 0; i < params.count (plugin); ++i)
    {
        clap_param_info_t info {};
        params.get_info (plugin, i, &info);
        anyTopBit = anyTopBit || (info.id & 0x80000000u) != 0;

        double value = 0.0;
        EXPECT_TRUE (params.get_value (plugin, info.id, &value));
        // An id that differs only in its top bit must be unknown, which shows the lookup uses all
        // 32 bits rather than a shortened key.
        EXPECT_FALSE (params.get_value (plugin, info.id ^ 0x80000000u, &value));
    }

    // At least one parameter has to carry the top bit, or the checks above would not test it at
    // all.
    EXPECT_TRUE (anyTopBit);
}

TEST_F (ClapParams, valuesFollowTheProcessor)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    // setValueNotifyingHost takes normalised values: 1.0 on the three-choice mode is its last
    // index, 2, which is what the host reads back below.
    processor().gain().setValueNotifyingHost (0.25f);
    processor().mode().setValueNotifyingHost (1.0f);
    processor().enabled().setValueNotifyingHost (0.0f);

    double value = -1.0;
    ASSERT_TRUE (params.get_value (plugin, idOf (processor().gain()), &value));
    EXPECT_NEAR (value, 0.25, 1.0e-6);
    ASSERT_TRUE (params.get_value (plugin, idOf (processor().mode()), &value));
    EXPECT_EQ (value, 2.0);
    ASSERT_TRUE (params.get_value (plugin, idOf (processor().enabled()), &value));
    EXPECT_EQ (value, 0.0);
    EXPECT_FALSE (params.get_value (plugin, 12345u, &value));
}

TEST_F (ClapParams, textConversionsRoundTrip)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    struct Case { const juce::RangedAudioParameter* parameter; double hostValue; const char* expectedText; };
    // Gain takes a normalised host value, while mode and enabled take their step indices, so
    // mode's 2.0 is its third choice.
    const Case cases[] {
        { &processor().gain(),    processor().gain().convertTo0to1 (5.0f), "5.0 dB" },
        { &processor().gain(),    0.0,                                      "0.0 dB" },
        { &processor().mode(),    0.0,                                      "Soft" },
        { &processor().mode(),    2.0,                                      "Hard" },
        { &processor().enabled(), 0.0,                                      "Off" },
        { &processor().enabled(), 1.0,                                      "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedText);
        const auto id = idOf (*c.parameter);

        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (params.value_to_text (plugin, id, c.hostValue, text, sizeof (text)));
        EXPECT_STREQ (text, c.expectedText);

        double value = -1.0;
        ASSERT_TRUE (params.text_to_value (plugin, id, text, &value));
        // Text carries one decimal, so the round trip is only near the starting value.
        EXPECT_NEAR (value, c.hostValue, 1.0e-4);
    }

    // The label is optional when typing a value.
    double value = -1.0;
    ASSERT_TRUE (params.text_to_value (plugin, idOf (processor().gain()), "5", &value));
    EXPECT_NEAR (value, processor().gain().convertTo0to1 (5.0f), 1.0e-4);

    char tiny[4] {};
    // A 4-byte buffer cuts the text to 3 characters plus the terminator, and the call still counts
    // as a success.
    ASSERT_TRUE (params.value_to_text (plugin, idOf (processor().mode()), 1.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 3u);
    EXPECT_FALSE (params.value_to_text (plugin, 12345u, 0.0, tiny, sizeof (tiny)));
}

TEST_F (ClapParams, flushAppliesHostValuesWithoutEchoingThem)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    // Counts value changes on mode, to show a host flush reaches listeners once and is not echoed
    // back.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
        int calls = 0;
    } listener;
    processor().mode().addListener (&listener);

    ClapEventQueue in, out;
    in.addParamValue (idOf (processor().mode()), 0, 2.0);
    in.addParamValue (idOf (processor().gain()), 0, 7.0);   // beyond the range: clamped
    in.addParamValue (0xdeadbeefu, 0, 0.5);                  // unknown: ignored
    // The three events are applied in order in one flush; the unknown id is skipped without
    // failing the others.
    params.flush (plugin, in.input(), out.output());

    EXPECT_EQ (processor().mode().getIndex(), 2);
    // 7.0 is beyond gain's 0..1 host range, so it lands on the top, normalised 1.0.
    EXPECT_EQ (processor().gainNormalised(), 1.0f);
    EXPECT_EQ (out.size(), 0u);
    EXPECT_EQ (listener.calls, 1);
    // Values that came from the host cause no output events and no request for another flush.
    EXPECT_EQ (host.flushRequests, 0);
    processor().mode().removeListener (&listener);
}

TEST_F (ClapParams, pluginChangesGoOutAsGesturesAndValues)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    auto& mode = processor().mode();

    // A gesture on the plugin side asks the host for a flush and waits for it, instead of writing
    // events directly.
    mode.beginChangeGesture();
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f));
    mode.endChangeGesture();
    EXPECT_GT (host.flushRequests, 0);

    ClapEventQueue in, out;
    params.flush (plugin, in.input(), out.output());

    // The gesture comes out as begin, value and end, and the value is in host units (index 2.0),
    // not normalised.
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out.header (0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (out.get<clap_event_param_gesture_t> (0).param_id, idOf (mode));
    EXPECT_EQ (out.header (1).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.get<clap_event_param_value_t> (1).param_id, idOf (mode));
    EXPECT_EQ (out.get<clap_event_param_value_t> (1).value, 2.0);
    EXPECT_EQ (out.header (2).type, CLAP_EVENT_PARAM_GESTURE_END);

    out.clear();
    // Queued events are sent once; a second flush with nothing new stays empty.
    params.flush (plugin, in.input(), out.output());
    EXPECT_EQ (out.size(), 0u);
}

TEST_F (ClapParams, eventsAHostQueueRefusesAreSentLaterInOrder)
{
    const auto& params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    auto& gain = processor().gain();

    gain.beginChangeGesture();
    gain.setValueNotifyingHost (0.75f);
    gain.endChangeGesture();

    ClapEventQueue in, out;
    std::vector<uint16_t> types;

    // The first flush finds the host's queue full, the later ones take one event each.
    for (const size_t capacity : { size_t { 0 }, size_t { 1 }, size_t { 1 }, size_t { 1 }, size_t { 1 } })
    {
        out.clear();
        // A capacity of 0 makes the queue refuse every push, so the client must keep all three
        // events for later flushes.
        out.capacity = capacity;
        params.flush (plugin, in.input(), out.output());

        for (size_t i = 0; i < out.size(); ++i)
            types.push_back (out.header (i).type);
    }

    const std::vector<uint16_t> expected { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END };
    // Five flushes carry the three events once each in their original order; the last flush has
    // nothing left to send.
    EXPECT_EQ (types, expected);
}
} // namespace vesk::test
