/*
 * Places the caret two pixels wide over the character and runs its blink timer only while its
 * field has the keyboard and no modal component blocks the field; once that ends, the timer hides
 * the caret and stops itself.
 */
#include "toolkit/FocusedCaret.h"

namespace kestra
{
FocusedCaret::FocusedCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{
}

void FocusedCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The framework's version starts its own timer for good: it is never called.
    setBounds (characterArea.withWidth (2));
    const auto show = shouldShow();
    setVisible (show);

    if (show)
        blink.startTimer (blinkMs);
    else
        blink.stopTimer();
}

bool FocusedCaret::shouldShow() const
{
    // A caret with no owner always shows.
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusedCaret::Blink::timerCallback()
{
    if (! caret.shouldShow())
    {
        caret.setVisible (false);
        stopTimer();
        return;
    }

    caret.setVisible (! caret.isVisible());
}
} // namespace kestra
