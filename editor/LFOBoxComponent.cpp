/*
 * Draws one LFO cycle and turns mouse input into edits. setShape and setValue store into atomics
 * and trigger an async update, whose handler re-renders the preview under previewLock and
 * repaints. paint draws the buffer through createPreviewPath. A left press opens a change gesture
 * on phaseParameter; drags write the phase, and mouseUp or the destructor closes the gesture.
 * Other presses set menuOpened so that drag and release ignore them. A click or the wheel changes
 * the shape, sends a change message and starts the hold-off timer.
 */
#include "editor/LFOBoxComponent.h"

#include <cmath>
#include <utility>

namespace
{
constexpr auto pi = juce::MathConstants<float>::pi;
constexpr auto twoPi = juce::MathConstants<float>::twoPi;

/** The shape menu: item id = shape + 1, grouped by kind. */
constexpr int menuOrder[] { LfoOscillator::sine, LfoOscillator::triangle, LfoOscillator::square, -1,
                            LfoOscillator::rampUp, LfoOscillator::rampDown, -1,
                            LfoOscillator::sineUp, LfoOscillator::sineDown, -1,
                            LfoOscillator::expUp, LfoOscillator::expDown, -1,
                            LfoOscillator::sampleAndHold };

// Indexed by shape number, so the order follows LfoOscillator's shape values rather than
// menuOrder.
const char* const shapeNames[LFOBoxComponent::numShapes] { "Sine", "Triangle", "Saw Up", "Saw Down", "Square",
                                                           "Sine Up", "Sine Down", "Exp Up", "Exp Down", "S&H" };

/** Sample and hold draws no random values: three fixed steps of a third of the cycle each. */
constexpr float sampleAndHoldSteps[] { 0.75f, -0.5f, 0.29f };
} // namespace

