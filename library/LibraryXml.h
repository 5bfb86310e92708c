#pragma once

#include "library/AtomicFile.h"
#include "processor/SafeXml.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace vesk::library
{
/** The one way the library reads an XML file (preset files, bank settings files): the system's
    guarded reader (SafeXml), so a damaged file is refused promptly and a document never names
    other files to read. Null when the file can't be read or is no XML document of that kind;
    why, when given, then says why (a file over the kind's size is said so in bytes). [any thread] */
std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file, SafeXml::Kind kind = SafeXml::Kind::preset,
                                                    juce::String* why = nullptr);

/** The first child element of that name, compared without case; null when there is none. */
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);

/** How far below the reader's size for its kind (SafeXml::maximumBytes) a file the library writes
    stays. The reader takes a file up to that size, so a file the library wrote at the very edge
    would be lost to it after any program added a few bytes to it: a byte-order mark, longer line
    ends, its own indentation. A write that does not make a file larger may use the margin, so
    that a file already in it can always be made smaller. */
constexpr juce::int64 writeMarginBytes = 64 * 1024;

/** The largest file of that kind the library makes larger or new. */
constexpr juce::int64 largestWrittenBytes (SafeXml::Kind kind) noexcept
{
    return SafeXml::maximumBytes (kind) - writeMarginBytes;
}

/** The size of the regular file at the path, which a write there would replace; 0 when there is
    none. */
juce::int64 replacedBytesAt (const juce::File& file);

/** The document's text as the library writes it, once the system's reader is known to take it
    back as a document of that kind: no larger than largestWrittenBytes (kind), or than
    replacedBytes (the file it replaces) when that is larger but still within the reader's
    size, and passed by the reader's check (SafeXml::check: among other things, no attribute
    value of so many character references that reading it would take too long; every
    character beyond plain ASCII letters, digits and punctuation is written as one). Nothing
    otherwise, with why set to the reason, a clause to show ("it would take 1,048,683 bytes,
    more than the 983,040 it may take"). When readBack is given it receives the document the
    reader makes of the text. [any thread] */
std::optional<juce::MemoryBlock> checkedLibraryBytes (const juce::XmlElement& document, SafeXml::Kind kind, juce::int64 replacedBytes,
                                                      juce::String& why, std::unique_ptr<juce::XmlElement>* readBack = nullptr);

/** How a write of a library file went. */
struct LibraryWrite
{
    enum class Status
    {
        written,
        refused,    // the reader would not take it back: nothing was written
        failed      // the disk did not take it: the old file is as it was
    };

    Status status = Status::written;
    juce::String reason;    // why it was refused or failed, a clause to show

    bool wasWritten() const noexcept { return status == Status::written; }
};

/** Writes the whole document in the framework's default text format through the system's one
    atomic writer (kestra::writeWholeFile), once checkedLibraryBytes has passed it for its kind:
    a refused or failed write leaves the old file as it was, a link is written through, the
    replaced file keeps its permission bits. With ExistingFile::keep it fails instead of
    replacing anything at the path (a link there included). [any thread] */
LibraryWrite writeLibraryFile (const juce::XmlElement& document, const juce::File& file, SafeXml::Kind kind,
                               ExistingFile existing = ExistingFile::replace);

/** The document's text as the library writes it. */
juce::MemoryBlock libraryFileBytes (const juce::XmlElement& document);

/** A count of bytes as the person reads it: "1,048,683 bytes". */
juce::String bytesText (juce::int64 bytes);
} // namespace vesk::library
