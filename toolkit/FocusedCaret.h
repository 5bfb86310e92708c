#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** A text field's caret that blinks only while its field has the keyboard.

    The framework's caret keeps a 380 ms timer from the first time it is placed for as long as
    its field exists, focused or not: with a few dozen fields in the editor's pages that woke the
    host's message thread many times a second while nothing showed. This one runs its blink only
    between the field's focus gain and loss (the field places its caret on both). The look-and-feel
    makes it for every field. [message thread]
*/
class FocusedCaret : public juce::CaretComponent
{
public:
    explicit FocusedCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** Whether the blink runs (for tests). */
    bool isBlinking() const noexcept { return blink.isTimerRunning(); }

    static constexpr int blinkMs = 380;

private:
    bool shouldShow() const;

    juce::Component* owner;

    struct Blink : public juce::Timer
    {
        explicit Blink (FocusedCaret& c) : caret (c) {}
        void timerCallback() override;
        FocusedCaret& caret;
    };

    Blink blink { *this };

    JUCE_DECLARE_NON_COPYABLE (FocusedCaret)
};
} // namespace kestra