LFOBoxComponent::LFOBoxComponent()
    : ControlCommands (*this, Kind::selector, OverlayRule::followsCommands),
      backgroundColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId))
{
    // The oscillator glides to a new rate. The preview's rate never changes, so running one
    // glide's length here leaves every picture at exactly one cycle.
    oscillator.setRate (previewRateHz);
    oscillator.prepare (previewSampleRate);

    for (int i = 0; i < previewLength; ++i)
        oscillator.getNextValue();

    renderPreview();

    // This lets a non-left press open the lock menu in mouseDown.
    lockEnabled = true;
    addChildComponent (lockOverlay);
    // addChildComponent leaves the padlock hidden until updateLockOverlay shows it.
    lockOverlay.setTopLeftPosition (8, 5);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

LFOBoxComponent::~LFOBoxComponent()
{
    // The menus are told to drop the look-and-feel pointer they were given before the box goes.
    shapeMenu.setLookAndFeel (nullptr);
    contextMenu.setLookAndFeel (nullptr);

    // A box that goes while the mouse still holds it must not leave the host's gesture open.
    if (std::exchange (gestureActive, false) && phaseParameter != nullptr)
        phaseParameter->endChangeGesture();
}

void LFOBoxComponent::setParameters (kestra::KestraParameter* wave, kestra::KestraParameterFloat* phaseToWrite)
{
    waveParameter = wave;
    phaseParameter = phaseToWrite;
}

juce::StringArray LFOBoxComponent::getParameterNames() const
{
    juce::StringArray names;

    // Null parameters are skipped, so the list holds zero, one or two names.
    for (const auto* parameter : { static_cast<const kestra::KestraParameter*> (waveParameter),
                                   static_cast<const kestra::KestraParameter*> (phaseParameter) })
        if (parameter != nullptr)
            names.add (parameter->getName (50));

    return names;
}

void LFOBoxComponent::restoreLock (const juce::StringArray& lockedParameterNames)
{
    locked = false;

    // With no parameters set, the loop never runs and the box stays unlocked.
    for (const auto& name : getParameterNames())
        locked = locked || lockedParameterNames.contains (name);

    updateLockOverlay();
}

void LFOBoxComponent::setShape (int newShape)
{
    // exchange returns the old value, so storing the same shape again schedules no re-render.
    // Repeated triggers before the update runs collapse into one handleAsyncUpdate.
    if (shape.exchange (newShape) != newShape)
        triggerAsyncUpdate();
}

void LFOBoxComponent::setValue (float newPhaseRadians)
{
    if (phase.exchange (newPhaseRadians) != newPhaseRadians)
        triggerAsyncUpdate();
}

void LFOBoxComponent::setBoxColour (int index, juce::Colour colour)
{
    switch (index)
    {
        case 0: backgroundColour = colour; break;
        case 1: outlineColour = colour; break;
        case 2: lineColour = colour; break;
        case 3: fillColour = colour; break;
        default: break;
    }

    repaint();
}

void LFOBoxComponent::renderPreview()
{
    // Rendering may run on another thread while paint reads the buffer through createPreviewPath.
    const juce::ScopedLock lock (previewLock);
    const auto shownShape = shape.load();

    oscillator.setRate (previewRateHz);
    oscillator.setTargetValue (amount.load());
    oscillator.setShape (shownShape);
    oscillator.setPulseWidth (pulseWidth.load());
    oscillator.prepare (previewSampleRate);
    // The phase is reset after prepare, so the picture starts at the chosen start phase.
    oscillator.resetPhase (phase.load());

    preview.setSize (1, previewLength, false, false, true);
    auto* samples = preview.getWritePointer (0);

    if (shownShape == LfoOscillator::sampleAndHold)
    {
        // 2205 / 3 gives 735 samples a step. jmin caps the step index at 2.
        constexpr int stepLength = previewLength / 3;

        for (int i = 0; i < previewLength; ++i)
            samples[i] = sampleAndHoldSteps[juce::jmin (2, i / stepLength)];
    }
    else
    {
        for (int i = 0; i < previewLength; ++i)
            samples[i] = oscillator.getNextValue();
    }
}

juce::Path LFOBoxComponent::createPreviewPath() const
{
    // Pixel columns inside an 8-pixel margin on each side. For example, a width of 216 gives 200
    // columns.
    const auto n = juce::jmax (0, getWidth() - 16);
    // A value of 1 maps to y = 8 and -1 to y = height - 8, with 0 on the centre line.
    const auto scale = (float) (getHeight() - 16) * 0.5f;
    const auto centre = 8.0f + scale;
    const auto heightOf = [centre, scale] (float v) { return centre - scale * v; };

    const juce::ScopedLock lock (previewLock);
    const auto* samples = preview.getReadPointer (0);
    const auto last = preview.getNumSamples() - 1;

    juce::Path path;
    path.startNewSubPath (8.0f, heightOf (samples[0]));

    if (n == 0)
        return path;

    for (int i = 1; i < n; ++i)
    {
        // Column i samples the buffer at i × 2205 / n with linear interpolation. For example, with
        // n = 200 and i = 100, position is 1102.5, so the value lies halfway between samples 1102
        // and 1103.
        const auto position = (double) i * (double) preview.getNumSamples() / (double) n;
        const auto index = (int) position;
        const auto fraction = (float) (position - index);
        const auto value = samples[index] + (samples[juce::jmin (index + 1, last)] - samples[index]) * fraction;
        path.lineTo (8.0f + (float) i, heightOf (value));
    }

    // The last column takes the final sample exactly. The path then drops to the centre line and
    // returns, so the fill covers the area between the wave and the centre.
    path.lineTo (8.0f + (float) n, heightOf (samples[last]));
    path.lineTo (8.0f + (float) n, centre);
    path.lineTo (8.0f, centre);
    path.closeSubPath();
    return path;
}

void LFOBoxComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const juce::Rectangle<float> box (4.0f, 4.0f, width - 8.0f, height - 8.0f);
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (box, 10.0f, 1.0f);

    juce::Path clip;
    // The clip is inset 2 pixels inside the outline with a smaller radius, so the wave never
    // paints over the border. jmax keeps a tiny box from giving negative sizes.
    clip.addRoundedRectangle (6.0f, 6.0f, juce::jmax (0.0f, width - 12.0f), juce::jmax (0.0f, height - 12.0f), 8.0f);
    g.reduceClipRegion (clip);

    const auto path = createPreviewPath();
    g.setColour (fillColour);
    g.fillPath (path);
    g.setColour (lineColour);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void LFOBoxComponent::handleAsyncUpdate()
{
    renderPreview();
    repaint();
}

void LFOBoxComponent::timerCallback (int timerId)
{
    // The hold-off only needs to run out: isHoldingOff is true while this timer runs, so stopping
    // it ends the hold-off.
    stopTimer (timerId);
}

void LFOBoxComponent::lookAndFeelChanged()
{
    takeMenuLookAndFeel();
}

//==============================================================================
void LFOBoxComponent::mouseDown (const juce::MouseEvent& e)
{
    // Cleared on every press, so a previous menu press cannot block this drag or click.
    menuOpened = false;

    if (e.mods.isLeftButtonDown())
    {
        dragStartPhase = phase.load();

        // Opens at most one gesture. It is closed in mouseUp or the destructor.
        if (phaseParameter != nullptr && ! gestureActive)
        {
            phaseParameter->beginChangeGesture();
            gestureActive = true;
        }

        return;
    }

    // Any non-left press counts as a menu press, even when no lock menu opens.
    menuOpened = true;

    if (lockEnabled)
    {
        showContextMenu();
        // forComponent hands the callback a null component if the box is deleted before the menu
        // closes.
        contextMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                   juce::ModalCallbackFunction::forComponent (menuCallback, static_cast<juce::Component*> (this)));
    }
}

void LFOBoxComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Only a left press drags the phase, so every write lies inside that press's gesture.
    if (! dragEnabled || menuOpened)
        return;

    // 0.02 × pi per pixel means 100 pixels is one full cycle. For example, a 50-pixel drag from
    // phase 0 reaches pi.
    auto newPhase = dragStartPhase + (float) e.getDistanceFromDragStartX() * pi * dragSensitivity;

    if (clampDrag)
    {
        // In clamp mode a phase past either end snaps to 0. For example, starting at 6.0 and
        // dragging 20 pixels gives about 7.26, which is beyond 2 pi, so the result is 0.
        if (newPhase < 0.0f || newPhase > twoPi)
            newPhase = 0.0f;
    }
    else
    {
        // In wrap mode, -0.5 stays -0.5 after fmod and becomes about 5.78 after adding 2 pi. The
        // later check catches a sum that rounds up to exactly 2 pi.
        newPhase = std::fmod (newPhase, twoPi);

        if (newPhase < 0.0f)
            newPhase += twoPi;

        if (newPhase >= twoPi)
            newPhase = 0.0f;
    }

    phase = newPhase;

    // gestureActive is only set with a non-null phaseParameter. The host gets the phase normalised
    // to 0 to 1, so pi is sent as 0.5.
    if (gestureActive)
        phaseParameter->setValueNotifyingHost (newPhase / twoPi);

    // The picture follows through the async update rather than repainting inside the drag.
    startHoldOff();
    triggerAsyncUpdate();
}

void LFOBoxComponent::mouseUp (const juce::MouseEvent& e)
{
    // A left press released without dragging counts as a click and opens the shape menu.
    if (! menuOpened && ! e.mouseWasDraggedSinceMouseDown())
        showShapeMenu();

    // exchange clears the flag, so the gesture is ended once even if mouseUp repeats.
    if (e.mods.isLeftButtonDown() && std::exchange (gestureActive, false))
        phaseParameter->endChangeGesture();
}

void LFOBoxComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Wheel down steps to the next shape number and wheel up to the previous one, clamped with no
    // wrap. At shape 9, wheel down stores 9 again; setShape then skips the re-render, but the
    // change message and hold-off still go out.
    const auto candidate = juce::jlimit (0, numShapes - 1, shape.load() + (wheel.deltaY < 0.0f ? 1 : -1));
    setShape (candidate);
    sendChangeMessage();
    startHoldOff();
}

//==============================================================================
void LFOBoxComponent::showShapeMenu()
{
    shapeMenu.clear();
    shapeMenu.setLookAndFeel (&getLookAndFeel());
    const auto current = shape.load();

    for (const auto entry : menuOrder)
    {
        if (entry < 0)
            shapeMenu.addSeparator();
        else
            shapeMenu.addItem (entry + 1, shapeNames[entry], true, entry == current);
    }

    shapeMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                             juce::ModalCallbackFunction::forComponent (shapeMenuCallback, this));
}

void LFOBoxComponent::shapeMenuCallback (int result, LFOBoxComponent* box)
{
    // The callback receives null here when the box was deleted while its menu was open.
    if (box != nullptr)
        box->handleShapeMenuResult (result);
}

void LFOBoxComponent::handleShapeMenuResult (int result)
{
    // A dismissed menu returns 0.
    if (result <= 0)
        return;

    setShape (result - 1);
    sendChangeMessage();
    startHoldOff();
}
