/*
 * Reads and writes the library's XML files under byte limits. parseLibraryFile refuses an
 * oversized file before parsing and explains any failure in the caller's string. writeLibraryFile
 * serialises the document, checks its size against a limit that depends on the file it replaces,
 * parses the bytes back, and only then writes the whole file. bytesText formats the counts with
 * thousands separators for these messages.
 */
#include "library/LibraryXml.h"

#include "library/AtomicFile.h"
#include "engine/RegularFile.h"

namespace vesk::library
{
namespace
{
    /** The kinds of file the library writes. */
    const char* kindName (SafeXml::Kind kind)
    {
        jassert (kind != SafeXml::Kind::hostState);
        return kind == SafeXml::Kind::settings ? "settings file" : "Preset file";
    }
} // namespace

juce::String bytesText (juce::int64 bytes)
{
    auto digits = juce::String (bytes);
    juce::String grouped;

    for (int i = 0; i < digits.length(); ++i)
    {
        // A comma goes before each digit that starts a group of three counted from the end, but
        // never right after the sign. 1234567 gives "1,234,567" and -123456 gives "-123,456".
        if (i > 0 && (digits.length() - i) % 3 == 0 && digits[i - 1] != '-')
            grouped << ',';

        grouped << digits[i];
    }

    // Only exactly 1 takes the singular.
    return grouped + (bytes == 1 ? " byte" : " bytes");
}

std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file, SafeXml::Kind kind, juce::String* why)
{
    // The reader's own words give the size in tenths of a megabyte, which says nothing of a
    // file a few bytes over.
    if (const auto size = replacedBytesAt (file); size > SafeXml::maximumBytes (kind))
    {
        if (why != nullptr)
            *why = "it holds " + bytesText (size) + ", more than a " + kindName (kind) + " may hold ("
                   + bytesText (SafeXml::maximumBytes (kind)) + ")";

        return {};
    }

    juce::Result result = juce::Result::ok();
    auto document = SafeXml::parseFile (file, kind, &result);

    if (document == nullptr && why != nullptr)
        *why = result.failed() ? result.getErrorMessage() : juce::String ("it is no XML document");

    return document;
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

juce::int64 replacedBytesAt (const juce::File& file)
{
    // Anything that is not a regular file counts as 0 bytes. It therefore neither triggers a size
    // refusal nor raises the write allowance.
    return file != juce::File() && kestra::isRegularFile (file) ? file.getSize() : 0;
}

juce::MemoryBlock libraryFileBytes (const juce::XmlElement& document)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    return text.getMemoryBlock();
}

std::optional<juce::MemoryBlock> checkedLibraryBytes (const juce::XmlElement& document, SafeXml::Kind kind, juce::int64 replacedBytes,
                                                      juce::String& why, std::unique_ptr<juce::XmlElement>* readBack)
{
    auto bytes = libraryFileBytes (document);
    const auto size = (juce::int64) bytes.getSize();
    // The limit is the replaced file's size, held between largestWrittenBytes and maximumBytes. A
    // file already above the normal write limit may be rewritten at up to its own size, but never
    // beyond maximumBytes. With nothing replaced, 0 is raised to largestWrittenBytes.
    const auto allowed = juce::jlimit (largestWrittenBytes (kind), SafeXml::maximumBytes (kind), replacedBytes);

    if (size > allowed)
    {
        const auto largest = largestWrittenBytes (kind);
        // The "grow" wording is used only when the replaced file's size set the limit. Cutting "
        // bytes" from the first count reads as "grow from 1,200 to 1,300 bytes".
        why = allowed > largest && allowed == replacedBytes ? "it would grow from " + bytesText (replacedBytes).upToFirstOccurrenceOf (" ", false, false) + " to "
                                      + bytesText (size) + ", past the " + bytesText (largest) + " a " + kindName (kind) + " may grow to"
                                : "it would take " + bytesText (size) + ", more than the " + bytesText (largest) + " a "
                                      + kindName (kind) + " may take";
        return {};
    }

    juce::Result result = juce::Result::ok();
    // The bytes are parsed with the same kind's limits they will later be loaded under. The
    // explicit length is passed because the block has no terminating zero.
    auto readDocument = SafeXml::parse (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), kind, &result);

    if (readDocument == nullptr)
    {
        why = "it could not be read back (" + (result.failed() ? result.getErrorMessage() : juce::String ("no XML document"))
              + "); a text with many characters beyond plain letters and digits takes the reader much longer";
        return {};
    }

    if (readBack != nullptr)
        *readBack = std::move (readDocument);

    return bytes;
}

LibraryWrite writeLibraryFile (const juce::XmlElement& document, const juce::File& file, SafeXml::Kind kind, ExistingFile existing)
{
    juce::String why;
    // Only a replace passes the old size, so a new file is held to largestWrittenBytes.
    const auto bytes = checkedLibraryBytes (document, kind, existing == ExistingFile::replace ? replacedBytesAt (file) : 0, why);

    if (! bytes.has_value())
        return { LibraryWrite::Status::refused, why };

    if (const auto written = kestra::writeWholeFile (file, *bytes, existing); written.failed())
        return { LibraryWrite::Status::failed, written.getErrorMessage() };

    // The default LibraryWrite is returned when the whole file was written.
    return {};
}
} // namespace vesk::library
