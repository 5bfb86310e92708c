/*
 * Tests BackgroundProcess, which holds the room settings in a "params" ValueTree of 19 children in
 * a fixed order, each child carrying a "value" and optional range properties. setParameters merges
 * a stored room either at once or through a 150 ms timer that writes the pending values again on
 * later ticks. readParameters turns the tree into RoomSimulationSettings, clamping every value to
 * a range or falling back to a fixed value. A render runs on the engine's own thread and posts its
 * completion, or a failure reason, to the message thread. Stopping the render, or destroying the
 * engine, ends it without any result or callback.
 */
#include <gtest/gtest.h>

#include "generator/BackgroundProcess.h"
#include "generator/LateReverberation.h"
#include "GeneratorTestSupport.h"
#include "support/TestHelpers.h"
#include "support/ThrownFailures.h"

#include <cmath>
#include <limits>

namespace
{
using vesk::test::largeConcreteRoom;
using vesk::test::roomTree;

// The fixed order expected of the tree's children and of the XML elements.
const char* keyOrder[] { "room_x", "room_y", "room_z", "listener_x", "listener_y", "listener_z", "source_x", "source_y",
                         "source_z", "wall_1_mat", "wall_2_mat", "wall_3_mat", "wall_4_mat", "wall_5_mat", "wall_6_mat",
                         "reflection_depth", "sample_rate", "late_reflections", "spatial_mode" };

// Reads the live "value" property of the child with the given key name.
juce::var liveValue (const BackgroundProcess& engine, const char* key)
{
    return engine.params.getChildWithName (key).getProperty ("value");
}

// A small room that renders in a moment.
juce::ValueTree smallRoom (bool spatial)
{
    // Positions are within half of each room size, because later cases show positions are clamped
    // to ±half the room.
    return roomTree ({ { "room_x", 3.0 }, { "room_y", 2.5 }, { "room_z", 4.0 }, { "listener_x", 0.5 }, { "listener_y", 0.0 },
                       { "listener_z", 1.0 }, { "source_x", -0.5 }, { "source_y", 0.2 }, { "source_z", -1.0 },
                       { "reflection_depth", 3 }, { "spatial_mode", spatial }, { "late_reflections", true } });
}

// Returns false if the render thread is still running after 20 s.
bool finishRender (BackgroundProcess& engine)
{
    return engine.waitForThreadToExit (20000);
}

// Peak magnitude over all channels; a finished render is expected to peak at exactly 1.0.
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    auto peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

// The output before any render: one channel of 128 zero samples. A stopped or failed render is
// also expected to leave this buffer.
void expectSilentStartBuffer (const BackgroundProcess& engine)
{
    const auto output = engine.getOutputBuffer();
    EXPECT_EQ (output.getNumChannels(), 1);
    EXPECT_EQ (output.getNumSamples(), 128);
    EXPECT_EQ (peakOf (output), 0.0f);
}
} // namespace

TEST (BackgroundProcess, newEngineHoldsTheDefaultRoomAndASilentBuffer)
{
    BackgroundProcess engine;
    EXPECT_EQ (engine.getThreadName(), "IRSpaceSimThread");
    EXPECT_FALSE (engine.isThreadRunning());
    ASSERT_EQ (engine.params.getType().toString(), "params");
    ASSERT_EQ (engine.params.getNumChildren(), 19);

    // Children must appear in keyOrder's order, not in any order.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (engine.params.getChild (i).getType().toString(), keyOrder[i]);

    // Pins each default and the var type it is stored as: a double for sizes and positions, an int
    // for materials and depth, and a bool for the switch. Some children, such as sample_rate,
    // carry no range properties.
    EXPECT_TRUE (liveValue (engine, "room_x").isDouble());
    EXPECT_EQ ((double) liveValue (engine, "listener_z"), 6.0);
    EXPECT_TRUE (liveValue (engine, "wall_3_mat").isInt());
    EXPECT_EQ ((int) liveValue (engine, "wall_3_mat"), 9);
    EXPECT_EQ ((int) liveValue (engine, "reflection_depth"), 10);
    EXPECT_TRUE (liveValue (engine, "spatial_mode").isBool());
    EXPECT_EQ ((double) engine.params.getChildWithName ("room_x").getProperty ("max_value"), 50.0);
    EXPECT_EQ ((double) engine.params.getChildWithName ("source_y").getProperty ("min_value"), -25.0);
    EXPECT_FALSE (engine.params.getChildWithName ("sample_rate").hasProperty ("min_value"));

    expectSilentStartBuffer (engine);
    // The output sample rate stays 0 until a render has finished.
    EXPECT_EQ (engine.getOutputSampleRate(), 0.0);
}

