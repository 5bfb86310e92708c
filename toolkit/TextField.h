#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** A one-line text field for a text that may come from outside (a name, tags, a path): it
    shows the text's one-line form (ShownText::oneLine), so that no text can stall or break the
    drawing, and keeps the text itself.

    getText gives back what the field stands for: the text last set, as long as the person left
    what the field shows as it was shown, even when the field shows only part of it or marks
    characters it can't draw (a byte of a file name that is no UTF-8 comes back as that byte).
    An edit of a text shown whole keeps the characters outside the edited span as they were
    set, marked ones included; once the person edits a text that was cut, the field stands for
    what it shows.

    Typing and pasting stop at what can be saved: TextLimits::maximumTextChars characters, or
    for a path TextLimits::maximumPathBytes bytes; pasted characters that can't be drawn come in
    as the replacement mark.

    The framework's own calls (listeners, accessibility) see the shown text; the owner reads
    the field through this class. [message thread] */
class TextField : public juce::TextEditor
{
public:
    enum class Kind
    {
        text, // a name, tags, an author: bounded in characters
        path  // a file or folder: bounded in the bytes of the name
    };

    explicit TextField (Kind = Kind::text);

    /** Shows the text's one-line form and keeps the text for getText. */
    void setText (const juce::String& newText, bool sendTextChangeMessage = true);

    /** The text the field stands for (see the class). */
    juce::String getText() const;

    Kind getKind() const noexcept { return kind; }

    /** Makes typing and pasting into any text editor stop at what a text of that kind may hold,
        and mark pasted characters that can't be drawn (for the editors the framework makes, as a
        label's). */
    static void limitTyping (juce::TextEditor&, Kind);

    /** @internal Every edit of the person starts here: what the field stands for is taken
        before it, so that each edit is measured against the text as it was just before. */
    void insertTextAtCaret (const juce::String&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void performPopupMenuAction (int) override;

private:
    class TypingLimit;

    /** Takes what the field stands for now as the text set. */
    void takeEdits();

    /** The text the field would stand for if it showed shownNow. */
    juce::String valueFor (const juce::String& shownNow) const;

    const Kind kind;
    juce::String setTextWhole, setTextShown;
    bool shownOneToOne = true; // each shown character stands for one character of the text set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextField)
};
} // namespace kestra
