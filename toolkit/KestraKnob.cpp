/*
 * Film-strip knob or slider bound to a parameter, with a value display chosen by bubbleMode: a
 * label under the image, a popup, or fading bubbles. setupForParameter maps the parameter's steps
 * onto a 0..1 range and sizes the component from the strip and imageScale, and paint picks the
 * frame from the value. Presses, drags and double-clicks go through the framework slider and its
 * drag notifications; a wheel burst is bracketed by its own change gesture, which endWheelGesture
 * closes before any other write; typed text goes straight to the parameter.
 */
#include "KestraKnob.h"

#include "toolkit/KestraBubbleEditValueKnob.h"
#include "toolkit/KestraBubbleKnob.h"
#include "toolkit/KestraKnobPopupDisplayComponent.h"

#include <cmath>
#include <utility>

namespace kestra
{
KestraKnob::KestraKnob (const juce::String& name)
    : juce::Slider (name),
      ControlCommands (*this, Kind::knob, OverlayRule::visibleAndLocked)
{
    valueLabel.setFont (juce::Font ("KestraKnob", 14.0f, juce::Font::plain));
}

KestraKnob::~KestraKnob()
{
    // Closes an open wheel gesture so the parameter is not left inside one once the knob is gone.
    endWheelGesture();
    contextMenu.setLookAndFeel (nullptr);
    valueLabel.setLookAndFeel (nullptr);
    valueLabel.removeListener (this);
    valueLabel.removeMouseListener (this);
    editBubble.reset();
    valueBubble.reset();
    popupDisplay.reset();
}

void KestraKnob::setParameter (KestraParameter* newParameter)
{
    // A null parameter leaves the previous binding and name in place.
    if (newParameter == nullptr)
        return;

    parameter = newParameter;
    parameterName = parameter->getName (50);
}

void KestraKnob::setupForParameter (KestraParameter* newParameter, const juce::Image& strip, int frames, int x, int y,
                                    juce::Slider::SliderStyle style)
{
    setParameter (newParameter);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (style);

    if (newParameter != nullptr)
    {
        // The legal knob positions are the parameter's own: n steps lie 1 / (n - 1) apart.
        setRangeAndInterval (0.0, 1.0, 1.0 / juce::jmax (1, parameter->getNumSteps() - 1));
        setValue (parameter->getValue(), juce::dontSendNotification);

        if (bubbleMode == valueLabelMode)
            valueLabel.setText (valueText(), juce::dontSendNotification);

        setDoubleClickReturnValue (true, parameter->getDefaultValue());

        // Plain mode offers no menu commands and no typed editing.
        if (bubbleMode != plainMode)
        {
            lockEnabled = true;
            editValueEnabled = true;
            randomLockEnabled = true;
        }

        setTitle (parameter->getName (50));
    }
    else
    {
        // Unbound, the knob still turns over 0..1 in thousandths and returns to the middle on a
        // double-click.
        setRangeAndInterval (0.0, 1.0, 0.001);
        setValue (0.5, juce::dontSendNotification);
        setDoubleClickReturnValue (true, 0.5);
    }

    setFilmStrip (strip, frames);
    // The label mode leaves a 10 px gap between image and label; the other modes leave none.
    labelGap = bubbleMode == valueLabelMode ? 10.0f : 0.0f;
    setKnobPosition (x, y, 0, 0, labelGap);

    // Runs after setKnobPosition so the length is the final size: a 100 px slider gets sensitivity
    // 50, and anything up to 15 px gets 8.
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
    {
        const auto length = style == juce::Slider::LinearHorizontal ? getWidth() : getHeight();
        setMouseDragSensitivity (length <= 15 ? 8 : length / 2);
    }
}

void KestraKnob::setFilmStrip (const juce::Image& strip, int frames)
{
    filmStrip = strip;
    // An invalid strip gives no frames, so paint draws nothing; the frame height is the strip
    // height divided by the frame count, rounded down.
    numFrames = strip.isValid() ? juce::jmax (0, frames) : 0;
    frameHeight = numFrames > 0 ? strip.getHeight() / numFrames : 0;
    frameWidth = strip.isValid() ? strip.getWidth() : 0;

    // Only the label mode shows the label, editable by a double-click, and forwards the label's
    // mouse events to the knob.
    if (bubbleMode == valueLabelMode)
    {
        addAndMakeVisible (valueLabel);
        valueLabel.setJustificationType (juce::Justification::centred);
        valueLabel.setText (valueText(), juce::dontSendNotification);
        valueLabel.setEditable (false, true, false);
        valueLabel.addListener (this);
        valueLabel.addMouseListener (this, false);
    }
    else
    {
        valueLabel.setVisible (false);
    }

    repaint();
}

void KestraKnob::setKnobPosition (int x, int y, int extraWidth, int labelX, float gap)
{
    // Sizes are the strip's pixel sizes divided by imageScale, taken as at least 1.
    const auto scale = (float) juce::jmax (1, imageScale);

    if (bubbleMode == valueLabelMode)
    {
        // Example: a 100 px frame with a 10 px gap at scale 2 gives a height of 55 + 16 = 71, and
        // the label goes at y 53.
        setBounds (x, y, juce::roundToInt ((float) (extraWidth + frameWidth) / scale),
                   juce::roundToInt ((gap + (float) frameHeight) / scale + 16.0f));
        imageOffsetX = (float) extraWidth * 0.5f;
        labelOffsetX = (float) labelX;
        // Set after setBounds so the label takes the knob's new width.
        valueLabel.setBounds (labelX, juce::roundToInt ((float) (frameHeight + 6) / scale), getWidth(), 16);
    }
    else
    {
        setBounds (x, y, juce::roundToInt ((float) frameWidth / scale), juce::roundToInt ((float) frameHeight / scale));
    }
}

void KestraKnob::useFadingBubbleIn (juce::Component& parent)
{
    // setupForParameter reads the mode and imageScale when it sizes the knob, so this call belongs
    // before it.
    bubbleMode = fadingBubbleMode;
    bubbleParent = &parent;
    addBubblesToParent = true;
    bubbleAlpha = 0.95f;
    bubbleDistance = 10;
    bubbleArrowLength = -1;
    imageScale = 2;
}

void KestraKnob::setRangeAndInterval (double minimum, double maximum, double interval)
{
    setRange (minimum, maximum, interval);
    // paint divides by this cached span.
    rangeSpan = getMaximum() - getMinimum();
}

juce::String KestraKnob::getTextFromValue (double value)
{
    return parameter != nullptr ? parameter->getText ((float) value, 4) : juce::String ("na");
}

double KestraKnob::normalisedValueForText (const juce::String& text) const
{
    return parameter != nullptr ? (double) parameter->getValueForText (text) : 0.0;
}

void KestraKnob::syncFromParameter()
{
    // A held mouse keeps the knob where the user is putting it.
    if (parameter == nullptr || mouseHeld)
        return;

    // The knob holds the value on its own step grid: compared after the snap, a value that
    // rounds to the one shown changes nothing and formats no text.
    const auto shown = getValue();
    setValue ((double) parameter->getValue(), juce::dontSendNotification);

    if (getValue() != shown)
        valueLabel.setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

juce::String KestraKnob::valueText()
{
    return getTextFromValue (getValue());
}

void KestraKnob::showValueText()
{
    valueLabel.setText (valueText(), juce::dontSendNotification);
}

//==============================================================================
void KestraKnob::paint (juce::Graphics& g)
{
    if (numFrames <= 0 || rangeSpan <= 0.0)
        return;

    // Example: 64 frames at value 0.5 give 31.5, truncated to frame 31; the clamp keeps
    // out-of-range values on the first or last frame.
    const auto index = juce::jlimit (0, numFrames - 1, (int) ((getValue() - getMinimum()) / rangeSpan * (numFrames - 1)));
    const auto scale = (float) juce::jmax (1, imageScale);
    // Frames are stacked vertically in the strip, and the drawn image is shifted right by
    // imageOffsetX.
    const auto frame = filmStrip.getClippedImage ({ 0, index * frameHeight, frameWidth, frameHeight });
    g.drawImage (frame, { imageOffsetX, 0.0f, (float) frameWidth / scale, (float) frameHeight / scale },
                 juce::RectanglePlacement::stretchToFit);
}

void KestraKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);

