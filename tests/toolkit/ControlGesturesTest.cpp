/*
 * Checks the begin, value and end events a host receives when a knob is dragged, wheeled, typed
 * into, reset or clicked. The Gestures fixture puts a knob in the window with the ParameterWriter
 * as its listener and clears the host's events after setup. Tests compare FakeHost::shape strings
 * such as "(vvvv)", then check event by event that values fall only inside balanced, unnested
 * gestures. Wheel gestures close on a ManualClock, so a test moves time with clock.advance instead
 * of waiting.
 */
#include "toolkit/KestraBubbleEditValueKnob.h"
#include "toolkit/KestraKnob.h"

#include "ControlTestFixture.h"

// What a host sees of the controls: every value written inside one change gesture, one gesture
// for each drag, wheel burst, typed value, reset and click.

using namespace vesk::test;

namespace
{
class Gestures : public ControlWindowTest
{
protected:
    void addControls() override
    {
        window.addAndMakeVisible (knob);
        knob.bubbleParent = &window;
        knob.setupForParameter (processor.gain, numberedStrip (129, 20), 129, 100, 100);
        knob.addListener (&writer);
        // Setup may already notify the host, so the log is cleared and each test sees only its own
        // events.
        host.events.clear();
    }

    /** Every event is about the gain, and every value lies inside a gesture. */
    void expectAllWritesInsideGestures() const
    {
        // open tracks whether a gesture is in progress: a begin while open is a nested gesture, an
        // end while closed is unmatched, and a value while closed lies outside any gesture.
        auto open = false;

        for (const auto& e : host.events)
        {
            EXPECT_EQ (e.index, processor.gain->getParameterIndex());

            if (e.kind == FakeHost::Event::begin)
            {
                EXPECT_FALSE (open) << "nested gesture";
                open = true;
            }
            else if (e.kind == FakeHost::Event::end)
            {
                EXPECT_TRUE (open) << "end without start";
                open = false;
            }
            else
            {
                EXPECT_TRUE (open) << "value outside a gesture";
            }
        }

        EXPECT_FALSE (open) << "gesture left open";
    }

    juce::MouseEvent wheelEvent (int millisecondsFromNow)
    {
        // The time stamp is start plus the offset, so wheel steps carry times that match the clock
        // advances in the tests.
        return mouseAt (knob, { 10, 10 }, {}, 1, start + juce::RelativeTime::milliseconds (millisecondsFromNow));
    }

    // The knob's wheel timing reads this clock instead of real time, as the tests show by
    // advancing it.
    kestra::ControlTimers::ManualClock clock;
    const juce::Time start = juce::Time::getCurrentTime();
    kestra::KestraKnob knob;
};
} // namespace

