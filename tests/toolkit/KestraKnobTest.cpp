/*
 * Checks KestraKnob bound to the processor's gain, mix and discrete parameters. The tests cover
 * the strip frame it paints, binding a choice parameter, moves by drag, alt-click and wheel, and
 * the bubbles it shows. Frames come from a numbered strip of 20 x 20 frames, and the red value of
 * the painted centre pixel is compared with the frame number. Bubble timing runs on a ManualClock
 * advanced by hand, and typed values pass through the editor's message queue, so tests pump
 * messages before checking.
 */
#include "toolkit/KestraBubbleEditValueKnob.h"
#include "toolkit/KestraBubbleKnob.h"
#include "toolkit/KestraKnob.h"

#include "ControlTestFixture.h"

// The knob bound to real parameters: what it shows, how the mouse, the wheel and typed text
// move it, and the bubbles it shows.

using namespace vesk::test;

namespace
{
// The side of one square frame of the strip; a knob bound to a strip takes this size.
constexpr int frameSize = 20;

class Knob : public ControlWindowTest
{
protected:
    // Puts the knob at 100,100 on the window with its bubbles parented to the window; the default
    // of 129 frames gives frames 0 to 128.
    void bind (kestra::KestraParameter* parameter, int frames = 129)
    {
        window.addAndMakeVisible (knob);
        knob.bubbleParent = &window;
        knob.setupForParameter (parameter, numberedStrip (frames, frameSize), frames, 100, 100);
        knob.addListener (&writer);
    }

    /** The frame the knob paints: its centre pixel's red value. */
    int paintedFrame()
    {
        return snapshot (knob).getPixelAt (frameSize / 2, frameSize / 2).getRed();
    }

    kestra::KestraKnob knob;
};

const juce::ModifierKeys altClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys shiftClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
} // namespace

TEST_F (Knob, paintsTheFrameOfItsValue)
{
    bind (processor.gain);
    ASSERT_EQ (knob.getBounds(), juce::Rectangle<int> (100, 100, frameSize, frameSize));

    // The frame is the value times 128 rounded down: 0.5 gives 64, 1/128 gives 1 and a hair below
    // it gives 0, and 0.999 gives 127.87, so 127.
    const struct
    {
        double value;
        int frame;
    } cases[] { { 0.0, 0 }, { 0.5, 64 }, { 1.0 / 128.0, 1 }, { 1.0 / 128.0 - 1.0e-6, 0 },
                { 0.999, 127 }, { 1.0, 128 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (paintedFrame(), c.frame);
    }
}

TEST_F (Knob, threeWaySwitchBindsAChoiceParameter)
{
    // Three frames for three choices, so the default 1.0 paints frame 2 and 0.5 paints frame 1 and
    // selects index 1.
    bind (processor.filterMode, 3);

    EXPECT_EQ (knob.parameter, processor.filterMode);
    EXPECT_EQ (knob.parameterName, "Filter Mode IR1");
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0); // "Post IR", the default
    EXPECT_EQ (paintedFrame(), 2);
    EXPECT_EQ (knob.getTextFromValue (0.5), "IR");

    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (processor.filterMode->getIndex(), 1);
    EXPECT_EQ (paintedFrame(), 1);
}