TEST (BackgroundProcess, defaultsFillOnlyMissingKeys)
{
    auto tree = roomTree ({ { "room_x", 20.0 } });
    // Only the missing keys are added. room_x keeps 20 and stays first, and the missing keys
    // follow in the fixed order up to spatial_mode as child 18.
    BackgroundProcess::createDefaultParameters (tree);

    ASSERT_EQ (tree.getNumChildren(), 19);
    EXPECT_EQ ((double) tree.getChild (0).getProperty ("value"), 20.0);
    EXPECT_EQ (tree.getChild (18).getType().toString(), "spatial_mode");
}

TEST (BackgroundProcess, pendingRoomIsAppliedNowAndNineTimesMore)
{
    BackgroundProcess engine;
    // Unknown keys are dropped. A void value is not written, and the live material reads as the
    // int 8.
    engine.setParameters (roomTree ({ { "room_x", 5.0 }, { "not_a_key", 1 }, { "wall_1_mat", juce::var() } }), false);

    EXPECT_EQ ((double) liveValue (engine, "room_x"), 5.0);
    EXPECT_EQ ((int) liveValue (engine, "wall_1_mat"), 8);
    EXPECT_FALSE (engine.params.getChildWithName ("not_a_key").isValid());
    // Passing false also starts a 150 ms timer that keeps writing the pending room.
    EXPECT_TRUE (engine.isTimerRunning());
    EXPECT_EQ (engine.getTimerInterval(), 150);

    // The room editor writes between two ticks; the next tick writes the pending value back.
    engine.params.getChildWithName ("room_x").setProperty ("value", 7.0, nullptr);
    engine.timerCallback();
    EXPECT_EQ ((double) liveValue (engine, "room_x"), 5.0);

    // Ticks 1 to 8 leave the timer running, and the ninth stops it: nine repeats after the
    // immediate write.
    for (int tick = 2; tick <= 8; ++tick)
        engine.timerCallback();

    EXPECT_TRUE (engine.isTimerRunning());
    engine.timerCallback();
    EXPECT_FALSE (engine.isTimerRunning());

    BackgroundProcess immediate;
    // Passing true writes at once and starts no timer.
    immediate.setParameters (roomTree ({ { "room_y", 4.0 } }), true);
    EXPECT_EQ ((double) liveValue (immediate, "room_y"), 4.0);
    EXPECT_FALSE (immediate.isTimerRunning());
}

TEST (BackgroundProcess, storedRoomWithoutAKeyLeavesItsLiveValue)
{
    BackgroundProcess engine;
    engine.params.getChildWithName ("late_reflections").setProperty ("value", false, nullptr);
    // A key absent from the stored room keeps its live value rather than going back to a default.
    engine.setParameters (roomTree ({ { "room_z", 12.0 } }), true);

    EXPECT_FALSE ((bool) liveValue (engine, "late_reflections"));
    EXPECT_EQ ((double) liveValue (engine, "room_z"), 12.0);
}