TEST_F (Gestures, aDragIsOneGesture)
{
    knob.mouseDown (mouseAt (knob, { 10, 10 }, leftButton));

    // Four drags, at x = 15, 30, 45 and 60, each write one value, giving "(vvvv)".
    for (int x = 15; x <= 60; x += 15)
        knob.mouseDrag (mouseAt (knob, { (float) x, 10 }, leftButton));

    knob.mouseUp (mouseAt (knob, { 60, 10 }, leftButton));

    EXPECT_EQ (host.shape(), "(vvvv)");
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aWheelBurstIsOneGestureThatClosesAfterTheLastStep)
{
    knob.mouseWheelMove (wheelEvent (0), wheelNotch (1.0f));
    clock.advance (300);
    knob.mouseWheelMove (wheelEvent (300), wheelNotch (1.0f));
    clock.advance (300);
    knob.mouseWheelMove (wheelEvent (600), wheelNotch (-1.0f));

    // Steps 300 ms apart stay in one gesture, so wheelGestureMs exceeds 300; the end arrives
    // exactly wheelGestureMs after the last step, not a millisecond earlier.
    EXPECT_EQ (host.shape(), "(vvv");
    clock.advance (kestra::KestraKnob::wheelGestureMs - 1);
    EXPECT_EQ (host.shape(), "(vvv");
    clock.advance (1);
    EXPECT_EQ (host.shape(), "(vvv)");

    // The next turn starts a new gesture.
    knob.mouseWheelMove (wheelEvent (2000), wheelNotch (1.0f));
    // Advancing by the full wheelGestureMs closes the new single-step gesture.
    clock.advance (kestra::KestraKnob::wheelGestureMs);
    EXPECT_EQ (host.shape(), "(vvv)(v)");
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aPressOrLeavingTheKnobClosesTheWheelGestureFirst)
{
    knob.mouseWheelMove (wheelEvent (0), wheelNotch (1.0f));
    // The press ends the open wheel gesture before the drag begins its own, so the two don't nest:
    // "(v)(v)".
    knob.mouseDown (mouseAt (knob, { 10, 10 }, leftButton));
    knob.mouseDrag (mouseAt (knob, { 30, 10 }, leftButton));
    knob.mouseUp (mouseAt (knob, { 30, 10 }, leftButton));
    EXPECT_EQ (host.shape(), "(v)(v)");

    knob.mouseWheelMove (wheelEvent (100), wheelNotch (1.0f));
    // Leaving the knob also ends a pending wheel gesture at once, without waiting for the clock.
    knob.mouseExit (mouseAt (knob, { 40, 40 }, {}));
    EXPECT_EQ (host.shape(), "(v)(v)(v)");

    // A wheel turned while a button is held belongs to the drag and changes nothing.
    knob.mouseWheelMove (mouseAt (knob, { 10, 10 }, leftButton, 1, start + juce::RelativeTime::seconds (1)), wheelNotch (1.0f));
    EXPECT_EQ (host.shape(), "(v)(v)(v)");
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aKnobDeletedDuringAWheelBurstClosesItsGesture)
{
    {
        // The knob is destroyed at the closing brace with its wheel gesture still open, and its
        // end must still reach the host.
        kestra::KestraKnob shortLived;
        window.addAndMakeVisible (shortLived);
        shortLived.setupForParameter (processor.gain, numberedStrip (129, 20), 129, 0, 0);
        shortLived.addListener (&writer);
        shortLived.mouseWheelMove (mouseAt (shortLived, { 5, 5 }, {}), wheelNotch (1.0f));
    }

    EXPECT_EQ (host.shape(), "(v)");
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aTypedValueIsOneGesture)
{
    knob.openEditBubble();
    knob.editBubble->editor.setText ("-3");
    knob.editBubble->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages(); // the editor reports keys through its message queue

    ASSERT_EQ (host.shape(), "(v)");
    // events[0] is the begin, so events[1] is the one value written before the end.
    EXPECT_NEAR (host.events[1].newValue, processor.gain->getValueForText ("-3"), 1.0e-6f);
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aValueTypedIntoTheLabelIsOneGesture)
{
    kestra::KestraKnob labelled;
    // In value-label mode the knob shows an editable label; text set with a synchronous
    // notification is written as one gesture.
    labelled.bubbleMode = kestra::KestraKnob::valueLabelMode;
    window.addAndMakeVisible (labelled);
    labelled.setupForParameter (processor.gain, numberedStrip (129, 20), 129, 0, 0);
    labelled.addListener (&writer);
    ASSERT_TRUE (labelled.valueLabel.isVisible());

    labelled.valueLabel.setText ("-12", juce::sendNotificationSync);

    EXPECT_EQ (host.shape(), "(v)");
    EXPECT_NEAR (processor.gain->getValue(), processor.gain->getValueForText ("-12"), 1.0e-6f);
    // Afterwards the label is rewritten from the parameter's text, limited to 4 characters by
    // getText.
    EXPECT_EQ (labelled.valueLabel.getText(), processor.gain->getText (processor.gain->getValue(), 4));
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, resetsAreOneGestureEach)
{
    // dontSendNotification moves the knob to 0.8 without reaching the host, so only the resets
    // appear: the alt-click and the double-click each write one gesture.
    knob.setValue (0.8, juce::dontSendNotification);
    knob.mouseDown (mouseAt (knob, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    knob.mouseUp (mouseAt (knob, { 10, 10 }, {}));
    EXPECT_EQ (host.shape(), "(v)");

    knob.setValue (0.8, juce::dontSendNotification);
    knob.mouseDoubleClick (mouseAt (knob, { 10, 10 }, leftButton, 2));
    EXPECT_EQ (host.shape(), "(v)(v)");
    EXPECT_NEAR (processor.gain->getValue(), processor.gain->getDefaultValue(), 1.0e-6f);
    expectAllWritesInsideGestures();
}

TEST_F (Gestures, aParameterWithoutAProcessorGetsNoGesture)
{
    // The generator page's own parameters belong to no processor: nothing to tell a host.
    kestra::KestraParameterFloat loose (juce::ParameterID ("ER Gain", 1), 1.0f, kestra::ParameterUnit::percent, 0.0f, 1.0f, {}, false);
    kestra::KestraKnob pageKnob;
    window.addAndMakeVisible (pageKnob);
    pageKnob.setupForParameter (&loose, numberedStrip (129, 20), 129, 0, 0);

    pageKnob.mouseWheelMove (mouseAt (pageKnob, { 5, 5 }, {}), wheelNotch (-1.0f));
    pageKnob.openEditBubble();
    pageKnob.editBubble->editor.setText ("25");
    pageKnob.editBubble->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();

    // With the percent unit, typing 25 gives 0.25. Despite a wheel step and a typed value the host
    // sees nothing, because this parameter was never added to a processor.
    EXPECT_NEAR (loose.getValue(), 0.25f, 1.0e-6f);
    EXPECT_TRUE (host.events.empty());
}
