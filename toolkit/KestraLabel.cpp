/*
 * Calls onClick with each press after juce::Label's own handling, and shows a pointing hand on
 * entry while a callback is set.
 */
#include "KestraLabel.h"

KestraLabel::~KestraLabel()
{
    onClick = nullptr;
}

void KestraLabel::mouseEnter (const juce::MouseEvent& e)
{
    juce::Label::mouseEnter (e);

    if (onClick)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KestraLabel::mouseDown (const juce::MouseEvent& e)
{
    juce::Label::mouseDown (e);

    if (onClick)
        onClick (e);
}
