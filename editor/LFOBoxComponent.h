#pragma once

#include "engine/LfoOscillator.h"
#include "processor/KestraParameterFloat.h"
#include "toolkit/ControlCommands.h"
#include "toolkit/ControlTimers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** One cycle of an LFO's wave, drawn in a rounded box, on which the user changes the LFO
    itself: a click opens the shape menu, the wheel steps through the shapes, a horizontal drag
    shifts the phase (100 pixels a cycle) and a right click opens the lock menu of
    kestra::ControlCommands (the selector's layout, commands 5 to 8).

    The picture comes from the box's own LfoOscillator, rendered on the calling thread; the
    processor's oscillators are never touched. A shape change (menu or wheel) is announced by a
    change message, after which the owner writes the shape and the phase to the LFO's
    "LFO Wave " and "LFO Phase " parameters. A phase drag writes "LFO Phase " itself, inside one
    change gesture from the press to the release. After every edit the box holds off the
    owner's refresh for holdOffMs (isHoldingOff).

    For the lock list the box stands for both parameters (getParameterNames): the owner lists
    them while `locked` is set, and applies Lock All, Unlock All or a saved lock by setting
    `locked` and calling updateLockOverlay() (or restoreLock).

    [message thread; setShape, setValue and renderPreview may also be called from another thread]
*/
class LFOBoxComponent : public juce::Component,
                        public juce::AsyncUpdater,
                        public juce::ChangeBroadcaster,
                        public kestra::ControlCommands,
                        public kestra::ControlTimers
{
public:
    static constexpr int numShapes = 10;
    /** One cycle of the 20 Hz preview at 44100 Hz. */
    static constexpr int previewLength = 2205;
    static constexpr double previewRateHz = 20.0, previewSampleRate = 44100.0;
    static constexpr int holdOffMs = 200;

    LFOBoxComponent();
    ~LFOBoxComponent() override;

    /** The LFO's "LFO Wave " and "LFO Phase " parameters. A phase parameter makes drags write
        it; either may be null. */
    void setParameters (kestra::KestraParameter* wave, kestra::KestraParameterFloat* phase);

    /** The display names (50 characters) of the parameters set, wave first. */
    juce::StringArray getParameterNames() const;

    /** Locked exactly when the list names either of the box's parameters; shows or hides the
        padlock. */
    void restoreLock (const juce::StringArray& lockedParameterNames);

    /** Shows another shape (0 to 9) or phase (radians, 0 to 2 pi); the picture follows
        asynchronously, and only when the value changed. */
    void setShape (int newShape);
    void setValue (float newPhaseRadians);

    /** Colours 0 background, 1 outline, 2 line, 3 fill; other indexes only repaint. */
    void setBoxColour (int index, juce::Colour);

    /** Renders `preview` from shape, amount, pulse width and phase (the fixed three steps
        0.75, -0.5, 0.29 for sample and hold). */
    void renderPreview();

    /** True for holdOffMs after each user edit: the owner's refresh leaves the box alone. */
    bool isHoldingOff() const { return isTimerRunning (holdOffTimer); }

    /** The closed outline of the preview in the box's coordinates, as paint fills it: one point
        per pixel column between 8 pixels from each side, around the centre line. */
    juce::Path createPreviewPath() const;

    /** The shape menu's result: 0 or less (dismissed) does nothing; item r shows shape r - 1,
        then the change message goes out and the hold-off starts. */
    void handleShapeMenuResult (int result);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;

    /** Guards `preview` and `oscillator`. */
    juce::CriticalSection previewLock;
    juce::Colour backgroundColour, outlineColour { juce::Colours::black }, lineColour { 0xff8a2be2 },
        fillColour = juce::Colour (0xff8a2be2).brighter (0.4f);
    LfoOscillator oscillator;
    /** One channel of previewLength samples. */
    juce::AudioBuffer<float> preview;

    std::atomic<int> shape { 0 };
    std::atomic<float> amount { 1.0f };
    std::atomic<float> pulseWidth { 0.5f };
    /** Start phase in radians, 0 to 2 pi. */
    std::atomic<float> phase { 0.0f };

    float dragStartPhase = 0.0f;
    bool dragEnabled = true;
    /** Drags stop at the ends of the phase range (beyond them the phase is 0) instead of wrapping. */
    bool clampDrag = true;
    float dragSensitivity = 0.02f;
    /** Rebuilt before each showing. */
    juce::PopupMenu shapeMenu;
    /** The current press opened the lock menu, or was not a left press. */
    bool menuOpened = false;
    /** A change gesture on phaseParameter is open. */
    bool gestureActive = false;

    kestra::KestraParameter* waveParameter = nullptr;
    kestra::KestraParameterFloat* phaseParameter = nullptr;

private:
    static constexpr int holdOffTimer = 0;

    static void shapeMenuCallback (int result, LFOBoxComponent* box);
    void showShapeMenu();
    void startHoldOff() { startTimer (holdOffTimer, holdOffMs); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOBoxComponent)
};
