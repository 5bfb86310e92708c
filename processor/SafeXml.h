#pragma once

#include "engine/RegularFileInputStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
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
      overflows the calling thread's stack;
    - an attribute value costs its length once per reference it holds (see
      maximumAttributeCopying), so a few MB of "&amp;" keep it busy for minutes.

    These functions first check the text with a single linear pass over a strict form of XML
    (the form the framework writes: elements, attributes in quotes, character and entity
    references, comments, CDATA, an XML declaration or other instructions before the root
    only, no document type declaration, names in ASCII and XML's own whitespace in tags (the
    framework's reader takes more, some of it by the system's locale), at most maximumDepth
    levels, values that cost at most maximumValueCopying each and maximumAttributeCopying
    together) and hand only such text to the framework; a document larger than any of its kind
    is refused before it is read.
    Anything else is refused promptly with a null result, which every caller already treats as
    "no document". [any thread but audio]
*/
namespace SafeXml
{
/** Levels of nested elements accepted, the root being level 1; far deeper than any document
    of ours, and shallow enough for any thread's stack. */
constexpr int maximumDepth = 64;

/** What a document is, which sets the largest size it may have. */
enum class Kind
{
    settings,   // a global settings file, a bank's settings file
    preset,     // a preset file, the clipboard, one snapshot, the room text inside a preset, a notifier reply
    hostState   // the host's state block
};

/** The largest document of each kind, in bytes of its file or of its UTF-8 text; anything larger
    is refused before it is read. A settings file holds a few KB (its largest value, the browser's
    column layout, about 1 KB); a preset document about 10 KB, a few hundred KB with very long
    texts. A host state is a preset document and its eight texts plus ten snapshots, each a preset
    document in Base64 (4/3 of its size), so its cap follows from the preset's. */
constexpr juce::int64 maximumSettingsBytes = 1024 * 1024;
constexpr juce::int64 maximumPresetBytes = 1024 * 1024;
constexpr juce::int64 maximumHostStateBytes = 16 * 1024 * 1024;
static_assert (maximumHostStateBytes >= (1 + 10 * 4 / 3 + 1) * maximumPresetBytes, "a state must hold ten snapshots");

constexpr juce::int64 maximumBytes (Kind kind) noexcept
{
    return kind == Kind::settings ? maximumSettingsBytes : kind == Kind::preset ? maximumPresetBytes : maximumHostStateBytes;
}

/** The most attributes one element of a settings document may have: a settings file holds one
    attribute per setting, this product's about forty, the maker-wide file a few for each product.
    The settings store sorts its element's attributes, and the framework's element adds each one
    after a walk over all it has: the 65,000 attributes that fit in a settings file held the
    host's thread for half a minute; a thousand take a new store about 6 ms to read. */
constexpr int maximumSettingsAttributes = 1024;

/** The framework's reader builds an attribute value piece by piece (each run of plain text, each
    character or entity reference), and every piece copies and measures all of the value read so
    far: a value of n pieces costs n times its length, quadratic in a value full of references.
    The check weighs each value of more than one piece as pieces x length (its length as written)
    and refuses a document with a value past maximumValueCopying, or whose values together pass
    maximumAttributeCopying.

    Both follow what the plug-in writes itself. The framework writes every character but a few
    ASCII ones as a reference, so a text of the longest the plug-in keeps (TextLimits) may be all
    references: 4096 pieces of up to 10 characters, 168 M for the value; a path 4095 pieces of up
    to 8, 134 M. A host state holds ten such texts and four paths, 2.2 G in all (the bound is
    checked where the writers' limits are worked out, PresetDocument). Measured, the framework
    reads values that reach the total bound in about 20 ms; a single value of 20,000 "&amp;"
    (2 G) is refused. */
constexpr juce::int64 maximumValueCopying = 256 * 1024 * 1024;
constexpr juce::int64 maximumAttributeCopying = 4LL * 1024 * 1024 * 1024;

/** Why the text cannot be handed to the framework's reader; ok when it can. */
juce::Result check (const juce::String& text);

/** The document's root element, or null when the text is refused (larger than its kind allows,
    a settings document with an element of more than maximumSettingsAttributes attributes, or
    refused by check) or does not parse. When given, why is set to the reason of a refusal. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Kind kind, juce::Result* why = nullptr);

/** The same for a file's text (UTF-8 or UTF-16 with a byte-order mark). Only a regular file of
    at most maximumBytes (kind) is read: a larger one is refused from its size alone, and a FIFO
    or a device would never end. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Kind kind, juce::Result* why = nullptr);

/** The same for a whole file's bytes, as parseFile takes them from the file: a writer that must
    never leave a file its reader refuses asks this of what it is about to write. */
std::unique_ptr<juce::XmlElement> parseFileBytes (const void* data, size_t size, Kind kind, juce::Result* why = nullptr);

/** The same for the framework's binary XML form of a host state (magic number, length, text),
    as juce::AudioProcessor::copyXmlToBinary writes it; at most maximumHostStateBytes of text. */
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, juce::Result* why = nullptr);

/** A file's text as parseFile reads it (UTF-8, or UTF-16 with a byte-order mark); nothing when
    it is no regular file, is larger than maximumBytes (kind) or cannot be read. */
std::optional<juce::String> readFileText (const juce::File& file, Kind kind, juce::Result* why = nullptr);

