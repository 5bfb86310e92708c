#include "library/LibraryXml.h"

#include "library/AtomicFile.h"
#include "processor/SafeXml.h"

#include <climits>
#include <cstdlib>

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
} // namespace

std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file)
{
    // Bank settings files are no larger than presets.
    return SafeXml::parseFile (file, SafeXml::Kind::preset);
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

juce::MemoryBlock libraryFileBytes (const juce::XmlElement& document)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    return text.getMemoryBlock();
}

juce::Result writeLibraryFile (const juce::XmlElement& document, const juce::File& file, ExistingFile existing)
{
    const auto bytes = libraryFileBytes (document);
    const juce::File target (existing == ExistingFile::replace ? writeTargetOf (file) : file.getFullPathName());
    AtomicFileWriter writer (target.getParentDirectory());

    if (! writer.isOpen())
        return juce::Result::fail ("No file can be written in \"" + target.getParentDirectory().getFullPathName() + "\".");

    if (! writer.write (bytes.getData(), bytes.getSize()))
        return juce::Result::fail ("The disk refused the file's content.");

    return writer.commit (target, existing);
}

bool writeLibraryFile (const juce::XmlElement& document, const juce::File& file)
{
    return writeLibraryFile (document, file, ExistingFile::replace).wasOk();
}
} // namespace vesk::library
