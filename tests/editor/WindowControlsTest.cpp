/*
 * Drives the plugin window's knobs, switches, boxes, labels and play toggles as mouse and keyboard
 * events would, then reads back the events the FakeHost recorded. The WindowControls fixture
 * clears those events once the base fixture has set up, so each test sees only its own writes.
 * heard turns one parameter's events into a string of "(", "v" and ")", heardValues lists the
 * written values of all parameters, and expectEveryWriteInsideAGesture checks the bracketing
 * across every parameter index. The free helpers build mouse events at a knob, write a small
 * stereo WAV, load it into slot 1 by running the processor's IR chain block by block, and read
 * frames from a preview player.
 */
#include "OpenEditorTest.h"
#include "editor/VeskConvolver2ProcessorEditor.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ControlTestFixture.h"
#include "toolkit/KestraBubbleEditValueKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>

// What a host hears when the user works the window's controls: every write inside a change
// gesture of its own (one for a whole drag), the displays that follow a write, and the
// slots' preview players.

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Window = VeskConvolver2PluginWindow;
using vesk::test::FakeHost;
using vesk::test::clickAndWait;
using vesk::test::leftButton;
using vesk::test::mouseAt;
using vesk::test::pumpMessages;

// The WAV writer and prepareToPlay both use this rate, so the written IR file and the processor
// run at the same rate.
constexpr double controlsTestRate = 48000.0;
// Block size for prepareToPlay and for each processIRChain call in the loading loop.
constexpr int controlsTestBlock = 256;

// The refresh stays stopped: it has tests of its own, and here it would put programmatic
// selections back before their change messages arrive.
class WindowControls : public vesk::test::OpenEditorTest
{
protected:
    // Events produced while the base fixture opens the editor are dropped here, so every heard
    // string starts empty.
    void SetUp() override
    {
        OpenEditorTest::SetUp();
        host.events.clear();
    }

    /** What the host heard of one parameter: "(" gesture start, "v" value, ")" gesture end. */
    std::string heard (const juce::AudioProcessorParameter* parameter) const
    {
        // A null parameter matches no event and gives "". Other parameters' events are skipped, so
        // begin, value, value, end on this index reads "(vv)".
        std::string text;

        for (const auto& e : host.events)
            if (parameter != nullptr && e.index == parameter->getParameterIndex())
                text += e.kind == FakeHost::Event::begin ? '(' : e.kind == FakeHost::Event::end ? ')' : 'v';

        return text;
    }

    /** The values the host heard, in order, of every parameter. */
    std::vector<float> heardValues() const
    {
        // Values of every parameter are collected, not only one, so a test that checks them must
        // clear the events before its own edit.
        std::vector<float> values;

        for (const auto& e : host.events)
            if (e.kind == FakeHost::Event::value)
                values.push_back (e.newValue);

        return values;
    }

    /** Every value lies inside a gesture on its own parameter, no gesture nests or stays open. */
    void expectEveryWriteInsideAGesture() const
    {
        // Keyed by parameter index; operator[] inserts false the first time an index is seen, so
        // each parameter starts with no gesture open.
        std::map<int, bool> open;

        for (const auto& e : host.events)
        {
            auto& isOpen = open[e.index];

            // std::exchange returns the old state: a begin while already open means a nested
            // gesture, and an end while closed means an end with no start.
            if (e.kind == FakeHost::Event::begin)
                EXPECT_FALSE (std::exchange (isOpen, true)) << "nested gesture on " << e.index;
            else if (e.kind == FakeHost::Event::end)
                EXPECT_TRUE (std::exchange (isOpen, false)) << "end without start on " << e.index;
            else
                EXPECT_TRUE (isOpen) << "value outside a gesture on " << e.index;
        }

        // Checked after all events, so a gesture that began but never ended is reported once per
        // index.
        for (const auto& [index, isOpen] : open)
            EXPECT_FALSE (isOpen) << "gesture left open on " << index;
    }

    static void select (juce::ComboBox& box, int itemIndex)
    {
        // Asynchronous notification sends the change through the message loop, as a user's pick
        // would; the pump then delivers it before the caller checks anything.
        box.setSelectedItemIndex (itemIndex, juce::sendNotificationAsync);
        pumpMessages();
    }