/** The same file's bytes, as they are, for a writer that keeps what it does not change. */
std::optional<juce::MemoryBlock> readFileBytes (const juce::File& file, Kind kind, juce::Result* why = nullptr);

/** The text of a file's bytes, as the readers here take it. */
juce::String textOfFile (const juce::MemoryBlock& bytes);

/** A few attribute values of the root's children, read without building the document, for a
    reader that shows a handful of values of many documents. Each wanted value names a child
    (compared without case) and an attribute (compared exactly); as with the framework's own
    look-ups, only the first child of that name counts and its first attribute of that name.
    Values are decoded as the framework's reader decodes them; a missing one is empty. Nothing
    when check refuses the text. */
struct ChildAttribute
{
    juce::String child, attribute;
};

struct FoundAttributes
{
    juce::StringArray values;           // one per wanted value, in the order asked for
    juce::StringArray children;         // the wanted children the root has, named as asked for
};

std::optional<FoundAttributes> readChildAttributes (const juce::String& text, const std::vector<ChildAttribute>& wanted);

/** Where the root element's start tag lies in a document's bytes, so that its root's attributes
    can be read without reading the rest, and changed in place, every other byte kept as it is:
    the maker-wide settings file is shared with other products, which may write it at any size,
    in forms and encodings of their own. The bytes are read as UTF-16 after its byte-order mark
    (either order), else as units of one byte: UTF-8 (after its mark or not) and every encoding
    that writes ASCII as ASCII, since all the markup is ASCII. The prolog is passed over whatever
    it holds (a document type declaration is skipped, never acted on: no entity is expanded and
    no file is read), and the tag is read as far as the ">" or "/>" that closes it, in one forward
    pass, by the scanner that checks every document for the framework's reader: where that reader
    takes a document, it finds the same root and the same attributes. Names may hold characters
    beyond ASCII (a unit beyond ASCII counts as part of a name); whitespace is XML's alone. */
struct RootStartTag
{
    struct Attribute
    {
        std::string name;                       // the name's bytes, as the document has them
        size_t valueStart = 0, valueEnd = 0;    // the value's bytes, between its quotes
    };

    size_t unitBytes = 1;                       // 2 in UTF-16
    bool bigEndian = false;                     // the order of UTF-16's bytes
    std::string name;                           // the root's name's bytes
    std::vector<Attribute> attributes;          // in the order of the document, repeated names included
    size_t start = 0;                           // the byte offset of its "<"
    size_t end = 0;                             // the byte offset of the "/" of a closing "/>", or of the ">"
};

/** The root's start tag; nothing when the bytes hold no complete one, with the reason in why
    when given. */
std::optional<RootStartTag> findRootStartTag (const void* data, size_t size, juce::Result* why = nullptr);

/** The attributes of the tag found in the same bytes, as the framework's reader would give them
    (values decoded as it decodes them), in the document's order, repeated names included. Only
    names of ASCII name characters are given: this system reads no others. Linear in the tag's
    size. */
std::vector<std::pair<juce::String, juce::String>> rootAttributes (const void* data, size_t size, const RootStartTag& tag);

/** The root's name as text; empty when it holds a character beyond ASCII. */
juce::String rootName (const RootStartTag& tag);

/** The document's bytes with the root's attributes of these names set to these values: those
    the tag (found in the same bytes) has are changed where they stand (of a repeated name the
    first, which the framework's element takes, and the last, which the settings store takes),
    the others added at the end of its start tag, in the document's encoding; every other byte
    as it was. A value is written in ASCII as the framework writes it (every character but a few
    as a reference), the apostrophe as a reference too, so that it fits either quote and any
    encoding. Linear in the document's size and the values'. */
std::string withRootAttributesSet (const void* data, size_t size, const RootStartTag& tag,
                                   const std::vector<std::pair<juce::String, juce::String>>& values);

/** How many of a file's first bytes a reader of its root's start tag alone reads: a document
    shared with other programs may be of any size, and only its first maximumBytes (kind) are read
    (all of it when it is no larger). */
constexpr juce::int64 headBytes (juce::int64 fileSize, Kind kind) noexcept
{
    return fileSize < maximumBytes (kind) ? fileSize : maximumBytes (kind);
}

/** The start of a file, its first headBytes, for a reader of its root's start tag alone. The file
    is opened once, as readFileBytes opens it, and stays open for a writer that copies the rest. */
struct FileHead
{
    juce::MemoryBlock bytes;
    juce::int64 fileSize = 0;                           // when it was opened
    std::unique_ptr<kestra::RegularFileInputStream> file; // open, placed after the head

    bool isWholeFile() const noexcept { return (juce::int64) bytes.getSize() == fileSize; }
};

/** The file's head; nothing when it is no regular file or cannot be read, with the reason in why
    when given. */
std::optional<FileHead> readFileHead (const juce::File& file, Kind kind, juce::Result* why = nullptr);

/** The root's start tag of a file of fileSize bytes as a reader of its head finds it: within its
    first headBytes (fileSize, kind), which data holds (it may hold more); a tag that does not end
    within them is none, with the reason in why. The reader of a file's settings and the writer
    that checks the file it is about to write both ask this, with one bound, so that a save never
    writes a file whose settings its reader can't find. */
std::optional<RootStartTag> findRootStartTagInHead (const void* data, size_t size, juce::int64 fileSize, Kind kind,
                                                    juce::Result* why = nullptr);
} // namespace SafeXml