    if (bubbleMode == valueLabelMode)
        startTimer (labelTimer, 200);
}

void KestraKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    endWheelGesture();

    if (bubbleMode == valueLabelMode && ! valueLabel.isBeingEdited())
        startTimer (labelTimer, 450);

    if (bubbleMode == popupMode && popupDisplay != nullptr)
        popupDisplay->startTimer (0, 500);

    if (bubbleMode == fadingBubbleMode)
        hideValueBubbleAfter (500);
}

void KestraKnob::mouseDown (const juce::MouseEvent& original)
{
    endWheelGesture();
    // The interpreted press decides the modifiers below and is the event the slider receives.
    const auto e = interpretPress (original);
    mouseHeld = true;
    pressStartedDrag = false;

    // Alt returns to the double-click value as a single gesture without starting a drag.
    if (e.mods.isAltDown())
    {
        if (isDoubleClickReturnEnabled())
            setValueAsOneGesture (getDoubleClickReturnValue());

        return;
    }

    if (editValueEnabled && e.mods.isShiftDown())
    {
        openEditBubble();
        return;
    }

    // A right press never moves the knob; the menu opens only when it has a command to show.
    if (e.mods.isRightButtonDown())
    {
        if (editValueEnabled || lockEnabled || randomLockEnabled || midiLearnEnabled)
        {
            showContextMenu();
            openContextMenu (24);
        }

        return;
    }

    // Timer 0 of the edit bubble fades it, so a plain press dismisses an open editor.
    if (editValueEnabled && editBubble != nullptr)
        editBubble->startTimer (0, bubbleMode == fadingBubbleMode ? 250 : 150);

    if (bubbleMode == popupMode && popupDisplay == nullptr)
        showPopup();
    else if (bubbleMode == fadingBubbleMode)
        showValueBubble();

    // Set only here, so alt, shift and right presses neither drag nor reach the slider's mouseUp.
    pressStartedDrag = true;
    juce::Slider::mouseDown (e);
}