    kestra::KestraParameter* slotParameter (Processor::SlotRow row, int slot) const
    {
        // Row and slot index the processor's arrays directly with no range check, so both must be
        // in range.
        return processor.slotParameters[(size_t) row][(size_t) slot];
    }

    kestra::KestraParameter* filterParameter (Processor::FilterRow row, int slot) const
    {
        return processor.filterParameters[(size_t) row][(size_t) slot];
    }

    // Handed to the knob edits that depend on time, such as the wheel burst, which advances it
    // instead of waiting.
    kestra::ControlTimers::ManualClock clock;
};

juce::MouseEvent controlsKnobEvent (kestra::KestraKnob& knob, float x, juce::ModifierKeys mods, int clicks = 1, int msFromNow = 0)
{
    // Every event sits at y = 20 on the knob. Its time is now plus msFromNow, so consecutive wheel
    // events can be spaced apart in event time as well as on the clock.
    return mouseAt (knob, { x, 20.0f }, mods, clicks, juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds (msFromNow));
}

/** A short stereo IR whose first sample is `first`, with its peak at `peakAt`. */
juce::File writeControlsTestIr (const juce::File& file, float first, int peakAt)
{
    // 2 channels of 4800 samples, which is 0.1 s at the 48 kHz test rate.
    juce::AudioBuffer<float> ir (2, 4800);
    ir.clear();

    for (int c = 0; c < 2; ++c)
    {
        // Samples between 0 and peakAt stay zero from clear(). With peakAt = 0 the peak write
        // below replaces `first` at sample 0.
        ir.setSample (c, 0, first);
        ir.setSample (c, peakAt, 0.9f);

        // Decaying tail after the peak: every fifth sample is positive and the rest are scaled by
        // -0.4. For example, i = peakAt + 5 gives 0.3 * e^(-0.01), about 0.297.
        for (int i = peakAt + 1; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 0.3f * std::exp (-0.002f * (float) (i - peakAt)) * ((i % 5) == 0 ? 1.0f : -0.4f));
    }

    juce::WavAudioFormat wav;
    // 24-bit stereo WAV. The writer takes ownership of the released output stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), controlsTestRate, 2, 24, {}, 0));
    // The writer is destroyed when this function returns, which finishes the file before the
    // caller loads it.
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    return file;
}

/** Loads the file into slot 1 the way the audio path does, block by block. */
void controlsLoadIntoSlotOne (Processor& p, const juce::File& file)
{
    p.requestIRSwap (0, file.getFullPathName(), true);

    // Runs up to 2000 blocks (512000 samples at 256 per block) until the hand-over is idle and the
    // engine is ready. The guard makes a load that never finishes fail the assertion below instead
    // of hanging.
    for (int guard = 0; guard < 2000 && (! p.irHandOver.isIdle (0) || ! p.engines[0]->isReady()); ++guard)
    {
        // Each block of the chain starts from a cleared slot buffer.
        p.slotBuffers[0].clear();
        p.processIRChain (0, controlsTestBlock);
    }

    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE (p.engines[0]->isReady());
}

/** The next frames the slot's preview player gives, left channel. */
std::vector<float> controlsPreviewFrames (kestra::Playback& player, int count)
{
    // A block is begun before the frames are taken; each call reads the next `count` frames,
    // continuing from where the previous call stopped.
    player.beginBlock();
    std::vector<float> frames;

    for (int i = 0; i < count; ++i)
    {
        float left = 0.0f, right = 0.0f;
        player.getNextSample (left, right);
        frames.push_back (left);
    }

    return frames;
}

std::vector<float> controlsFirstFrames (const juce::AudioBuffer<float>& buffer, int count)
{
    // Copies the first `count` samples of channel 0; count must not exceed the buffer's length.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + count };
}
} // namespace

