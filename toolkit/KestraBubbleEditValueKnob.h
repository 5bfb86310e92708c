#pragma once

#include "toolkit/KestraKnobFadingBubble.h"

namespace kestra
{
/** The knob's value editor: a one-line text editor in the bubble frame. Return writes the
    typed text to the knob's parameter (through the knob, inside a change gesture) and shows the
    parameter's text again, selected; Escape fades the bubble out after 250 ms, losing the
    focus after 500 ms unless the editor has it again by then (a host that moves the X focus
    away for a moment and back). [message thread] */
class KestraKnob::KestraBubbleEditValueKnob : public KestraKnob::FadingBubble,
                                             private juce::TextEditor::Listener
{
public:
    explicit KestraBubbleEditValueKnob (KestraKnob&);
    ~KestraBubbleEditValueKnob() override;

    /** Replaces the text and selects all of it. */
    void showText (const juce::String&);

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Fades out when the fade-out timer fires, and when the focus-loss timer fires while the
        editor is still without the keyboard. */
    void timerCallback (int timerId) override;

    juce::TextEditor editor;

private:
    static constexpr int focusLossTimer = 1;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
};
} // namespace kestra