TEST (BackgroundProcess, readingLimitsEveryValueToItsRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; juce::ValueTree tree; std::function<void (const RoomSimulationSettings&)> check; };
    const Case cases[] {
        { "listener above a low ceiling", roomTree ({ { "room_y", 4.0 }, { "listener_y", 6.0 } }),
          [] (const RoomSimulationSettings& s) { EXPECT_EQ (s.listenerPosition[1], 2.0f); } },
        { "source behind the back wall", roomTree ({ { "room_x", 10.0 }, { "source_x", -9.0 } }),
          [] (const RoomSimulationSettings& s) { EXPECT_EQ (s.sourcePosition[0], -5.0f); } },
        { "zero sizes and rate", roomTree ({ { "room_x", 0.0 }, { "room_y", -3.0 }, { "room_z", 1.0e9 }, { "sample_rate", 0.0 } }),
          [] (const RoomSimulationSettings& s) {
              // Sizes are clamped to 1..50, and a sample rate of 0 is raised to 22050.
              EXPECT_EQ (s.roomSize, (std::array<float, 3> { 1.0f, 1.0f, 50.0f }));
              EXPECT_EQ (s.sampleRate, 22050.0);
          } },
        { "huge depth and rate", roomTree ({ { "reflection_depth", 1.0e6 }, { "sample_rate", 1.0e12 } }),
          [] (const RoomSimulationSettings& s) {
              // Depth is capped at 50 and the sample rate at 192000.
              EXPECT_EQ (s.reflectionDepth, 50);
              EXPECT_EQ (s.sampleRate, 192000.0);
          } },
        { "materials out of the table", roomTree ({ { "wall_1_mat", 99 }, { "wall_2_mat", -4 }, { "wall_3_mat", "7" } }),
          [] (const RoomSimulationSettings& s) {
              // Materials are clamped to 0..10, and the text "7" is read as the number 7.
              EXPECT_EQ (s.wallMaterials[0], 10);
              EXPECT_EQ (s.wallMaterials[1], 0);
              EXPECT_EQ (s.wallMaterials[2], 7);
          } },
        { "not finite", roomTree ({ { "room_x", nan }, { "listener_x", inf }, { "reflection_depth", -inf }, { "sample_rate", nan },
                                    { "wall_4_mat", nan }, { "source_z", "nonsense" } }),
          [] (const RoomSimulationSettings& s) {
              // Non-finite values and unreadable text are not clamped; each falls back to a fixed
              // value. Even inf for listener_x gives 0, not the room edge.
              EXPECT_EQ (s.roomSize[0], 10.0f);
              EXPECT_EQ (s.listenerPosition[0], 0.0f);
              EXPECT_EQ (s.reflectionDepth, 10);
              EXPECT_EQ (s.sampleRate, 44100.0);
              EXPECT_EQ (s.wallMaterials[3], 7);
              EXPECT_EQ (s.sourcePosition[2], 0.0f);
          } },
        { "switches from text", roomTree ({ { "late_reflections", "0" }, { "spatial_mode", "1" } }),
          [] (const RoomSimulationSettings& s) {
              // The texts "0" and "1" are read as false and true.
              EXPECT_FALSE (s.lateReflections);
              EXPECT_TRUE (s.spatialMode);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BackgroundProcess engine;
        engine.setParameters (c.tree, true);
        RoomSimulationSettings settings;
        // readParameters is static and reads whatever the tree holds, after setParameters has
        // written it at once.
        BackgroundProcess::readParameters (settings, engine.params);
        c.check (settings);
    }
}

TEST (BackgroundProcess, renderPostsItsResultToTheMessageThread)
{
    for (const auto spatial : { true, false })
    {
        SCOPED_TRACE (spatial ? "spatial" : "mono");
        BackgroundProcess engine;
        engine.setParameters (smallRoom (spatial), true);

        int calls = 0;
        bool onMessageThread = false;
        // Records how many completions arrive and on which thread.
        engine.onRenderComplete = [&]
        {
            ++calls;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        };

        engine.startThread();
        ASSERT_TRUE (finishRender (engine));
        // The thread has ended but nothing has been called yet: the completion is posted, and only
        // runs once the message loop is pumped.
        EXPECT_EQ (calls, 0);

        // Pumps for up to 100 × 10 ms, and stops as soon as the callback has run.
        for (int i = 0; i < 100 && calls == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (onMessageThread);

        const auto output = engine.getOutputBuffer();
        // Spatial mode gives two channels and mono gives one; the result is normalised to a peak
        // of exactly 1.
        EXPECT_EQ (output.getNumChannels(), spatial ? 2 : 1);
        EXPECT_EQ (peakOf (output), 1.0f);
        EXPECT_EQ (engine.getOutputSampleRate(), 44100.0);

        RoomSimulationSettings settings;
        BackgroundProcess::readParameters (settings, engine.params);
        const auto times = roomBandReverbTimes (settings);
        // The output must be longer than the longest band reverb time in samples. For example, a
        // longest time of 0.8 s at 44100 Hz gives 35280.
        const auto tail = (int) std::trunc ((double) *std::max_element (times.begin(), times.end()) * 44100.0);
        EXPECT_GT (output.getNumSamples(), tail);
    }
}

TEST (BackgroundProcess, completionIsDroppedWhenTheEngineIsGone)
{
    int calls = 0;

    {
        BackgroundProcess engine;
        engine.setParameters (smallRoom (true), true);
        engine.onRenderComplete = [&calls] { ++calls; };
        engine.startThread();
        ASSERT_TRUE (finishRender (engine));
    }

    // The engine was destroyed before the loop ran, so its posted completion must be dropped, not
    // delivered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);
}

TEST (BackgroundProcess, hostileRoomRendersClamped)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    BackgroundProcess engine;
    // Zero sizes, NaN, a huge depth and materials out of range are all clamped, so the render
    // still succeeds.
    engine.setParameters (roomTree ({ { "room_x", 0.0 }, { "room_y", 0.0 }, { "room_z", nan }, { "sample_rate", 0.0 },
                                      { "reflection_depth", 1.0e6 }, { "wall_1_mat", 99 }, { "wall_6_mat", -99 },
                                      { "listener_x", nan }, { "source_x", nan } }), true);
    engine.startThread();
    ASSERT_TRUE (finishRender (engine));

    const auto output = engine.getOutputBuffer();
    ASSERT_EQ (output.getNumChannels(), 2);
    // The sample rate of 0 was raised to 22050, and the output uses that rate.
    EXPECT_EQ (engine.getOutputSampleRate(), 22050.0);

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int n = 0; n < output.getNumSamples(); ++n)
            ASSERT_TRUE (std::isfinite (output.getSample (channel, n))) << "channel " << channel << " sample " << n;

    EXPECT_EQ (peakOf (output), 1.0f);
}