TEST_F (Knob, unboundKnobShowsNaAndReturnsToTheMiddle)
{
    window.addAndMakeVisible (knob);
    // Bound to nothing, the knob shows na, starts at 0.5 and returns there on a double-click, and
    // has no lock and no edit.
    knob.setupForParameter (nullptr, numberedStrip (129, frameSize), 129, 0, 0);

    EXPECT_EQ (knob.getTextFromValue (0.3), "na");
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_FALSE (knob.lockEnabled);
    EXPECT_FALSE (knob.editValueEnabled);

    knob.setValue (0.9, juce::dontSendNotification);
    knob.mouseDoubleClick (mouseAt (knob, { 5, 5 }, leftButton, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
}

TEST_F (Knob, altClickReturnsToTheDefaultWithoutADrag)
{
    bind (processor.gain);
    knob.setValue (0.9, juce::sendNotificationSync);
    ASSERT_NEAR (processor.gain->getValue(), 0.9f, 1.0e-6f);

    knob.mouseDown (mouseAt (knob, { 10, 10 }, altClick));
    // The press alone sets the default and writes it to the parameter.
    EXPECT_NEAR (knob.getValue(), processor.gain->getDefaultValue(), 1.0e-9);
    EXPECT_NEAR (processor.gain->getValue(), processor.gain->getDefaultValue(), 1.0e-6f);

    // The press started no drag: moving the mouse on leaves the value alone.
    knob.mouseDrag (mouseAt (knob, { 60, 10 }, altClick));
    knob.mouseUp (mouseAt (knob, { 60, 10 }, altClick));
    EXPECT_NEAR (knob.getValue(), processor.gain->getDefaultValue(), 1.0e-9);
}

TEST_F (Knob, mouseHeldFromPressThroughDragUntilRelease)
{
    bind (processor.gain);
    // mouseHeld is set on the press and cleared only on the release.
    EXPECT_FALSE (knob.mouseHeld);

    knob.mouseDown (mouseAt (knob, { 10, 10 }, leftButton));
    EXPECT_TRUE (knob.mouseHeld);

    knob.mouseDrag (mouseAt (knob, { 35, 10 }, leftButton));
    EXPECT_TRUE (knob.mouseHeld);
    EXPECT_NEAR (knob.getValue(), 0.5 + 25.0 / 250.0, 1.0e-6); // 250 pixels for the whole travel
    EXPECT_NEAR (processor.gain->getValue(), knob.getValue(), 1.0e-6);

    knob.mouseUp (mouseAt (knob, { 35, 10 }, leftButton));
    EXPECT_FALSE (knob.mouseHeld);
}

TEST_F (Knob, wheelStepsDiscreteParametersByOneEntry)
{
    // getNumSteps gives the entries: 2 for the bool and 3, 8 and 10 for the choices. A notch moves
    // 1/(entries - 1), so 1/9 for ten entries.
    const struct
    {
        const char* name;
        kestra::KestraParameter* parameter;
        int entries;
    } cases[] { { "bool", processor.reverse, 2 }, { "three", processor.filterMode, 3 },
                { "eight", processor.filterType, 8 }, { "ten", processor.convolutionMode, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.parameter->getNumSteps(), c.entries);
        kestra::KestraKnob discrete;
        window.addAndMakeVisible (discrete);
        discrete.setupForParameter (c.parameter, numberedStrip (c.entries, frameSize), c.entries, 0, 0);
        discrete.addListener (&writer);
        discrete.setValue (0.0, juce::sendNotificationSync);

        const auto step = 1.0 / (c.entries - 1);
        auto time = juce::Time::getCurrentTime();

        // entries + 1 notches is one more than the travel holds, so the last one clamps at 1.
        for (int notch = 1; notch <= c.entries + 1; ++notch)
        {
            // Each event gets a later time because events with the same time count once.
            time += juce::RelativeTime::milliseconds (20);
            discrete.mouseWheelMove (mouseAt (discrete, { 5, 5 }, {}, 1, time), wheelNotch (1.0f));
            const auto expected = juce::jmin (1.0, notch * step);
            EXPECT_NEAR (discrete.getValue(), expected, 1.0e-9);
            EXPECT_NEAR (c.parameter->getValue(), expected, 1.0e-6);
        }

        // A reversed wheel turns the other way.
        discrete.mouseWheelMove (mouseAt (discrete, { 5, 5 }, {}, 1, time + juce::RelativeTime::seconds (1)), wheelNotch (1.0f, true));
        EXPECT_NEAR (discrete.getValue(), 1.0 - step, 1.0e-9);

        // entries + 1 downward notches, each a second apart, end clamped at 0.
        for (int notch = 0; notch <= c.entries; ++notch)
            discrete.mouseWheelMove (mouseAt (discrete, { 5, 5 }, {}, 1, time + juce::RelativeTime::seconds (2 + notch)), wheelNotch (-1.0f));

        EXPECT_DOUBLE_EQ (discrete.getValue(), 0.0);
    }
}

TEST_F (Knob, wheelMovesAContinuousParameterByTheSlidersOwnStep)
{
    bind (processor.mix);
    knob.setValue (0.5, juce::sendNotificationSync);

    // The framework slider's rule: 0.15 of the travel per unit of wheel movement.
    knob.mouseWheelMove (mouseAt (knob, { 5, 5 }, {}), wheelNotch (1.0f));
    // 0.15 × 50/256 ≈ 0.0293 above 0.5.
    EXPECT_NEAR (knob.getValue(), 0.5 + 0.15 * 50.0 / 256.0, 1.0e-6);

    // The same event delivered twice counts once.
    const auto time = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (1);
    knob.mouseWheelMove (mouseAt (knob, { 5, 5 }, {}, 1, time), wheelNotch (-1.0f));
    knob.mouseWheelMove (mouseAt (knob, { 5, 5 }, {}, 1, time), wheelNotch (-1.0f));
    // The notch down, counted once, returns exactly to 0.5; counted twice, it would land below.
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-6);
    EXPECT_NEAR (processor.mix->getValue(), 0.5f, 1.0e-6f);
}

TEST_F (Knob, shiftClickOpensTheEditBubbleAndReturnWritesTheTypedValue)
{
    kestra::ControlTimers::ManualClock clock;
    bind (processor.gain);
    ASSERT_TRUE (knob.editValueEnabled);

    knob.mouseDown (mouseAt (knob, { 10, 10 }, shiftClick));
    knob.mouseUp (mouseAt (knob, { 10, 10 }, shiftClick));

    ASSERT_NE (knob.editBubble, nullptr);
    auto& bubble = *knob.editBubble;
    EXPECT_EQ (bubble.getParentComponent(), &window);
    EXPECT_TRUE (bubble.isVisible());
    // The 20-wide knob at x 100 is centred at 110, so a 50-wide bubble starts at 85; y 125 is the
    // knob's bottom at 120 plus 5.
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (85, 125, 50, 28)); // at least 50 wide, centred below
    // The bubble opens with the value's text, all of it selected, so typing replaces it.
    EXPECT_EQ (bubble.editor.getText(), processor.gain->getText (processor.gain->getValue(), 12));
    EXPECT_EQ (bubble.editor.getHighlightedText(), bubble.editor.getText());
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5); // the press moved nothing

    // -6 dB is an amplitude of 10^-0.3 ≈ 0.501; its square root is ≈ 0.708, and half of that is ≈
    // 0.354.
    const struct
    {
        const char* typed;
        float expected;
    } cases[] {
        { "-6", 0.5f * std::sqrt (std::pow (10.0f, -0.3f)) }, // unity sits mid-travel, below it the square root
        { "+40 dB", 1.0f },                                   // beyond the range: its end
        { "loud", 0.5f },                                     // no number: 0 dB
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Starting each case from 0.2 makes every write visible, even the one that lands on 0.5.
        processor.gain->setValue (0.2f);
        bubble.editor.setText (c.typed);
        EXPECT_TRUE (bubble.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        pumpMessages(); // the editor reports keys through its message queue

        EXPECT_NEAR (processor.gain->getValue(), c.expected, 1.0e-4f);
        // After return the editor shows the parameter's new text, selected again for the next
        // entry.
        EXPECT_EQ (bubble.editor.getText(), processor.gain->getText (processor.gain->getValue(), 12));
        EXPECT_EQ (bubble.editor.getHighlightedText(), bubble.editor.getText());
    }

    // Escape leaves the value and closes the bubble 250 ms later.
    const auto before = processor.gain->getValue();
    bubble.editor.setText ("-20");
    bubble.editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    clock.advance (249);
    EXPECT_TRUE (bubble.isVisible());
    clock.advance (1);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (processor.gain->getValue(), before);
}