//==============================================================================
TEST_F (WindowControls, aKnobDragIsOneGestureWithEveryWriteInside)
{
    // The drag runs from x = 20 to 70 in five steps of 10, then releases.
    auto& knob = window->gainKnobs[0];
    auto* gain = slotParameter (Processor::gainRow, 0);

    knob.mouseDown (controlsKnobEvent (knob, 20.0f, leftButton));

    for (int x = 30; x <= 70; x += 10)
        knob.mouseDrag (controlsKnobEvent (knob, (float) x, leftButton));

    // Released with no buttons held, which ends the drag gesture.
    knob.mouseUp (controlsKnobEvent (knob, 70.0f, {}));

    const auto shape = heard (gain);
    // At least four characters means the drag wrote at least two values between its start and its
    // end.
    ASSERT_GE (shape.size(), 4u);
    // For example, 7 heard events must read "(vvvvv)": a single gesture, only values inside it.
    EXPECT_EQ (shape, "(" + std::string (shape.size() - 2, 'v') + ")");
    // The total matching this parameter's count shows that no other parameter was written.
    EXPECT_EQ (host.events.size(), shape.size()) << "only the knob's parameter was written";
    // The parameter ends at the value the knob shows.
    EXPECT_FLOAT_EQ (gain->getValue(), (float) knob.getValue());
    expectEveryWriteInsideAGesture();
}