TEST (BackgroundProcess, stopEndsARenderOnItsOwnAndLeavesNoResult)
{
    BackgroundProcess engine;
    engine.setParameters (largeConcreteRoom(), true);
    bool called = false;
    engine.onRenderComplete = [&called] { called = true; };

    // The same engine is started and stopped three times, at different points of a long render.
    // Each stop must return within the finishWithin bound and leave the silent start buffer.
    for (const auto waitMs : { 0, 20, 200 })
    {
        SCOPED_TRACE (waitMs);
        engine.startThread();
        juce::Thread::sleep (waitMs);
        vesk::test::finishWithin (300.0, "stopping a render", [&] { engine.stopProcessing(); });
        EXPECT_FALSE (engine.isThreadRunning());
        expectSilentStartBuffer (engine);
    }

    engine.startThread();
    juce::Thread::sleep (50);
    engine.stopProcessing();
    EXPECT_FALSE (engine.isThreadRunning());

    // Even after the loop is pumped, no completion arrives for a stopped render.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (called);
}

TEST (BackgroundProcess, destroyingARenderingEngineEndsItsRender)
{
    bool called = false;

    for (const auto waitMs : { 0, 30 })
    {
        auto engine = std::make_unique<BackgroundProcess>();
        engine->setParameters (largeConcreteRoom(), true);
        engine->onRenderComplete = [&called] { called = true; };
        engine->startThread();
        juce::Thread::sleep (waitMs);
        // Destroying the engine mid-render must end the thread, and no completion may arrive
        // later.
        engine.reset();
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (called);
}

TEST (BackgroundProcess, renderReadsTheRoomAsItWasWhenItStarted)
{
    BackgroundProcess engine;
    engine.setParameters (smallRoom (true), true);
    engine.startThread();
    // The switch changes while the thread may or may not have read the room yet, so the first
    // result may have either channel count.
    engine.params.getChildWithName ("spatial_mode").setProperty ("value", false, nullptr);
    ASSERT_TRUE (finishRender (engine));

    const auto channels = engine.getOutputBuffer().getNumChannels();
    EXPECT_TRUE (channels == 1 || channels == 2);

    // The second render starts after the edit, so it must read mono.
    engine.startThread();
    ASSERT_TRUE (finishRender (engine));
    EXPECT_EQ (engine.getOutputBuffer().getNumChannels(), 1);
}

// What a preset or a host's state stores is the room as the last edit left it: every edit the
// page makes, and a stored room taken over, shows in the XML at once, in the tree's own order.
TEST (BackgroundProcess, theStoredRoomFollowsEveryEditAtOnce)
{
    BackgroundProcess engine;

    // Returns -1 when the XML or the key is missing, so a missing key fails the comparison.
    const auto storedValue = [&engine] (const char* key)
    {
        const auto xml = engine.createParametersXml();
        const auto* child = xml != nullptr ? xml->getChildByName (key) : nullptr;
        return child != nullptr ? child->getDoubleAttribute ("value", -1.0) : -1.0;
    };

    // A direct edit of the live tree shows in the XML straight away.
    engine.params.getChildWithName ("room_x").setProperty ("value", 21.5, nullptr);
    EXPECT_EQ (storedValue ("room_x"), 21.5);

    // A merged room changes only its own keys, so the earlier room_x edit survives.
    engine.setParameters (roomTree ({ { "listener_y", 1.25 }, { "wall_2_mat", 3 } }), true);
    EXPECT_EQ (storedValue ("listener_y"), 1.25);
    EXPECT_EQ (storedValue ("wall_2_mat"), 3.0);
    EXPECT_EQ (storedValue ("room_x"), 21.5);

    const auto xml = engine.createParametersXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("params"));
    ASSERT_EQ (xml->getNumChildElements(), (int) std::size (keyOrder));

    for (int i = 0; i < xml->getNumChildElements(); ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), keyOrder[i]);
}