void KestraKnob::mouseDrag (const juce::MouseEvent& original)
{
    const auto e = interpretPress (original);
    mouseHeld = true;

    // Only a press that started a drag moves the knob: its drag notification brackets the writes.
    if (pressStartedDrag)
        juce::Slider::mouseDrag (e);

    if (bubbleMode == valueLabelMode)
    {
        showValueText();
    }
    else if (bubbleMode == popupMode)
    {
        showPopup();
    }
    else if (bubbleMode == fadingBubbleMode && ! e.mods.isShiftDown())
    {
        showValueBubble();

        if (editBubble != nullptr)
            editBubble->startTimer (0, 150);
    }

    // Dragging also fades a visible editor at once.
    if (editValueEnabled && editBubble != nullptr && editBubble->isVisible())
        editBubble->fadeOut();
}

void KestraKnob::mouseUp (const juce::MouseEvent& original)
{
    mouseHeld = false;

    if (bubbleMode == popupMode && popupDisplay != nullptr)
        popupDisplay->startTimer (0, 500);
    else if (bubbleMode == fadingBubbleMode)
        hideValueBubbleAfter (500);

    // Clears the flag and passes the release on only when the press started a drag, keeping the
    // slider's drag start and end paired.
    if (std::exchange (pressStartedDrag, false))
        juce::Slider::mouseUp (interpretPress (original));
}

void KestraKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks forwarded from the value label belong to the label's own editing and must not
    // reset the knob.
    if (e.eventComponent != this)
        return;

    // An open wheel gesture is closed before the reset writes the value.
    endWheelGesture();
    juce::Slider::mouseDoubleClick (e);

    if (bubbleMode == fadingBubbleMode)
    {
        showValueBubble();
        hideValueBubbleAfter (600);
    }
}

void KestraKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (bubbleMode == valueLabelMode)
        showValueText();

    // Wheel events during a drag belong to the drag (the framework's slider ignores them too).
    if (e.mods.isAnyMouseButtonDown() || ! isEnabled() || ! isScrollWheelEnabled())
        return;

    // The first event of a burst opens the gesture; each further event restarts its timer while it
    // is open.
    beginWheelGesture();

    if (parameter != nullptr && parameter->isDiscrete())
    {
        if (const auto steps = parameter->getNumSteps(); steps > 1)
        {
            const auto step = 1.0 / (steps - 1);
            // Only the sign of deltaY and the reversed flag choose the direction, so one event
            // moves one step.
            const auto direction = (wheel.deltaY > 0.0f ? 1.0 : -1.0) * (wheel.isReversed ? -1.0 : 1.0);
            // Example: five steps (0.25 apart) at 0.5 with the wheel up give round(3) * 0.25 =
            // 0.75; the rounding puts an off-grid value back on the grid.
            const auto target = std::round ((getValue() + direction * step) / step) * step;
            setValue (juce::jlimit (getMinimum(), getMaximum(), target), juce::sendNotificationSync);
        }

        if (bubbleMode == valueLabelMode)
            showValueText();
    }
    else
    {
        stepWheel (e, wheel);
    }

    if (bubbleMode == popupMode)
    {
        showPopup();

        if (popupDisplay != nullptr)
            popupDisplay->startTimer (0, 500);
    }
    else if (bubbleMode == fadingBubbleMode)
    {
        if (editValueEnabled && editBubble != nullptr)
            editBubble->startTimer (0, 150);

        showValueBubble();
        hideValueBubbleAfter (600);
    }
}