TEST_F (Knob, theEditBubbleFadesOnlyWhenItsEditorReallyLostTheFocus)
{
    kestra::ControlTimers::ManualClock clock;
    bind (processor.gain);
    juce::TextEditor elsewhere;
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (300, 300, 100, 24);

    kestra::KestraKnob::menuCallback (8, &knob); // "Edit Value"
    ASSERT_NE (knob.editBubble, nullptr);
    auto& bubble = *knob.editBubble;
    ASSERT_TRUE (bubble.editor.hasKeyboardFocus (false));

    // A host takes the X focus away for a moment and gives it back: the bubble stays.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Focus is lost and regained with the editor still holding it: the bubble must last through
    // the 300 ms gap and a second after it.
    peer->handleFocusLoss();
    pumpMessages(); // the editor reports its focus loss through its message queue
    clock.advance (300);
    peer->handleFocusGain();
    ASSERT_TRUE (bubble.editor.hasKeyboardFocus (false));
    clock.advance (1000);
    EXPECT_TRUE (bubble.isVisible());

    // The keyboard goes elsewhere for good: the bubble fades 500 ms later. (The host's focus
    // change played after it makes the framework remember the new holder, so that a focus event
    // of the server's still on its way gives the keyboard there, not back to the bubble.)
    elsewhere.grabKeyboardFocus();
    peer->handleFocusLoss();
    peer->handleFocusGain();
    ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
    pumpMessages();
    // Still visible at 499 ms, hidden at 500.
    clock.advance (499);
    EXPECT_TRUE (bubble.isVisible());
    clock.advance (1);
    EXPECT_FALSE (bubble.isVisible());
}

