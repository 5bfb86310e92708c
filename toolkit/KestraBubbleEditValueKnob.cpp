/*
 * The knob's inline value editor: Return hands the typed text to the knob, Escape fades the bubble
 * after 250 ms, and a focus loss fades it 500 ms later unless the editor has the keyboard again by
 * then. Both delays end in timerCallback, told apart by timer id.
 */
#include "KestraBubbleEditValueKnob.h"

#include "toolkit/TextField.h"

namespace kestra
{
KestraKnob::KestraBubbleEditValueKnob::KestraBubbleEditValueKnob (KestraKnob& k) : FadingBubble (k)
{
    editor.setJustification (juce::Justification::centred);
    editor.setFont (juce::Font (14.0f));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff202020));
    editor.setText ("0", false);
    TextField::limitTyping (editor, TextField::Kind::text); // a paste can bring any text
    editor.addListener (this);
    addAndMakeVisible (editor);
}

KestraKnob::KestraBubbleEditValueKnob::~KestraBubbleEditValueKnob()
{
    editor.removeListener (this);
}

void KestraKnob::KestraBubbleEditValueKnob::showText (const juce::String& text)
{
    editor.setText (text, false);
    editor.selectAll();
}

void KestraKnob::KestraBubbleEditValueKnob::resized()
{
    editor.setBounds (getLocalBounds().translated (0, -2));
}

void KestraKnob::KestraBubbleEditValueKnob::paint (juce::Graphics& g)
{
    paintFrame (g);
}

void KestraKnob::KestraBubbleEditValueKnob::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The knob writes the parameter inside its own change gesture and sends the resulting text
    // back through showText.
    knob.writeTypedText (editor.getText());
}

void KestraKnob::KestraBubbleEditValueKnob::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    startTimer (0, 250);
}

void KestraKnob::KestraBubbleEditValueKnob::textEditorFocusLost (juce::TextEditor&)
{
    startTimer (focusLossTimer, 500);
}

void KestraKnob::KestraBubbleEditValueKnob::timerCallback (int timerId)
{
    if (timerId == focusLossTimer)
    {
        stopTimer (focusLossTimer);

        // Focus held by the editor's children counts too; a regained focus keeps the bubble up.
        if (editor.hasKeyboardFocus (true))
            return;
    }

    // Timer 0, started on Escape or by the knob, fades at once without any focus check.
    fadeOut();
}
} // namespace kestra
