/*
 * Checks KestraButton both as a switch bound to the processor's reverse parameter and as an
 * unbound push button. The tests cover its size from the image and imageScale, which image shows,
 * when clicks reach the writer, what the host records, and how the wheel, keys and a right-click
 * act. A case for a clickable KestraLabel runs with the same fixture.
 */
#include "toolkit/KestraButton.h"
#include "toolkit/KestraLabel.h"

#include "ControlTestFixture.h"

// The image button as a push button and as a switch bound to a bool parameter.

using namespace vesk::test;

namespace
{
class Button : public ControlWindowTest
{
protected:
    // The writer counts the clicks the button reports.
    void addControls() override
    {
        window.addAndMakeVisible (button);
        button.addListener (&writer);
    }

    /** 40 x 40 pictures told apart by colour. */
    const juce::Image normal = picture (juce::Colours::red), down = picture (juce::Colours::blue);
    kestra::KestraButton button;

private:
    // Fills a 40 x 40 image with one colour, so a painted pixel tells which picture was drawn.
    static juce::Image picture (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        image.clear (image.getBounds(), colour);
        return image;
    }
};
} // namespace

TEST_F (Button, switchFollowsItsParameterAboveOneHalf)
{
    button.imageScale = 2;
    button.setupForBoolParameter (processor.reverse, normal, down, 30, 40);
    // imageScale 2 halves the 40 x 40 image to 20 x 20 at the given position.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (30, 40, 20, 20));
    EXPECT_TRUE (button.lockEnabled);
    EXPECT_EQ (button.getTitle(), "Reverse 1");

    // The switch is on only above 0.5: 0.5 itself is off and 0.51 is on.
    for (const auto& [value, on] : { std::pair { 0.0f, false }, { 0.5f, false }, { 0.51f, true }, { 1.0f, true }, { 0.2f, false } })
    {
        SCOPED_TRACE (value);
        processor.reverse->setValue (value);
        button.syncFromParameter();
        EXPECT_EQ (button.getToggleState(), on);
        EXPECT_TRUE (button.getCurrentImage() == (on ? down : normal));
    }

    EXPECT_EQ (writer.clicks, 0); // syncing notifies nobody
}

TEST_F (Button, switchFlipsOnThePressAndWritesOneGesture)
{
    button.setupForBoolParameter (processor.reverse, normal, down, 0, 0);
    host.events.clear();

    // The press itself flips the switch and writes 1.0; the release changes nothing.
    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (processor.reverse->getValue(), 1.0f);
    button.mouseUp (mouseAt (button, { 5, 5 }, {}));
    EXPECT_TRUE (button.getToggleState());

    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.getCurrentImage() == normal); // off shows the normal image, even while pressed
    button.mouseUp (mouseAt (button, { 5, 5 }, {}));

    EXPECT_EQ (writer.clicks, 2);
    // Two presses give two gestures in the host's record.
    EXPECT_EQ (host.shape(), "(v)(v)");
}

TEST_F (Button, pushButtonClicksOnThePressAndHoldsItsDownImage80MsAfterTheRelease)
{
    kestra::ControlTimers::ManualClock clock;
    // With no parameter bound, the button takes the image's own 40 x 40 size.
    button.setupWithImages (normal, down, 10, 10, nullptr);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 10, 40, 40));

    // The click is reported on the press, not on the release.
    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_EQ (writer.clicks, 1);
    EXPECT_TRUE (button.getCurrentImage() == down);

    // However long the press lasted, the down image stays until 80 ms after the release: still
    // down at 79 ms, normal at 80.
    clock.advance (500);
    button.mouseUp (mouseAt (button, { 5, 5 }, {}));
    EXPECT_TRUE (button.getCurrentImage() == down);
    clock.advance (79);
    EXPECT_TRUE (button.getCurrentImage() == down);
    clock.advance (1);
    EXPECT_TRUE (button.getCurrentImage() == normal);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (writer.clicks, 1);

    // Painted, the picture is the one chosen.
    EXPECT_EQ (snapshot (button).getPixelAt (20, 20), juce::Colours::red);
}

TEST_F (Button, rightClickOnAnUnboundPushButtonDoesNothing)
{
    button.setupWithImages (normal, down, 10, 10, nullptr);
    // With no parameter bound, a right-click is neither a click nor a menu.
    button.mouseDown (mouseAt (button, { 5, 5 }, rightButton));
    button.mouseUp (mouseAt (button, { 5, 5 }, {}));

    EXPECT_EQ (writer.clicks, 0);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (openMenus(), 0);
}

TEST_F (Button, wheelSwitchesAndNotifiesOnlyOnAChange)
{
    button.setupForBoolParameter (processor.reverse, normal, down, 0, 0);

    // Positive deltaY turns it on and negative turns it off, while deltaX acts the other way
    // round. A move that changes nothing sends no click, and 0.005 is too small to switch.
    const struct
    {
        float deltaX, deltaY;
        bool on;
        int clicks;
    } steps[] { { 0.0f, 0.2f, true, 1 },  { 0.0f, 0.2f, true, 1 },    { 0.0f, -0.2f, false, 2 }, { -0.2f, 0.0f, true, 3 },
                { 0.2f, 0.0f, false, 4 }, { 0.0f, 0.005f, false, 4 }, { 0.0f, -0.2f, false, 4 } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.deltaX) + ", " + juce::String (s.deltaY));
        button.mouseWheelMove (mouseAt (button, { 5, 5 }, {}), { s.deltaX, s.deltaY, false, false, false });
        EXPECT_EQ (button.getToggleState(), s.on);
        EXPECT_EQ (writer.clicks, s.clicks);
        EXPECT_EQ (processor.reverse->getValue(), s.on ? 1.0f : 0.0f);
    }
}

TEST_F (Button, keysNeverPressIt)
{
    button.setupForBoolParameter (processor.reverse, normal, down, 0, 0);
    button.setWantsKeyboardFocus (true);
    button.grabKeyboardFocus();

    // keyPressed returns false for space and return, so the keys pass on without a click.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey) })
        EXPECT_FALSE (button.keyPressed (key));

    EXPECT_EQ (writer.clicks, 0);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (Button, clickableLabelRunsItsCallbackWithThePress)
{
    KestraLabel label ({}, "IR");
    window.addAndMakeVisible (label);
    label.setBounds (0, 0, 40, 14);

    // With no onClick the cursor stays normal; once onClick is set, the next enter shows the
    // pointing hand.
    label.mouseEnter (mouseAt (label, { 3, 3 }, {}));
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor::NormalCursor);

    juce::Point<float> clickedAt;
    label.onClick = [&clickedAt] (const juce::MouseEvent& e) { clickedAt = e.position; };
    label.mouseEnter (mouseAt (label, { 3, 3 }, {}));
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor::PointingHandCursor);

    label.mouseDown (mouseAt (label, { 7, 4 }, leftButton));
    // onClick runs on the press and gets the press's local position.
    EXPECT_EQ (clickedAt, juce::Point<float> (7, 4));
}