TEST_F (Knob, editValueMenuCommandOpensTheBubble)
{
    bind (processor.mix);
    kestra::KestraKnob::menuCallback (8, &knob);

    ASSERT_NE (knob.editBubble, nullptr);
    EXPECT_TRUE (knob.editBubble->isVisible());
    // The mix parameter's value as bound reads 100%.
    EXPECT_EQ (knob.editBubble->editor.getText(), "100%");
}

TEST_F (Knob, fadingBubbleShowsTheValueBelowTheKnobAndFadesAfterTheRelease)
{
    kestra::ControlTimers::ManualClock clock;
    knob.bubbleMode = kestra::KestraKnob::fadingBubbleMode;
    knob.bubbleOffsetY = -5.0f;
    bind (processor.mix);

    knob.mouseDown (mouseAt (knob, { 10, 10 }, leftButton));
    ASSERT_NE (knob.valueBubble, nullptr);
    auto& bubble = *knob.valueBubble;
    EXPECT_EQ (bubble.getParentComponent(), &window);
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getText(), "100%");
    // The knob's bottom at 120, plus the -5 offset, plus 5, gives y 120.
    EXPECT_EQ (bubble.getY(), 100 + 20 - 5 + 5);
    // The width is the text's width plus 21, and the bubble is centred on the knob's middle at x
    // 110.
    EXPECT_EQ (bubble.getWidth(), bubble.font.getStringWidth ("100%") + 21);
    EXPECT_NEAR (bubble.getX() + bubble.getWidth() / 2.0, 110.0, 1.0);

    knob.mouseUp (mouseAt (knob, { 10, 10 }, leftButton));
    // Visible until 500 ms after the release, then hidden with alpha 0.
    clock.advance (499);
    EXPECT_TRUE (bubble.isVisible());
    clock.advance (1);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.getAlpha(), 0.0f);

    // Shown again on the next press.
    knob.mouseDown (mouseAt (knob, { 10, 10 }, leftButton));
    EXPECT_TRUE (bubble.isVisible());
    knob.mouseUp (mouseAt (knob, { 10, 10 }, leftButton));
}

TEST_F (Knob, linearKnobDragSensitivityFollowsItsLength)
{
    // Sensitivity is half the length along the slider's axis, rounded down, but at least 8: 14
    // gives 8, 100 gives 50, 15 gives 8 and 61 gives 30.
    const struct
    {
        juce::Slider::SliderStyle style;
        int width, height, sensitivity;
    } cases[] { { juce::Slider::LinearHorizontal, 14, 40, 8 }, { juce::Slider::LinearHorizontal, 100, 10, 50 },
                { juce::Slider::LinearVertical, 40, 15, 8 }, { juce::Slider::LinearVertical, 10, 61, 30 } };

    for (const auto& c : cases)
    {
        kestra::KestraKnob linear;
        // With a one-frame strip, the knob's size is the image's size.
        linear.setupForParameter (processor.mix, juce::Image (juce::Image::ARGB, c.width, c.height, true), 1, 0, 0, c.style);
        EXPECT_EQ (linear.getWidth(), c.width);
        EXPECT_EQ (linear.getMouseDragSensitivity(), c.sensitivity);
    }
}
