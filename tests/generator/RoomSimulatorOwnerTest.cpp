/*
 * Checks that a freshly built processor owns a room-simulation engine that is idle and already
 * holds the start-up room. The engine has nineteen parameters with set values and limits, a timer
 * that keeps restoring them, and settings that readParameters derives from them.
 */
#include <gtest/gtest.h>

#include "processor/VeskConvolver2AudioProcessor.h"

TEST (RoomSimulatorOwner, processorHandsItsEngineTheStartUpRoom)
{
    VeskConvolver2AudioProcessor processor;
    ASSERT_NE (processor.roomSimulator, nullptr);

    auto& engine = *processor.roomSimulator;
    EXPECT_FALSE (engine.isThreadRunning());
    ASSERT_EQ (engine.params.getNumChildren(), 19);

    auto value = [&engine] (const char* key) { return engine.params.getChildWithName (key).getProperty ("value"); };
    EXPECT_EQ ((double) value ("room_x"), 14.59259965662204);
    EXPECT_EQ ((double) value ("room_z"), 14.48169965942361);
    EXPECT_EQ ((double) value ("source_z"), -2.469350092309469);
    EXPECT_EQ ((int) value ("wall_4_mat"), 7);
    EXPECT_TRUE ((bool) value ("spatial_mode"));
    EXPECT_EQ ((double) engine.params.getChildWithName ("room_x").getProperty ("max_value"), 50.0);

    // The hand-over keeps re-applying for a while; the room must stay as handed over.
    engine.params.getChildWithName ("room_x").setProperty ("value", 3.0, nullptr);
    // Calling timerCallback directly runs one re-application without waiting for the timer, and it
    // must undo the 3.0 written just above.
    engine.timerCallback();
    EXPECT_EQ ((double) value ("room_x"), 14.59259965662204);

    RoomSimulationSettings settings;
    // readParameters turns the parameter tree into simulation settings, including the sample rate,
    // the reflection depth and the listener position, which is compared as a float.
    BackgroundProcess::readParameters (settings, engine.params);
    EXPECT_EQ (settings.sampleRate, 44100.0);
    EXPECT_EQ (settings.reflectionDepth, 10);
    EXPECT_FLOAT_EQ (settings.listenerPosition[0], 3.179699800966773f);
}