TEST_F (WindowControls, eachOtherKnobEditIsAGestureOfItsOwn)
{
    struct Case
    {
        const char* what;
        std::function<kestra::KestraKnob&(Window&)> knob;
        std::function<void (kestra::KestraKnob&, kestra::ControlTimers::ManualClock&)> edit;
        std::string expected;
    };

    // Each case names the knob, an edit that drives it, and the exact heard string that edit must
    // produce.
    const Case cases[] {
        { "wheel burst", [] (Window& w) -> kestra::KestraKnob& { return w.mixKnobs[0]; },
          [] (kestra::KestraKnob& k, kestra::ControlTimers::ManualClock& c)
          {
              // Two notches 100 ms apart in both event time and clock time, followed by
              // wheelGestureMs on the clock so the gesture closes. Together they form one gesture
              // with two values, "(vv)".
              k.mouseWheelMove (controlsKnobEvent (k, 20.0f, {}, 1, 0), vesk::test::wheelNotch (-1.0f));
              c.advance (100);
              k.mouseWheelMove (controlsKnobEvent (k, 20.0f, {}, 1, 100), vesk::test::wheelNotch (-1.0f));
              c.advance (kestra::KestraKnob::wheelGestureMs);
          },
          "(vv)" },
        { "value typed into the edit bubble", [] (Window& w) -> kestra::KestraKnob& { return w.outputKnobs[0]; },
          [] (kestra::KestraKnob& k, kestra::ControlTimers::ManualClock&)
          {
              // The ASSERT below returns only from this lambda, and the loop's checks then report
              // the case.
              k.openEditBubble();
              ASSERT_NE (k.editBubble, nullptr);
              k.editBubble->editor.setText ("-6");
              // Return commits the typed text; the pump delivers whatever it posts.
              k.editBubble->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
              pumpMessages();
          },
          "(v)" },
        { "value typed into the label", [] (Window& w) -> kestra::KestraKnob& { return w.preDelayKnobs[0]; },
          [] (kestra::KestraKnob& k, kestra::ControlTimers::ManualClock&)
          {
              // The text is set without notification and the change handler is called directly, as
              // the label's listener call would be.
              k.valueLabel.setText ("100", juce::dontSendNotification);
              k.labelTextChanged (&k.valueLabel);
          },
          "(v)" },
        // Each press of a double-click opens and closes a drag that writes nothing; the reset
        // comes after the second release, in a gesture of its own.
        { "double-click reset", [] (Window& w) -> kestra::KestraKnob& { return w.pitchKnobs[0]; },
          [] (kestra::KestraKnob& k, kestra::ControlTimers::ManualClock&)
          {
              k.mouseDown (controlsKnobEvent (k, 20.0f, leftButton, 1));
              k.mouseUp (controlsKnobEvent (k, 20.0f, {}, 1));
              k.mouseDown (controlsKnobEvent (k, 20.0f, leftButton, 2));
              k.mouseUp (controlsKnobEvent (k, 20.0f, {}, 2));
              k.mouseDoubleClick (controlsKnobEvent (k, 20.0f, {}, 2));
          },
          "()()(v)" },
        { "alt-click reset", [] (Window& w) -> kestra::KestraKnob& { return w.startKnobs[0]; },
          [] (kestra::KestraKnob& k, kestra::ControlTimers::ManualClock&)
          {
              // A press with the left button and Alt held resets the knob in one gesture of its
              // own.
              k.mouseDown (controlsKnobEvent (k, 20.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
              k.mouseUp (controlsKnobEvent (k, 20.0f, {}));
          },
          "(v)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& knob = c.knob (*window);
        auto* parameter = knob.parameter;
        ASSERT_NE (parameter, nullptr);

        // Away from the default, so that a reset changes the value.
        parameter->setValueNotifyingHost (0.8f);
        // The knob is moved silently, so this preparation adds no second write.
        knob.setValue (0.8, juce::dontSendNotification);
        // Cleared so that only the case's edit is counted.
        host.events.clear();

        c.edit (knob, clock);

        EXPECT_EQ (heard (parameter), c.expected);
        EXPECT_EQ (host.events.size(), c.expected.size()) << "only the knob's parameter was written";
        // The value moving away from 0.8 shows that the edit took effect.
        EXPECT_NE (parameter->getValue(), 0.8f);
        expectEveryWriteInsideAGesture();
    }
}

TEST_F (WindowControls, aFilterBoxChangeWritesItsTypeTwiceEachInAGestureAndRedrawsTheCurve)
{
    // One pass per slot. The events are cleared in each pass so slots are counted apart.
    for (int slot = 0; slot < Window::numSlots; ++slot)
    {
        SCOPED_TRACE ("slot " + std::to_string (slot + 1));
        auto& box = window->filterBoxes[(size_t) slot];
        auto* type = filterParameter (Processor::filterTypeRow, slot);
        host.events.clear();

        select (box, 3); // "HighPass 4-pole"

        // One pick gives two gestures on the type parameter, and six events in total show that
        // nothing else was written.
        EXPECT_EQ (heard (type), "(v)(v)");
        EXPECT_EQ (host.events.size(), 6u);
        // plainValueFor maps the normalised value back to the item index; rounding absorbs float
        // error.
        EXPECT_EQ (juce::roundToInt (type->plainValueFor (type->getValue())), 3);
        EXPECT_EQ (box.shownType, 3);
        // shownType, magnified and dbRange show that the box's curve was redrawn for the new type.
        EXPECT_TRUE (box.magnified);
        EXPECT_EQ (box.dbRange, 40.0f);
        EXPECT_EQ (box.getSelectedItemIndex(), 3);
        expectEveryWriteInsideAGesture();
    }
}

TEST_F (WindowControls, buttonsAndBoxesWriteTheirParameterInAGestureEach)
{
    // Every bound switch: on, then off again.
    for (auto* button : window->boundButtons)
    {
        SCOPED_TRACE (button->getTitle().toStdString());
        // The state is read from the parameter (0.5 and above counts as on), so the expected
        // values below hold whichever way the switch started.
        const auto wasOn = button->parameter->getValue() >= 0.5f;
        host.events.clear();

        EXPECT_TRUE (clickAndWait (*button));
        EXPECT_TRUE (clickAndWait (*button));

        EXPECT_EQ (heard (button->parameter), "(v)(v)");
        ASSERT_EQ (heardValues().size(), 2u);
        // For example, a switch that starts off is heard writing 1 and then 0.
        EXPECT_EQ (heardValues()[0], wasOn ? 0.0f : 1.0f);
        EXPECT_EQ (heardValues()[1], wasOn ? 1.0f : 0.0f);
        expectEveryWriteInsideAGesture();
    }

    // The slots' text toggles, and the link.
    for (int slot = 0; slot < Window::numSlots; ++slot)
    {
        // Each text toggle is paired with the slot parameter it must write.
        const std::pair<juce::Button*, kestra::KestraParameter*> toggles[] {
            { &window->reverseButtons[(size_t) slot], slotParameter (Processor::reverseRow, slot) },
            { &window->phaseButtons[(size_t) slot], slotParameter (Processor::phaseInvertRow, slot) },
        };

        for (const auto& [toggle, parameter] : toggles)
        {
            SCOPED_TRACE (toggle->getTitle().toStdString() + " " + std::to_string (slot + 1));
            host.events.clear();
            EXPECT_TRUE (clickAndWait (*toggle));
            EXPECT_EQ (heard (parameter), "(v)");
            EXPECT_EQ (parameter->getValue(), toggle->getToggleState() ? 1.0f : 0.0f);
            // Three events: the one gesture on this parameter and nothing else.
            EXPECT_EQ (host.events.size(), 3u);
        }
    }

    host.events.clear();
    EXPECT_TRUE (clickAndWait (window->irLinkButton));
    EXPECT_EQ (heard (processor.irLinkParameter), "(v)");
    EXPECT_EQ (processor.irLinkParameter->getValue(), window->irLinkButton.getToggleState() ? 1.0f : 0.0f);

    // Every bound box but the filter boxes, whose double write has its own test.
    for (auto* box : window->boundBoxes)
    {
        // Both filter boxes are skipped here because their double write is checked in its own
        // test.
        if (box == &window->filterBoxes[0] || box == &window->filterBoxes[1])
            continue;

        SCOPED_TRACE (box->parameter->getName (50).toStdString());
        host.events.clear();
        // Wraps around, so from the last item the pick goes to item 0.
        const auto next = (box->getSelectedItemIndex() + 1) % box->getNumItems();
        select (*box, next);

        EXPECT_EQ (heard (box->parameter), "(v)");
        EXPECT_EQ (host.events.size(), 3u);
        EXPECT_EQ (juce::roundToInt (box->parameter->plainValueFor (box->parameter->getValue())), next);
    }

    // The wheel over a switch or a box changes it as a click would.
    host.events.clear();
    auto& chorus = window->chorusEnableButton;
    const auto chorusWasOn = chorus.getToggleState();
    // The notch direction depends on the current state, so the wheel always moves the switch
    // toward its other state.
    chorus.mouseWheelMove (mouseAt (chorus, { 5.0f, 5.0f }, {}), vesk::test::wheelNotch (chorusWasOn ? -1.0f : 1.0f));
    EXPECT_EQ (heard (chorus.parameter), "(v)");
    EXPECT_NE (chorus.getToggleState(), chorusWasOn);

    auto& mode = window->convolutionModeBox;
    const auto modeBefore = mode.getSelectedItemIndex();
    // A downward scroll of 0.3 must select the next item, so this check needs the box not to start
    // on its last item.
    mode.mouseWheelMove (mouseAt (mode, { 5.0f, 5.0f }, {}), { 0.0f, -0.3f, false, false, false });
    pumpMessages();
    EXPECT_EQ (heard (mode.parameter), "(v)");
    EXPECT_EQ (mode.getSelectedItemIndex(), modeBefore + 1);
    // Events were not cleared after the chorus switch, so six events are its gesture of three plus
    // this box's three.
    EXPECT_EQ (host.events.size(), 6u);

    expectEveryWriteInsideAGesture();
}

// The three controls are set up with a null parameter but still report to the window, so the test
// shows that the window's handlers write nothing for them.
TEST_F (WindowControls, controlsWithoutAParameterChangeNothing)
{
    kestra::KestraKnob knob;
    kestra::KestraButton button;
    kestra::KestraBox box;

    window->addAndMakeVisible (knob);
    knob.setupForParameter (nullptr, vesk::test::numberedStrip (129, 20), 129, 500, 500);
    knob.addListener (window);

    window->addAndMakeVisible (button);
    button.setupForBoolParameter (nullptr, vesk::test::numberedStrip (1, 20), vesk::test::numberedStrip (1, 20), 600, 500);
    button.addListeners (window, window);

    window->addAndMakeVisible (box);
    box.addItemWithImage ("one", 1);
    box.addItemWithImage ("two", 2);
    box.setupForParameter (nullptr, 700, 500, 100, 20);
    box.addListeners (window, window);

    // A snapshot of every parameter's value, to show afterwards that none moved.
    const auto before = processor.getParameters();
    std::vector<float> values;

    for (auto* parameter : before)
        values.push_back (parameter->getValue());

    knob.mouseDown (controlsKnobEvent (knob, 5.0f, leftButton));
    knob.mouseDrag (controlsKnobEvent (knob, 15.0f, leftButton));
    knob.mouseUp (controlsKnobEvent (knob, 15.0f, {}));
    knob.mouseDoubleClick (controlsKnobEvent (knob, 15.0f, {}, 2));
    EXPECT_TRUE (clickAndWait (button));
    select (box, 1);

    EXPECT_TRUE (host.events.empty());

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (before[(int) i]->getValue(), values[i]) << before[(int) i]->getName (50);

    // Listeners are removed before the local controls are destroyed, because the window outlives
    // them.
    knob.removeListener (window);
    button.removeListener (window);
    box.removeListener (window);
}

//==============================================================================
TEST_F (WindowControls, aFadeKnobRedrawsItsSlotsThumbnailWithTheLinkedFades)
{
    // The two slots get different values in every row, so the checks can tell whose fades a
    // thumbnail shows.
    const Processor::SlotRow rows[] { Processor::fadeInRow, Processor::fadeInCurveRow, Processor::fadeOutRow, Processor::fadeOutCurveRow };
    const float slotOne[] { 0.1f, 0.2f, 0.7f, 0.3f }, slotTwo[] { 0.4f, 0.6f, 0.9f, 0.8f };

    for (size_t f = 0; f < 4; ++f)
    {
        slotParameter (rows[f], 0)->setValueNotifyingHost (slotOne[f]);
        slotParameter (rows[f], 1)->setValueNotifyingHost (slotTwo[f]);
    }

    // Reads the thumbnail's atomics; the curve range is expected to be 80 every time.
    const auto expectFades = [this] (int slot, const float (&fades)[4])
    {
        const auto& thumbnail = window->waveformWindows[(size_t) slot]->thumbnail->getInner();
        EXPECT_FLOAT_EQ (thumbnail.fadeInLength.load(), fades[0]);
        EXPECT_FLOAT_EQ (thumbnail.fadeInCurve.load(), fades[1]);
        EXPECT_FLOAT_EQ (thumbnail.fadeOutStart.load(), fades[2]);
        EXPECT_FLOAT_EQ (thumbnail.fadeOutCurve.load(), fades[3]);
        EXPECT_FLOAT_EQ (thumbnail.curveRange.load(), 80.0f);
    };

    // Unlinked, IR 2's fade knob draws IR 2's own fades (its new Fade In included).
    auto& fadeIn2 = window->fadeKnobs[1][0];
    {
        // The scoped drag notification wraps the synchronous setValue in a drag start and end, so
        // the window handles it as a user drag.
        const juce::Slider::ScopedDragNotification drag (fadeIn2);
        fadeIn2.setValue (0.45, juce::sendNotificationSync);
    }

    {
        SCOPED_TRACE ("unlinked");
        // IR 2's own fades, with its Fade In replaced by the 0.45 just set.
        expectFades (1, { 0.45f, 0.6f, 0.9f, 0.8f });
    }

    // Linked, any of IR 2's four fade knobs draws IR 1's fades into IR 2's thumbnail.
    processor.irLinkParameter->setValueNotifyingHost (1.0f);

    for (auto& knob : window->fadeKnobs[1])
    {
        SCOPED_TRACE (knob.parameterName.toStdString() + " linked");
        // Each knob first resets the thumbnail to values unlike either slot's, so a pass only
        // succeeds if that knob redrew it.
        window->waveformWindows[1]->thumbnail->setFades (0.0f, 0.5f, 1.0f, 0.5f, 80.0f);
        const juce::Slider::ScopedDragNotification drag (knob);
        // Picking 0.25 or 0.75 against the current value guarantees a change.
        knob.setValue (knob.getValue() > 0.5 ? 0.25 : 0.75, juce::sendNotificationSync);
        expectFades (1, slotOne);
    }
}

TEST_F (WindowControls, filterPositionLabelsWriteTheirPositionEachInAGesture)
{
    for (int slot = 0; slot < Window::numSlots; ++slot)
    {
        SCOPED_TRACE ("slot " + std::to_string (slot + 1));
        auto* mode = filterParameter (Processor::filterModeRow, slot);
        host.events.clear();

        // The labels are pressed in the order 2, 0, 1, so each press moves the mode away from the
        // previous one.
        for (int position : { 2, 0, 1 })
        {
            auto* label = window->filterModeLabels[(size_t) slot][(size_t) position];
            label->mouseDown (vesk::test::pressAt (*label, { 2.0f, 2.0f }));
            EXPECT_EQ (juce::roundToInt (mode->plainValueFor (mode->getValue())), position) << label->getText();
        }

        EXPECT_EQ (heard (mode), "(v)(v)(v)");
        // The normalised values the host heard, in click order, for positions 2, 0 and 1.
        EXPECT_EQ (heardValues(), (std::vector<float> { 1.0f, 0.0f, 0.501f }));
        expectEveryWriteInsideAGesture();
    }
}

TEST_F (WindowControls, thePlayToggleRewindsWhenOffAndPlaysTheCurrentProcessedIrWhenOn)
{
    vesk::test::ScopedTempFolder folder;
    // Set before prepareToPlay and before the load, which the helper then drives block by block.
    processor.loadIrInAudioThread = true;
    processor.prepareToPlay (controlsTestRate, controlsTestBlock);
    // The first IR has 0.9 at sample 0, which is also its peak.
    controlsLoadIntoSlotOne (processor, writeControlsTestIr (folder.get().getChildFile ("first.wav"), 0.9f, 0));

    auto& play = window->playButtons[0];
    auto& player = processor.previewPlayers[0];
    const auto firstIr = processor.engines[0]->getProcessedIr();
    ASSERT_NE (firstIr, nullptr);

    EXPECT_TRUE (clickAndWait (play));
    ASSERT_TRUE (play.getToggleState());
    EXPECT_TRUE (processor.previewActive[0].load());
    EXPECT_TRUE (processor.previewResetRequest[0].load());
    // The first 64 frames equal the IR's first 64 left samples, and the next read continues at
    // sample 64, so the player advances through the IR.
    EXPECT_EQ (controlsPreviewFrames (player, 64), controlsFirstFrames (*firstIr, 64));
    EXPECT_EQ (controlsPreviewFrames (player, 64), std::vector<float> (firstIr->getReadPointer (0) + 64, firstIr->getReadPointer (0) + 128));

    EXPECT_TRUE (clickAndWait (play));
    EXPECT_FALSE (processor.previewActive[0].load());
    // A block is begun after the toggle goes off, and the player then reports that it is not
    // playing.
    player.beginBlock();
    EXPECT_FALSE (player.isPlaying());

    // An IR that differs from its first sample on; playing again starts it from its beginning.
    controlsLoadIntoSlotOne (processor, writeControlsTestIr (folder.get().getChildFile ("second.wav"), 0.0f, 37));
    const auto secondIr = processor.engines[0]->getProcessedIr();
    // A new processed buffer replaced the old one. Its first 64 samples differ because its sample
    // 0 is 0 and its peak is at 37.
    ASSERT_NE (secondIr, firstIr);
    ASSERT_NE (controlsFirstFrames (*secondIr, 64), controlsFirstFrames (*firstIr, 64));

    EXPECT_TRUE (clickAndWait (play));
    EXPECT_TRUE (processor.previewActive[0].load());
    // Playing again starts at the new IR's first sample, not where the earlier playback stopped.
    EXPECT_EQ (controlsPreviewFrames (player, 64), controlsFirstFrames (*secondIr, 64));

    // Slot 2's toggle leaves slot 1's player alone.
    EXPECT_TRUE (clickAndWait (play));
    EXPECT_TRUE (clickAndWait (window->playButtons[1]));
    EXPECT_TRUE (processor.previewActive[1].load());
    EXPECT_FALSE (processor.previewActive[0].load());
    EXPECT_TRUE (clickAndWait (window->playButtons[1]));
    EXPECT_FALSE (processor.previewActive[1].load());
    EXPECT_TRUE (host.events.empty()) << "the preview is no parameter";
}
