#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's in-window question: a dimmed layer over the component that asks, with a
    rounded card holding a title, a message, a toggle and two buttons. A click on either button
    reports the choice and the toggle's state to the callback, and the overlay takes itself away
    from its parent. Until then the dimmed layer takes every click meant for the covered
    component; there is no other way out (no time-out, no keys). It holds the keyboard while it
    shows, so that no key reaches what it covers; then the keyboard returns to where it was.

    Use show(), which covers the component and releases the overlay once it has left its parent
    (after the answer, or when the covered component goes first). [message thread] */
class ConfirmOverlay : public juce::Component
{
public:
    struct Result
    {
        bool confirmed = false; // the first (right-hand) button was clicked
        bool toggleOn = false;  // the toggle's state at the click
    };

    /** Builds the card's children; the toggle starts off. Sets no bounds of its own. */
    ConfirmOverlay (const juce::String& title, const juce::String& message, std::function<void (Result)> callback,
                    const juce::String& firstButtonText, const juce::String& secondButtonText,
                    const juce::String& toggleText);
    ~ConfirmOverlay() override;

    /** Covers the component with a new overlay (its whole local bounds, in front, with the
        keyboard focus) and returns it; the overlay deletes itself after it has left its parent. */
    static ConfirmOverlay* show (juce::Component& cover, const juce::String& title, const juce::String& message,
                                 std::function<void (Result)> callback, const juce::String& firstButtonText,
                                 const juce::String& secondButtonText, const juce::String& toggleText);

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** The dimmed layer over the covered component, as every in-window card has it. */
    static void paintCover (juce::Graphics&);

    /** The rounded card; parent of every other visible child. */
    class Card : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** The pill-shaped text buttons. */
    class ButtonLNF : public juce::LookAndFeel_V4
    {
    public:
        ButtonLNF();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

        /** The fill of a button with that text in that state. */
        static juce::Colour getFillColour (const juce::String& buttonText, bool isHighlighted, bool isDown);
    };

    /** The toggle: a round indicator left of its text, centred together in the toggle. */
    class ToggleLNF : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

        /** The 16 x 16 indicator square of a toggle of that size and text. */
        static juce::Rectangle<float> getIndicatorArea (juce::Rectangle<float> bounds, const juce::String& text);
    };

    // Layout numbers of the card, in pixels.
    static constexpr int maximumCardWidth = 332, cardHeight = 195, cardMargin = 20, contentInset = 18;

    Card card;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::ToggleButton toggle;
    juce::TextButton confirmButton; // first text, right-hand
    juce::TextButton cancelButton;  // second text, left-hand

private:
    void answer (bool confirmed);

    ButtonLNF buttonLnf;
    ToggleLNF toggleLnf;
    std::function<void (Result)> onResult;
    bool releasesItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmOverlay)
};
