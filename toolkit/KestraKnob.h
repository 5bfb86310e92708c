#pragma once

#include "processor/KestraParameter.h"
#include "toolkit/ControlCommands.h"
#include "toolkit/ControlTimers.h"

namespace kestra
{
/** The toolkit's knob: a slider drawn from a film strip, bound to one parameter of any of the
    system's three kinds (float, choice, bool), with a value read-out (a label under the knob, a
    pop-up, or a fading bubble), an edit bubble for typing a value, and the lock menu and
    overlay of ControlCommands.

    The knob holds the normalised value 0..1. It does not write its parameter when it moves:
    its owner listens as a juce::Slider::Listener, writes the value from sliderValueChanged
    and opens and closes the host's change gesture in sliderDragStarted and sliderDragEnded.
    The knob sends those drag notifications around every change it makes: a drag, an Alt-click
    or double-click reset, a value typed into the label. A burst of wheel steps instead runs
    inside one gesture that the knob opens on the parameter itself and closes 500 ms after the
    last step (or at the next press, when the mouse leaves, or when the knob goes). The edit
    bubble writes the parameter itself, inside a gesture of its own. Gestures are only sent
    for a parameter that belongs to a processor.

    The owner pulls the parameter back into the knob on its refresh timer and must leave the
    knob alone while mouseHeld is true.

    [message thread]
*/
class KestraKnob : public juce::Slider,
                   public ControlCommands,
                   public juce::Label::Listener,
                   public ControlTimers
{
public:
    class PopupDisplayComponent;
    class FadingBubble;
    class KestraBubbleKnob;
    class KestraBubbleEditValueKnob;

    /** Values of bubbleMode. */
    static constexpr int valueLabelMode = 0, popupMode = 1, fadingBubbleMode = 2, plainMode = 3;

    /** How long the wheel gesture stays open after the last wheel step. */
    static constexpr int wheelGestureMs = 500;

    explicit KestraKnob (const juce::String& name = {});
    ~KestraKnob() override;

    /** A null parameter changes nothing; otherwise stores it and its name (50 characters). */
    void setParameter (KestraParameter*);

    /** Binds the knob: parameter, no text box, the style; with a parameter the range 0..1 in
        its own steps (n steps lie 1 / (n - 1) apart), its value (without notification) and its default as
        the double-click and Alt-click value, and (unless plainMode) the lock, random-lock and
        edit-value offers; without one 0..1 by 0.001 at 0.5. Then the film strip, the position
        (setKnobPosition) and, for the two linear styles, a drag sensitivity of half the length
        (8 up to 15 pixels). */
    void setupForParameter (KestraParameter*, const juce::Image& filmStrip, int numFrames, int x, int y,
                            juce::Slider::SliderStyle = juce::Slider::RotaryHorizontalVerticalDrag);

    /** Frames stacked top to bottom; an invalid image leaves no frames. Shows or hides the
        value label by bubbleMode. */
    void setFilmStrip (const juce::Image&, int numFrames);

    /** Places the knob at one frame's size on screen (frame / imageScale); in valueLabelMode
        wider by extraWidth and taller by the label gap plus the 16-pixel label. */
    void setKnobPosition (int x, int y, int extraWidth, int labelX, float labelGap);

    void setRangeAndInterval (double minimum, double maximum, double interval);

    /** The pages' read-out: a fading bubble without an arrow, 10 pixels off the knob, hosted
        by parent, over 2x film strips. */
    void useFadingBubbleIn (juce::Component& parent);

    /** The parameter's text for a normalised value (at most 4 characters passed on), "na"
        without a parameter. */
    juce::String getTextFromValue (double) override;

    /** The parameter's normalised value for a typed text; 0 without a parameter. */
    double normalisedValueForText (const juce::String&) const;

    /** The owner's refresh: takes the parameter's normalised value (on the knob's step grid),
        without notification, and the value label's text when the value changed; nothing while
        mouseHeld (a drag never fights the refresh) or without a parameter. */
    void syncFromParameter();

    /** Opens the edit bubble with the parameter's current text selected (Shift-click and
        "Edit Value" do this). */
    void openEditBubble();

    /** Starts the value bubble's fade-out timer, when there is a bubble. */
    void hideValueBubbleAfter (int milliseconds);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void timerCallback (int timerId) override;

    KestraParameter* parameter = nullptr;
    juce::String parameterName;

    juce::Image filmStrip;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;
    /** Pixel density of the strip: a frame shows at frameWidth / imageScale. */
    int imageScale = 1;
    double rangeSpan = 1.0;
    float imageOffsetX = 0.0f;
    float labelOffsetX = 0.0f;
    float labelGap = 10.0f;
    int editLabelWidth = 70;
    juce::Label valueLabel;

    int bubbleMode = popupMode;
    float bubbleAlpha = 0.95f;
    int bubbleDistance = 10, bubbleArrowLength = 15;
    /** juce::BubbleComponent placement flags the pop-up may use (15: any side). */
    int bubblePlacement = 15;
    /** Hosts the read-outs and the edit bubble; not owned. */
    juce::Component* bubbleParent = nullptr;
    bool addBubblesToParent = true;
    float bubbleOffsetX = 0.0f, bubbleOffsetY = 0.0f;
    bool editValueEnabled = false;
    /** Width of the edit bubble; below 1: the knob's width, at least 50. */
    int editBubbleWidth = -1;
    /** True from a press or drag until the release. */
    bool mouseHeld = false;

    std::unique_ptr<PopupDisplayComponent> popupDisplay;
    std::unique_ptr<KestraBubbleKnob> valueBubble;
    std::unique_ptr<KestraBubbleEditValueKnob> editBubble;

private:
    friend class KestraBubbleEditValueKnob;

    static constexpr int labelTimer = 0, wheelGestureTimer = 1;

    bool offersValueEditing() const override { return editValueEnabled; }
    void editValueFromMenu() override { openEditBubble(); }

    juce::String valueText();
    void showValueText();
    void showPopup();
    void showValueBubble();
    void hostBubble (juce::Component&);
    /** The knob's bounds in the coordinates of the bubbles' parent. */
    juce::Rectangle<int> boundsForBubbles() const;

    /** Sets the value inside a drag notification, so the owner's write is one gesture. */
    void setValueAsOneGesture (double newValue);
    void stepWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    bool sendsGestures() const;
    void beginWheelGesture();
    void endWheelGesture();
    /** The edit bubble's typed text, written to the parameter inside a gesture. */
    void writeTypedText (const juce::String&);

    bool pressStartedDrag = false;
    bool wheelGestureOpen = false;
    juce::Time lastWheelTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraKnob)
};
} // namespace kestra
