#include "library/LibraryXml.h"

#include "processor/SafeXml.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::library
{
namespace
{
    /** Where a write to the path lands: the file a symbolic link points to, so that writing
        through a link edits the linked file instead of replacing the link. */
    juce::String writeTargetOf (const juce::File& file)
    {
        char resolved[PATH_MAX];

        if (realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved);

        return file.getFullPathName();
    }

    bool writeAll (int descriptor, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (descriptor, bytes, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            size -= (size_t) written;
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file)
{
    return SafeXml::parseFile (file);
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

bool writeLibraryFile (const juce::XmlElement& document, const juce::File& file)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    const auto target = writeTargetOf (file);
    const auto folder = target.upToLastOccurrenceOf ("/", true, false);
    const auto name = target.fromLastOccurrenceOf ("/", false, false);

    // The temporary file is hidden, so that a listing made meanwhile (or after a crash) never
    // shows it as a preset of its own.
    const auto stem = name.getNumBytesAsUTF8() <= 200 ? name : juce::String ("write");
    const auto temporary = folder + "." + stem + "-" + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp";

    struct stat existing {};
    const auto keepMode = ::stat (target.toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode);

    const auto descriptor = ::open (temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (descriptor < 0)
        return false;

    auto ok = writeAll (descriptor, text.getData(), text.getDataSize());

    if (ok && keepMode)
        ok = ::fchmod (descriptor, existing.st_mode & 07777) == 0;

    ok = (::fsync (descriptor) == 0) && ok;
    ok = (::close (descriptor) == 0) && ok;
    ok = ok && std::rename (temporary.toRawUTF8(), target.toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporary.toRawUTF8());

    return ok;
}
} // namespace vesk::library
