#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The one way to read an XML document that comes from outside the running instance: host
    states, preset files, the clipboard, snapshot texts, settings files and whatever later reads
    XML from disk or the network.

    The framework's reader trusts its input in three ways that a damaged or hostile document
    turns into a hang, a crash or a read of an unrelated file:
    - a processing instruction ("<?...?>") inside an element, followed by text, makes it step
      back onto the instruction for ever (100% CPU, never returning);
    - a document type declaration lets the document name files to read (an external subset or
      entity, which may be a FIFO that never ends) and entities that expand without bound;
    - every nested element costs two stack frames, so a document nested a million deep
      overflows the calling thread's stack.

    These functions first check the text with a single linear pass over a strict form of XML
    (the form the framework writes: elements, attributes in quotes, character and entity
    references, comments, CDATA, an XML declaration or other instructions before the root
    only, no document type declaration, at most maximumDepth levels) and hand only such text to
    the framework. Anything else is refused promptly with a null result, which every caller
    already treats as "no document". [any thread but audio]
*/
namespace SafeXml
{
/** Levels of nested elements accepted, the root being level 1; far deeper than any document
    of ours, and shallow enough for any thread's stack. */
constexpr int maximumDepth = 64;

/** The largest file read by parseFile. */
constexpr juce::int64 maximumFileBytes = 64 * 1024 * 1024;

/** Why the text cannot be handed to the framework's reader; ok when it can. */
juce::Result check (const juce::String& text);

/** The document's root element, or null when the text is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** The same for a file's text (UTF-8 or UTF-16 with a byte-order mark). Only a regular file of
    at most maximumFileBytes is opened: a FIFO or a device would never end. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** The same for the framework's binary XML form of a host state (magic number, length, text),
    as juce::AudioProcessor::copyXmlToBinary writes it. */
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes);

/** A file's text as parseFile reads it (UTF-8, or UTF-16 with a byte-order mark); nothing when
    it is no regular file, is larger than maximumFileBytes or cannot be read. */
std::optional<juce::String> readFileText (const juce::File& file);

/** Where the root element's start tag lies in a document's text, so that a document this reader
    refuses can still have attributes of its root changed in place, everything else kept as it
    is. The prolog is passed over whatever it holds (a document type declaration is skipped,
    never acted on: no entity is expanded and no file is read), and the tag is read as far as the
    ">" or "/>" that closes it. Nothing is handed to the framework's reader. */
struct RootStartTag
{
    struct Attribute
    {
        juce::String name;
        int valueStart = 0, valueEnd = 0;   // the value's characters, between its quotes
    };

    std::vector<Attribute> attributes;      // in the order of the text, repeated names included
    int end = 0;                            // the "/" of a closing "/>", or the ">"
};

/** The root's start tag; nothing when the text holds no complete one. Character indices. */
std::optional<RootStartTag> findRootStartTag (const juce::String& text);
} // namespace SafeXml