void KestraKnob::stepWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The framework slider's own wheel step, which would also send a drag notification per
    // step and so split the burst's gesture. Repeated events with one time stamp count once.
    if (e.eventTime == lastWheelTime || getMaximum() <= getMinimum())
        return;

    lastWheelTime = e.eventTime;

    // The larger axis wins, and horizontal motion counts with its sign flipped.
    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                        * (wheel.isReversed ? -1.0f : 1.0f);
    const auto value = getValue();
    // Each unit of wheel movement moves the knob by 0.15 of its length.
    auto position = valueToProportionOfLength (value) + amount * 0.15;
    const auto wraps = (getSliderStyle() >= Rotary && getSliderStyle() <= RotaryHorizontalVerticalDrag)
                       && ! getRotaryParameters().stopAtEnd;
    // A rotary knob that does not stop at its ends wraps, so 1.05 becomes 0.05; the others clamp
    // to 0..1.
    position = wraps ? position - std::floor (position) : juce::jlimit (0.0, 1.0, position);

    // The move is at least one interval, so a coarse grid still advances on a small wheel
    // movement: with interval 0.25, a computed 0.03 moves 0.25.
    if (const auto delta = proportionOfLengthToValue (position) - value; delta != 0.0)
        setValue (snapValue (value + juce::jmax (getInterval(), std::abs (delta)) * (delta < 0.0 ? -1.0 : 1.0), notDragging),
                  juce::sendNotificationSync);
}

//==============================================================================
bool KestraKnob::sendsGestures() const
{
    // A parameter that no processor holds has no host to tell (the generator's own ones).
    return parameter != nullptr && parameter->getParameterIndex() >= 0;
}

void KestraKnob::beginWheelGesture()
{
    // Opens at most one gesture per burst, and only for a parameter that a processor holds.
    if (! wheelGestureOpen && sendsGestures())
    {
        parameter->beginChangeGesture();
        wheelGestureOpen = true;
    }

    if (wheelGestureOpen)
        startTimer (wheelGestureTimer, wheelGestureMs);
}

void KestraKnob::endWheelGesture()
{
    stopTimer (wheelGestureTimer);

    // The flag is cleared before the end call, so a second call ends nothing.
    if (std::exchange (wheelGestureOpen, false) && parameter != nullptr)
        parameter->endChangeGesture();
}

void KestraKnob::setValueAsOneGesture (double newValue)
{
    // The drag notification brackets the write so the owner treats it as one gesture.
    const juce::Slider::ScopedDragNotification drag (*this);
    setValue (newValue, juce::sendNotificationSync);
}

void KestraKnob::writeTypedText (const juce::String& text)
{
    // A typed value must not land inside an open wheel gesture.
    endWheelGesture();

    if (parameter == nullptr)
        return;

    const auto gesture = sendsGestures();

    if (gesture)
        parameter->beginChangeGesture();

    // Written straight to the parameter, not through the slider; the knob follows through
    // syncFromParameter.
    parameter->setValueNotifyingHost (parameter->getValueForText (text));

    if (gesture)
        parameter->endChangeGesture();

    // The editor then shows the parameter's own text for the stored value, which may differ from
    // what was typed.
    if (editBubble != nullptr)
        editBubble->showText (parameter->getText (parameter->getValue(), 12));
}

void KestraKnob::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    // Keeps the lock overlay in step with the knob's visibility.
    updateLockOverlay();
}

void KestraKnob::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    takeMenuLookAndFeel();
}
} // namespace kestra
