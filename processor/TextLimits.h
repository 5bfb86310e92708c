#pragma once

#include <juce_core/juce_core.h>

/** How long a text from outside may be: decided here, once, for everything the plug-in keeps,
    stores and shows.

    Texts come from host states, preset files, the clipboard, snapshots, settings files and
    typing. A text is bounded where it comes in, so that whatever the plug-in writes stays far
    below what its readers accept (a preset document, a snapshot, a host state, a bank's
    settings file): what the plug-in saves, it loads. In the framework's written XML a
    character takes at most 10 bytes ("&#1114111;"), so a text of maximumTextChars takes at
    most 40 KB, a path at most 33 KB (a byte at most 8: "&#56448;").
    [any thread but audio] */
namespace TextLimits
{
/** The longest path the system takes, in bytes of the name (its PATH_MAX, less the zero that
    ends it). A longer text is no path: it is never looked up, listed or shown as one. Where the
    plug-in reads one (a state, a document, the settings), it drops it, as if none were given: it
    can name no file, so nothing that could ever be opened is lost, and it never travels on into
    what the plug-in writes. */
constexpr size_t maximumPathBytes = 4095;

/** The longest name of one file or folder the system takes, in bytes (its NAME_MAX): what a name
    typed for a bank folder or a preset file may take with its extension. */
constexpr int maximumNameBytes = 255;

/** The longest one-line text the plug-in keeps, in characters: a preset's category, tags,
    rating and author, a bank's or a category's name, what a field takes from typing. Far
    longer than any of them needs to be, and far shorter than what would slow or break the
    drawing of one line. */
constexpr int maximumTextChars = 4096;

/** How much of a message (an alert, a question, a tooltip) is shown: at most this many lines
    of at most this many characters each. A message that names a file or quotes a text from
    outside can hold megabytes, and laying it all out would hold the editor for seconds; a few
    lines of a few hundred characters say what happened and fit the editor's alert card. */
constexpr int maximumShownLines = 12;
constexpr int maximumShownLineChars = 300;

/** How much of an alert's message (the editor's alert card, or the desktop's box when no editor
    is open) is laid out: more than a few lines, since the card grows with the text up to the
    editor's size, and a paragraph that names a file and the system's reason (a settings file
    that could not be written, a file kept aside) takes several hundred characters. What still
    does not fit the card is cut after its last line that does (ShownText::fittedMessage). */
constexpr int maximumAlertLines = 40;
constexpr int maximumAlertLineChars = 1000;

/** The most one character of a text, or one byte of a path, takes in the framework's written XML
    (attribute values, the only place texts from outside are written). Everything but a few ASCII
    characters is written as a reference: a character of the highest code point as "&#1114111;"
    (10 bytes); a byte that is no UTF-8 (U+DC80 ... U+DCFF) as "&#56575;" (8), more than any
    other byte of a path takes ('"' as "&quot;" 6, a character of two to four bytes at most 3.5 a
    byte). */
constexpr int maximumWrittenBytesPerChar = 10;
constexpr int maximumWrittenBytesPerPathByte = 8;

/** So a bounded text takes at most 40 KB written, and a path at most 32 KB. */
constexpr juce::int64 maximumWrittenTextBytes = (juce::int64) maximumTextChars * maximumWrittenBytesPerChar;
constexpr juce::int64 maximumWrittenPathBytes = (juce::int64) maximumPathBytes * maximumWrittenBytesPerPathByte;

/** The longest text kept where a number is stored as text (a value of the room): a double
    written out takes at most 24 characters. */
constexpr int maximumNumberChars = 32;

/** The longest text a message names (a file, a path): two lines or so of an alert, however long
    the text. */
constexpr int maximumMessageChars = 160;

/** The length of the text's UTF-8 in bytes, counted as a C string is (the framework's own count
    decodes every character, which for a text of megabytes costs tens of milliseconds). */
size_t bytesOf (const juce::String& text) noexcept;

/** Whether the text can name a file: not empty, and no longer than maximumPathBytes in the
    bytes it stands for. */
bool isPath (const juce::String& text);

/** The text when it can name a file, else empty. */
juce::String pathOrEmpty (const juce::String& text);

/** The text's first maximumTextChars characters (all of it when shorter). */
juce::String bounded (const juce::String& text);

/** The text for a message: all of it up to maximumChars characters, else its start and its end
    around "...", so that both the folders a path starts with and its file's name show. */
juce::String shortened (const juce::String& text, int maximumChars = maximumMessageChars);
} // namespace TextLimits
