#include "library/LibraryXml.h"

#include "library/AtomicFile.h"
#include "processor/SafeXml.h"

namespace vesk::library
{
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
    return kestra::writeWholeFile (file, libraryFileBytes (document), existing);
}

bool writeLibraryFile (const juce::XmlElement& document, const juce::File& file)
{
    return writeLibraryFile (document, file, ExistingFile::replace).wasOk();
}
} // namespace vesk::library
