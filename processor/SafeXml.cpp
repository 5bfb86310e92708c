/*
 * Reads XML that arrives as text, as file bytes or in the framework's binary host-state form, and
 * checks it before the framework's parser sees it. Each path first refuses a document larger than
 * maximumBytes for its kind. parse then runs the Scanner over the text's UTF-8, adding a
 * per-element attribute cap for settings, and hands the text to juce::parseXML only if that pass
 * succeeds. The optional why is overwritten at each step, so the caller ends up with the last
 * reason set: ok, a size refusal, a scan refusal, a read failure or "no XML document".
 */
#include "processor/SafeXml.h"

#include "engine/RegularFile.h"
#include "processor/SafeXmlScanner.h"
#include "processor/TextLimits.h"

namespace SafeXml
{
namespace
{
    juce::String sizeText (juce::int64 bytes)
    {
        // Below one MB a size rounds up to whole KB, so 1 byte gives 1 KB and 1025 bytes give 2
        // KB. From one MB on it is shown in MB with one decimal, so 1572864 bytes give 1.5 MB.
        return bytes < 1024 * 1024 ? juce::String ((bytes + 1023) / 1024) + " KB"
                                   : juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
    }

    juce::Result tooLarge (juce::int64 bytes, Kind kind)
    {
        // Any kind other than settings and preset is named a host state.
        const auto* what = kind == Kind::settings ? "settings file" : kind == Kind::preset ? "preset document" : "host state";
        return juce::Result::fail ("it is larger (" + sizeText (bytes) + ") than any " + what + " of this system can be ("
                                   + sizeText (maximumBytes (kind)) + ")");
    }

    void setWhy (juce::Result* why, const juce::Result& result)
    {
        if (why != nullptr)
            *why = result;
    }

    /** The text of a file's bytes (UTF-8, or UTF-16 after its byte-order mark). */
    juce::String textOfBytes (const void* data, size_t size)
    {
        // createStringFromData reads UTF-16 after a byte-order mark and UTF-8 otherwise, matching
        // the header's promise for files.
        return juce::String::createStringFromData (data, (int) size);
    }

