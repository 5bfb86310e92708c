#pragma once

#include "toolkit/ConfirmOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace kestra
{
/** Marks the component that the editor's alerts cover: the editor's window, which the editor
    scales as a whole. An alert shown over it is laid out in its design pixels, so it scales
    with everything else and stays inside the editor at every size. */
class AlertLayer
{
public:
    virtual ~AlertLayer() = default;
};

/** The editor's in-window alert: a dimmed layer over the alert layer with a rounded card in
    its centre that holds the icon, the title, the message and one button ("OK") or two
    ("Cancel" on the left, "OK" on the right): the dimmed layer and pill buttons of
    ConfirmOverlay, an opaque card, and the fonts of the look-and-feel's alert methods. Unlike a
    box of its own on the desktop it needs no window manager and never leaves the host's window.

    The card grows with its text: wider up to maximumCardWidth, then taller up to the layer's
    height, and only a text that would still not fit grows it wider, up to the layer's width, so
    that every message shows whole. The title and the message show as alert messages
    (ShownText::fittedMessage): a text that quotes a path or a name from outside shows bounded
    lines of it, and one that still does not fit the largest card ends in an ellipsis after the
    last line that does, never under the buttons.

    Until it is answered the dimmed layer takes every click meant for the editor, and the alert
    holds the keyboard (through the editor's FocusKeeper, in hosts that move the X focus too):
    nothing behind it gets keys, and once it goes the keyboard returns to where it was. Return
    answers OK; Escape answers Cancel (OK when there is only one button). An alert whose layer
    goes away unanswered (the editor closes) is answered Cancel. The answer always arrives on
    the message thread after the click or key that gave it, once the alert has left its layer.

    Use show(), which covers the layer and releases the alert once it has left its parent.
    [message thread] */
class AlertOverlay : public juce::Component
{
public:
    /** The alert layer that holds the component or one of its ancestors, or that the component
        holds as a direct child (an editor holding its window); null when there is none. */
    static juce::Component* findLayer (juce::Component&);

    /** Covers the layer with a new alert, in front, with the keyboard focus, and returns it.
        An empty cancelText gives one button. answer (may be empty) gets true for OK. */
    static AlertOverlay* show (juce::Component& layer, juce::MessageBoxIconType, const juce::String& title,
                               const juce::String& message, const juce::String& okText,
                               const juce::String& cancelText, std::function<void (bool ok)> answer);

    /** Builds the card's children; sets no bounds of its own. */
    AlertOverlay (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                  const juce::String& okText, const juce::String& cancelText, std::function<void (bool ok)> answer);
    ~AlertOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    /** The card: the rounded panel with the icon and the texts; parent of the buttons. Opaque,
        unlike the question card, so that nothing of the editor shows through the text. */
    class Card : public juce::Component
    {
    public:
        explicit Card (AlertOverlay& owner) : alert (owner) {}
        void paint (juce::Graphics&) override;

    private:
        AlertOverlay& alert;
    };

    // Layout numbers of the card, in pixels. maximumCardWidth is the width a card grows to
    // before it grows taller; a text too long for the layer's height at that width widens it.
    static constexpr int minimumCardWidth = 332, maximumCardWidth = 460, cardMargin = 20, contentInset = 18,
                         iconSize = 34, buttonHeight = 38, buttonWidth = 136;

    /** The areas of the icon (empty without one), the title and the message, in the card. */
    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    juce::Rectangle<float> getTitleArea() const noexcept { return titleGlyphs.getBoundingBox (0, -1, false); }
    juce::Rectangle<float> getMessageArea() const noexcept { return messageGlyphs.getBoundingBox (0, -1, false); }

    const juce::MessageBoxIconType icon;
    juce::String title, message; // as shown, laid out to fit the card (ShownText::fittedMessage)
    Card card { *this };
    juce::TextButton okButton, cancelButton; // cancelButton only with a cancel text

private:
    void answer (bool ok);
    /** The card's width for the texts: the width they fit whole in, within the layer. */
    int chooseCardWidth (int widestCard, float roomForText) const;
    void layOutText (float width, float roomForText);
    static void drawIcon (juce::Graphics&, juce::Rectangle<float>, juce::MessageBoxIconType);

    const juce::String wholeTitle, wholeMessage; // bounded as alert messages, before they are fitted
    ConfirmOverlay::ButtonLNF buttonLnf;
    std::function<void (bool)> onAnswer;
    juce::GlyphArrangement titleGlyphs, messageGlyphs; // in card coordinates
    juce::Rectangle<float> iconArea;
    std::optional<bool> answered;
    bool releasesItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertOverlay)
};
} // namespace kestra