// A render whose work throws (memory running out for a large room, an error of the framework or
// of the standard library) tells its client why and leaves no result; the thread ends as after
// any render, and the next render goes through.
TEST (BackgroundProcess, aRenderWhoseWorkThrowsTellsWhy)
{
    BackgroundProcess engine;
    engine.setParameters (smallRoom (true), true);

    juce::StringArray reasons;
    auto completions = 0;
    auto toldOnMessageThread = true;
    engine.onRenderComplete = [&completions] { ++completions; };
    engine.onRenderFailed = [&] (const juce::String& reason)
    {
        reasons.add (reason);
        toldOnMessageThread = toldOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    };

    // One render, and what it told delivered.
    const auto render = [&]
    {
        // Counts both kinds of notice, so the loop can wait for exactly one more, whichever kind
        // it is.
        const auto toldBefore = reasons.size() + completions;
        engine.startThread();
        ASSERT_TRUE (finishRender (engine));

        // Pumps for up to 30 s until that notice arrives.
        for (int i = 0; i < 3000 && reasons.size() + completions == toldBefore; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_EQ (reasons.size() + completions, toldBefore + 1);
    };

    render();
    ASSERT_EQ (completions, 1);
    const auto cases = vesk::test::thrownFailures();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // onRenderStarting is given each case's fail callable, and the reason told must equal the
        // case's reason.
        engine.onRenderStarting = c.fail;
        render();
        EXPECT_EQ (reasons[reasons.size() - 1], c.reason);
        // A failed render also resets the output to the silent start buffer, even after an earlier
        // render succeeded.
        expectSilentStartBuffer (engine);
    }

    EXPECT_TRUE (toldOnMessageThread);
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (reasons.size(), (int) cases.size());

    engine.onRenderStarting = nullptr;
    // With the hook cleared, the next render must succeed and peak at 1.
    render();
    EXPECT_EQ (completions, 2);
    EXPECT_EQ (peakOf (engine.getOutputBuffer()), 1.0f);
}
