#pragma once

#include "processor/SafeXml.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

// The one scanner of XML documents from outside, shared by the guarded reader (SafeXml.cpp) and
// by the reader and in-place editor of a root's start tag (SafeXmlRootTag.cpp): where they all
// read with one scanner, they can never disagree on where the root's start tag is or what its
// attributes are.

namespace SafeXml
{
/** A document's code units, read in one forward pass. All the markup is ASCII, so it is found in
    units of one byte (UTF-8, with or without its byte-order mark, and any encoding that writes
    ASCII as ASCII) and in UTF-16 units after its byte-order mark (either order). A zero unit
    ends the document, as it ends the text the framework reads. */
class Units
{
public:
    enum class Form
    {
        text,       // a string's own UTF-8, as it is
        fileBytes   // a file's bytes: UTF-16 after its byte-order mark, else bytes after any UTF-8 mark
    };

    Units (const void* data, size_t size, Form form);

    /** The unit at index i; 0 at the end or past it. */
    int operator[] (size_t i) const noexcept
    {
        if (i >= count)
            return 0;

        const auto* unit = bytes + start + i * width;

        if (width == 1)
            return unit[0];

        return bigEndian ? (unit[0] << 8) | unit[1] : (unit[1] << 8) | unit[0];
    }

    size_t offsetOf (size_t i) const noexcept { return start + std::min (i, count) * width; }
    size_t indexAt (size_t offset) const noexcept { return offset > start ? (offset - start) / width : 0; }
    size_t size() const noexcept { return count; }
    size_t unitBytes() const noexcept { return width; }
    bool isBigEndian() const noexcept { return bigEndian; }
    const juce::uint8* data() const noexcept { return bytes; }

    /** The text of the units from begin to end, as the framework reads it from the same
        document (String::createStringFromData of a file's bytes). */
    juce::String textOf (size_t begin, size_t end) const;

    /** The value of an attribute, between its quotes, as the framework's reader gives it: plain
        text as it is, every reference the scanner accepts decoded as that reader decodes it. */
    juce::String attributeValue (size_t begin, size_t end) const;

private:
    const juce::uint8* bytes;
    size_t start = 0, width = 1, count = 0;
    bool bigEndian = false;
};

/** One pass over a document in the framework's reader's own terms: wherever it accepts, the
    framework's reader sees the same structure, so the depth counted here is the depth it
    recurses to; wherever the two could read a construct differently, it refuses. Where the
    framework's reader is looser than XML, XML holds: whitespace is space, tab, CR and LF alone
    (the framework's takes more, some of it by the system's locale). A comment opened at "<!--"
    ends at the first "-->" after that, an instruction opened at "<?" at the first "?>" after
    that, as in XML and the framework's reader.

    It reads either the whole document (what the framework's reader may be given: no
    declaration, names in ASCII, bounded depth and copying), or the prolog and the root's start
    tag alone (a document shared with other programs, whose prolog may hold a document type
    declaration, skipped and never acted on, and whose names may hold characters beyond ASCII).
    Both read the root's start tag the same way. */
class Scanner
{
public:
    enum class Extent
    {
        wholeDocument,
        rootStartTag
    };

    /** What a scan gathers of the root's children for readChildAttributes. */
    struct Collector
    {
        explicit Collector (const std::vector<ChildAttribute>& w);

        const std::vector<ChildAttribute>& wanted;
        FoundAttributes found;
        std::vector<bool> taken = std::vector<bool> (wanted.size(), false);
    };

    Scanner (Units units, Extent extent, int maximumAttributes = std::numeric_limits<int>::max(), Collector* collector = nullptr);

    juce::Result run();

    /** The root's start tag, once a run has read it whole. */
    const std::optional<RootStartTag>& getRootStartTag() const noexcept { return rootTag; }

private:
    int unit (size_t offset = 0) const noexcept { return units[i + offset]; }
    bool startsWith (const char* literal) const noexcept;
    bool skipPast (const char* literal) noexcept;       // false when the literal never comes
    void skipWhitespace() noexcept;
    bool skipDeclaration() noexcept;                    // from its "<!" past its ">"; false when it never ends
    void fail (const char* reason);                     // the first reason stays

    bool prolog();                                      // whitespace, comments, instructions (and declarations) before the root
    void markup();                                      // at a "<" inside an element
    void tag (bool isRoot);                             // "<name", attributes, then "/>" or ">"
    bool name (size_t& end);                            // past a name, its end in end; false when it is refused
    bool reference();                                   // past a reference; false when it is refused

    juce::String firstWantedChild (const juce::String& childName);
    void collect (const juce::String& child, const juce::String& attribute, size_t valueStart, size_t valueEnd);

    const Units units;
    const Extent extent;
    const int attributesPerElement;
    Collector* const collector;
    size_t i = 0;
    int depth = 0;
    juce::int64 attributeCopying = 0;
    juce::String error;
    std::optional<RootStartTag> rootTag;
};
} // namespace SafeXml
