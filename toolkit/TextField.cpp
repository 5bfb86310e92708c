#include "toolkit/TextField.h"

#include "processor/TextLimits.h"
#include "toolkit/ShownText.h"

#include <vector>

namespace kestra
{
namespace
{
    using Characters = std::vector<juce::juce_wchar>;

    Characters charactersOf (const juce::String& text)
    {
        Characters characters;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            characters.push_back (p.getAndAdvance());

        return characters;
    }

    juce::String toString (const Characters& characters, size_t start, size_t end)
    {
        return end > start ? juce::String (juce::CharPointer_UTF32 (characters.data() + start), end - start) : juce::String();
    }

    /** What a character adds to a text of that kind: one character, or the bytes of a path
        (one for a byte that is no UTF-8). */
    size_t sizeOf (juce::juce_wchar c, TextField::Kind kind)
    {
        if (kind == TextField::Kind::text || (c >= 0xdc80 && c <= 0xdcff))
            return 1;

        return juce::CharPointer_UTF8::getBytesRequiredFor (c);
    }

    size_t sizeOf (const juce::String& text, TextField::Kind kind)
    {
        return kind == TextField::Kind::text ? (size_t) text.length() : text.toByteString().size();
    }
} // namespace

//==============================================================================
class TextField::TypingLimit : public juce::TextEditor::InputFilter
{
public:
    explicit TypingLimit (Kind k) : kind (k) {}

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto limit = kind == Kind::text ? (size_t) TextLimits::maximumTextChars : TextLimits::maximumPathBytes;
        const auto selection = editor.getHighlightedRegion();
        const auto shownNow = editor.juce::TextEditor::getText();
        const auto shownKept = shownNow.substring (0, selection.getStart()) + shownNow.substring (selection.getEnd());

        // Typing into a field that shows only part of its text makes it stand for what it shows.
        auto* field = dynamic_cast<TextField*> (&editor);
        auto used = sizeOf (field != nullptr && field->shownOneToOne ? field->valueFor (shownKept) : shownKept, kind);

        Characters accepted;

        for (auto p = newInput.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            // A single-line editor turns line breaks into blanks itself.
            if (ShownText::isMarked (c) && c != '\n' && c != '\r')
                c = ShownText::replacementMark;

            if (used + sizeOf (c, kind) > limit)
                break;

            used += sizeOf (c, kind);
            accepted.push_back (c);
        }

        return toString (accepted, 0, accepted.size());
    }

private:
    const Kind kind;
};

//==============================================================================
TextField::TextField (Kind k)
    : kind (k)
{
    limitTyping (*this, kind);
}

void TextField::limitTyping (juce::TextEditor& editor, Kind kind)
{
    editor.setInputFilter (new TypingLimit (kind), true);
}

void TextField::setText (const juce::String& newText, bool sendTextChangeMessage)
{
    setTextWhole = newText;
    setTextShown = ShownText::oneLine (newText);
    shownOneToOne = ShownText::fitsOneLine (newText);
    juce::TextEditor::setText (setTextShown, sendTextChangeMessage);
}

void TextField::takeEdits()
{
    const auto shownNow = juce::TextEditor::getText();

    if (shownNow == setTextShown)
        return;

    // What the field stands for now is as long as what it shows.
    setTextWhole = valueFor (shownNow);
    setTextShown = shownNow;
    shownOneToOne = true;
}

void TextField::insertTextAtCaret (const juce::String& text)
{
    takeEdits();
    juce::TextEditor::insertTextAtCaret (text);
}

bool TextField::keyPressed (const juce::KeyPress& key)
{
    takeEdits();
    return juce::TextEditor::keyPressed (key);
}

void TextField::performPopupMenuAction (int itemId)
{
    takeEdits();
    juce::TextEditor::performPopupMenuAction (itemId);
}

juce::String TextField::getText() const
{
    return valueFor (juce::TextEditor::getText());
}

juce::String TextField::valueFor (const juce::String& shownNow) const
{
    if (shownNow == setTextShown)
        return setTextWhole;

    if (! shownOneToOne)
        return shownNow;

    // The edited span lies between what still matches at the start and at the end; outside it
    // each shown character stands for the character of the text set at the same place.
    const auto before = charactersOf (setTextShown);
    const auto now = charactersOf (shownNow);
    const auto whole = charactersOf (setTextWhole);
    const auto shorter = juce::jmin (before.size(), now.size());

    size_t prefix = 0;

    while (prefix < shorter && before[prefix] == now[prefix])
        ++prefix;

    size_t suffix = 0;

    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;

    return toString (whole, 0, prefix) + toString (now, prefix, now.size() - suffix)
           + toString (whole, whole.size() - suffix, whole.size());
}
} // namespace kestra
