#pragma once

#include "toolkit/KestraKnobFadingBubble.h"

namespace kestra
{
/** The knob's value editor: a one-line text editor in the bubble frame. Return writes the
    typed text to the knob's parameter (through the knob, inside a change gesture) and shows the
    parameter's text again, selected; Escape fades the bubble out after 250 ms, losing the
    focus after 500 ms. [message thread] */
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

    juce::TextEditor editor;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
};
} // namespace kestra
