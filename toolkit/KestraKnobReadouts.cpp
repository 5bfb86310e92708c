/*
 * Builds each read-out on first use and keeps it in the knob's unique_ptr members, adding it to
 * bubbleParent when one is set. Placement works in bubbleParent's coordinates through
 * boundsForBubbles. Both bubbles are centred under the knob, 5 pixels below it, and shifted by
 * bubbleOffsetX and bubbleOffsetY. Edits made in the value label go back through the knob's
 * gesture path.
 */
#include "KestraKnob.h"

#include "toolkit/FocusKeeper.h"
#include "toolkit/KestraBubbleEditValueKnob.h"
#include "toolkit/KestraBubbleKnob.h"
#include "toolkit/KestraKnobPopupDisplayComponent.h"
#include "toolkit/TextField.h"

// The knob's read-outs: the pop-up, the value bubble, the edit bubble and the value label.

namespace kestra
{
juce::Rectangle<int> KestraKnob::boundsForBubbles() const
{
    auto* parent = getParentComponent();

    // Without a distinct bubbleParent, the bubbles are taken to share the knob's parent, so the
    // knob's own bounds serve as they are.
    if (bubbleParent != nullptr && parent != nullptr && parent != bubbleParent)
        return bubbleParent->getLocalArea (parent, getBounds());

    return getBounds();
}

void KestraKnob::hostBubble (juce::Component& bubble)
{
    if (addBubblesToParent && bubbleParent != nullptr && bubble.getParentComponent() != bubbleParent)
        bubbleParent->addChildComponent (bubble);
}

void KestraKnob::showPopup()
{
    if (popupDisplay == nullptr)
    {
        popupDisplay = std::make_unique<PopupDisplayComponent> (*this);
        hostBubble (*popupDisplay);
    }

    popupDisplay->setVisible (true);
    // The text is set before setPosition, because setPosition sizes the bubble from getContentSize
    // and so needs the new text.
    popupDisplay->setText (valueText());
    popupDisplay->setPosition (this, bubbleDistance, bubbleArrowLength);
    popupDisplay->repaint();
}

void KestraKnob::showValueBubble()
{
    if (valueBubble == nullptr)
    {
        valueBubble = std::make_unique<KestraBubbleKnob> (*this);
        hostBubble (*valueBubble);
    }

    auto& bubble = *valueBubble;
    // A fade still running would end by restoring its own final bounds and alpha, so it is
    // completed before the bubble is moved.
    bubble.finishAnimation();
    bubble.setText (valueText());

    const auto knob = boundsForBubbles();
    const auto textWidth = bubble.font.getStringWidth (bubble.getText());
    // Take a knob at (100, 50, 40, 40) with a 30-pixel text and zero offsets: x = 100 + (40 - 30 -
    // 20) / 2 = 95, y = 50 + 40 + 5 = 95, and the width is 51.
    bubble.setBounds (juce::roundToInt ((float) knob.getX() + bubbleOffsetX + (float) (knob.getWidth() - textWidth - 20) * 0.5f),
                      juce::roundToInt ((float) knob.getY() + bubbleOffsetY + (float) knob.getHeight() + 5.0f),
                      textWidth + 21,
                      (int) (bubble.font.getHeight() * 1.6f) + 3);

    if (bubble.getAlpha() < bubbleAlpha)
    {
        // Stops a pending fade-out timer, which would otherwise hide the bubble that is just being
        // shown.
        bubble.stopTimer (0);
        bubble.fadeIn();
    }
}

void KestraKnob::hideValueBubbleAfter (int milliseconds)
{
    if (valueBubble != nullptr)
        valueBubble->startTimer (0, milliseconds);
}

void KestraKnob::openEditBubble()
{
    if (editBubble == nullptr)
    {
        editBubble = std::make_unique<KestraBubbleEditValueKnob> (*this);

        // Unlike the value read-outs, the edit bubble joins bubbleParent even when
        // addBubblesToParent is false.
        if (bubbleParent != nullptr && editBubble->getParentComponent() != bubbleParent)
            bubbleParent->addChildComponent (*editBubble);
    }

    auto& bubble = *editBubble;
    bubble.editor.setText (parameter != nullptr ? parameter->getText (parameter->getValue(), 12) : juce::String ("0"), false);

    const auto knob = boundsForBubbles();
    // With editBubbleWidth below 1, a 40-pixel knob gives width 50, and x = 100 - (50 - 40) / 2 =
    // 95 keeps the bubble centred under the knob.
    const auto width = editBubbleWidth >= 1 ? editBubbleWidth : juce::jmax (knob.getWidth(), 50);
    bubble.setBounds (juce::roundToInt ((float) knob.getX() + bubbleOffsetX - (float) (width - knob.getWidth()) * 0.5f),
                      juce::roundToInt ((float) knob.getY() + bubbleOffsetY + (float) knob.getHeight() + 5.0f),
                      width, 28);

    bubble.fadeIn();
    bubble.editor.selectAll();

    if (bubble.editor.isShowing())
        FocusKeeper::giveKeyboardTo (bubble.editor);
}

//==============================================================================
void KestraKnob::labelTextChanged (juce::Label*)
{
    // An open wheel gesture is closed first, so the typed value gets a gesture of its own.
    endWheelGesture();
    setValueAsOneGesture (normalisedValueForText (valueLabel.getText()));
    showValueText();
}

void KestraKnob::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // A paste can bring any text.
    TextField::limitTyping (editor, TextField::Kind::text);
    valueLabel.setBounds ((getWidth() / 2 - editLabelWidth / 2) + juce::roundToInt (labelOffsetX), valueLabel.getY(),
                          valueLabel.getWidth(), 16);
}

void KestraKnob::editorHidden (juce::Label*, juce::TextEditor&)
{
    valueLabel.setBounds (juce::roundToInt (labelOffsetX), valueLabel.getY(), valueLabel.getWidth(), 16);
    startTimer (labelTimer, 50);
}

void KestraKnob::timerCallback (int timerId)
{
    if (timerId == wheelGestureTimer)
    {
        endWheelGesture();
        return;
    }

    if (timerId == labelTimer)
    {
        // The timer refreshes the text every 50 ms and stops itself once the mouse has left both
        // knob and label, or the label is being edited again.
        if (! valueLabel.isBeingEdited() && (isMouseOverOrDragging() || valueLabel.isMouseOver()))
            showValueText();
        else
            stopTimer (labelTimer);
    }
}
} // namespace kestra
