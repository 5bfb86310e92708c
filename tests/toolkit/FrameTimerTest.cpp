#include "toolkit/FrameTimer.h"
#include "toolkit/HoverTooltips.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// Ticks on a window's frames: where they come from (the frames of the window the component is
// on, a timer of their own while it is on none, a test's clock) as the component comes and goes;
// and the tooltip window that exists only while the pointer is over its area.

namespace
{
/** A window of the desktop with a child, which the timer or the tooltips belong to. */
struct OnAWindow : public ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display";

        window.setSize (300, 200);
        child.setBounds (10, 10, 100, 30);
        window.addAndMakeVisible (child);
    }

    void show()
    {
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    juce::Component window, child;
    int ticks = 0;
};

using FrameTicks = OnAWindow;
using Hovering = OnAWindow;
} // namespace

TEST_F (FrameTicks, rideTheWindowsFramesWhileTheComponentIsOnOneAndATimerOtherwise)
{
    kestra::FrameTimer timer (child, [this] { ++ticks; });
    timer.startTimer (30);
    EXPECT_FALSE (timer.isOnFrames()) << "on no window yet";
    EXPECT_TRUE (vesk::test::pumpUntil ([this] { return ticks >= 2; })) << "its own timer ticks";

    show();
    EXPECT_TRUE (timer.isOnFrames());
    ticks = 0;
    EXPECT_TRUE (vesk::test::pumpUntil ([this] { return ticks >= 3; })) << "the frames tick it";

    window.removeChildComponent (&child);
    EXPECT_FALSE (timer.isOnFrames()) << "off the window";
    ticks = 0;
    EXPECT_TRUE (vesk::test::pumpUntil ([this] { return ticks >= 2; }));

    window.addChildComponent (child);
    EXPECT_TRUE (timer.isOnFrames()) << "back on it";

    timer.stopTimer();
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_FALSE (timer.isOnFrames());
}

TEST_F (FrameTicks, aTestsClockDrivesThemOnAWindowToo)
{
    kestra::ControlTimers::ManualClock clock;
    show();
    kestra::FrameTimer timer (child, [this] { ++ticks; });
    timer.startTimer (55);
    EXPECT_FALSE (timer.isOnFrames());

    clock.advance (54);
    EXPECT_EQ (ticks, 0);
    clock.advance (1);
    EXPECT_EQ (ticks, 1);
    clock.advance (110);
    EXPECT_EQ (ticks, 3);

    // Restarting counts the interval from now.
    clock.advance (40);
    timer.startTimer (55);
    clock.advance (54);
    EXPECT_EQ (ticks, 3);
    clock.advance (1);
    EXPECT_EQ (ticks, 4);

    timer.stopTimer();
    clock.advance (500);
    EXPECT_EQ (ticks, 4);
}

TEST_F (Hovering, theTooltipWindowLivesOnlyWhileThePointerIsOverTheArea)
{
    show();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    kestra::HoverTooltips tips (window, 1000);

    const auto moveTo = [peer] (juce::Point<float> position)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), 1.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    };

    EXPECT_EQ (tips.getWindow(), nullptr) << "nothing runs before the pointer comes";

    moveTo ({ 50.0f, 20.0f });
    ASSERT_NE (tips.getWindow(), nullptr) << "over a child";
    EXPECT_EQ (tips.getWindow()->getParentComponent(), &window) << "tips show inside the area";
    auto* made = tips.getWindow();

    moveTo ({ 200.0f, 150.0f });
    EXPECT_EQ (tips.getWindow(), made) << "from a child to the area itself: the same window";
    moveTo ({ 60.0f, 25.0f });
    EXPECT_EQ (tips.getWindow(), made);

    moveTo ({ -20.0f, -20.0f });
    EXPECT_EQ (tips.getWindow(), nullptr) << "the pointer left";

    moveTo ({ 150.0f, 100.0f });
    EXPECT_NE (tips.getWindow(), nullptr) << "and came back";
}