    /** The text's own UTF-8, as the framework's reader reads it. */
    Units unitsOf (const juce::String& text)
    {
        // The scanner walks the same UTF-8 bytes whose length parse compares against the cap.
        return { text.toRawUTF8(), TextLimits::bytesOf (text), Units::Form::text };
    }
} // namespace

juce::Result check (const juce::String& text)
{
    return Scanner (unitsOf (text), Scanner::Extent::wholeDocument).run();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Kind kind, juce::Result* why)
{
    const auto bytes = (juce::int64) TextLimits::bytesOf (text);
    // Size comes first, so an oversized text is never scanned. Only settings get the attribute
    // cap.
    const auto checked = bytes > maximumBytes (kind)   ? tooLarge (bytes, kind)
                         : kind == Kind::settings       ? Scanner (unitsOf (text), Scanner::Extent::wholeDocument, maximumSettingsAttributes).run()
                                                        : check (text);
    // why takes the check's result even when it is ok, so a later parser failure is the only thing
    // that can replace it.
    setWhy (why, checked);

    if (checked.failed())
        return {};

    auto document = juce::parseXML (text);

    if (document == nullptr)
        setWhy (why, juce::Result::fail ("it is no XML document"));

    return document;
}

std::optional<juce::MemoryBlock> readFileBytes (const juce::File& file, Kind kind, juce::Result* why)
{
    setWhy (why, juce::Result::ok());

    // Refused from the directory entry, before anything is read.
    if (const auto size = file.getSize(); size > maximumBytes (kind) && kestra::isRegularFile (file))
    {
        // Only a regular file is refused by size here. Any other kind of file is left to
        // readRegularFile.
        setWhy (why, tooLarge (size, kind));
        return {};
    }

    juce::MemoryBlock bytes;

    if (! kestra::readRegularFile (file, maximumBytes (kind), bytes))
    {
        setWhy (why, juce::Result::fail ("it cannot be read as a file"));
        return {};
    }

    return bytes;
}

juce::String textOfFile (const juce::MemoryBlock& bytes)
{
    return textOfBytes (bytes.getData(), bytes.getSize());
}

std::optional<juce::String> readFileText (const juce::File& file, Kind kind, juce::Result* why)
{
    const auto bytes = readFileBytes (file, kind, why);
    return bytes.has_value() ? std::optional<juce::String> (textOfFile (*bytes)) : std::nullopt;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Kind kind, juce::Result* why)
{
    const auto bytes = readFileBytes (file, kind, why);
    return bytes.has_value() ? parseFileBytes (bytes->getData(), bytes->getSize(), kind, why) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseFileBytes (const void* data, size_t size, Kind kind, juce::Result* why)
{
    if ((juce::int64) size > maximumBytes (kind))
    {
        setWhy (why, tooLarge ((juce::int64) size, kind));
        return {};
    }

    return parse (textOfBytes (data, size), kind, why);
}

std::optional<FoundAttributes> readChildAttributes (const juce::String& text, const std::vector<ChildAttribute>& wanted)
{
    Scanner::Collector collector (wanted);

    if (Scanner (unitsOf (text), Scanner::Extent::wholeDocument, std::numeric_limits<int>::max(), &collector).run().failed())
        return {};

    return std::move (collector.found);
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, juce::Result* why)
{
    // The framework's layout: a little-endian magic number, the text's length, the text.
    constexpr juce::uint32 magic = 0x21324356;
    // why starts as this failure, so each early return below reports it without setting it again.
    setWhy (why, juce::Result::fail ("it is no state of this system"));

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The text runs to the lesser of the stored length and the bytes present, so a 100-byte block
    // claiming 500 yields 92 bytes.
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    if (textBytes > maximumHostStateBytes)
    {
        setWhy (why, tooLarge (textBytes, Kind::hostState));
        return {};
    }

    // parse checks this text again, by its UTF-8 length as a host state.
    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes), Kind::hostState, why);
}

std::optional<FileHead> readFileHead (const juce::File& file, Kind kind, juce::Result* why)
{
    setWhy (why, juce::Result::ok());
    juce::String whyNot;
    FileHead head;
    head.file = kestra::openRegularFile (file, &whyNot);

    if (head.file == nullptr)
    {
        setWhy (why, juce::Result::fail ("it cannot be read as a file: " + whyNot));
        return {};
    }

    // The stream ends where the file ended when it was opened; a file cut short meanwhile fails.
    head.fileSize = head.file->getTotalLength();
    // The head is the whole file, capped at maximumBytes (kind): a 3 MB settings file gives a 1 MB
    // head.
    const auto headSize = (size_t) headBytes (head.fileSize, kind);
    head.bytes.setSize (headSize);

    // A short read fails rather than yielding a partial head.
    if ((size_t) head.file->read (head.bytes.getData(), (int) headSize) != headSize)
    {
        setWhy (why, juce::Result::fail ("it cannot be read as a file: " + head.file->getStatus().getErrorMessage()));
        return {};
    }

    return head;
}

std::optional<RootStartTag> findRootStartTagInHead (const void* data, size_t size, juce::int64 fileSize, Kind kind, juce::Result* why)
{
    // The tag must end within the head: else a file that holds none would be scanned to its end,
    // and a tag of any size held whole.
    const auto head = headBytes (fileSize, kind);
    // data is clamped to the head, so a caller holding more bytes searches the same span a head
    // reader would.
    auto tag = findRootStartTag (data, (size_t) juce::jmin ((juce::int64) size, head), why);

    // The reason is replaced only when the file runs past the head. For a whole file, the reason
    // from findRootStartTag stands.
    if (! tag.has_value() && head < fileSize)
        setWhy (why, juce::Result::fail ("no root start tag ends within its first " + sizeText (head)));

    return tag;
}
} // namespace SafeXml
