#pragma once

#include "library/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk::library
{
/** The one way the library reads an XML file (preset files, bank settings files): the system's
    guarded reader (SafeXml), so a damaged file is refused promptly and a document never names
    other files to read. Null when the file can't be read or is no XML document. [any thread] */
std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file);

/** The first child element of that name, compared without case; null when there is none. */
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);

/** Writes the whole document in the framework's default text format through the system's one
    atomic writer (kestra::writeWholeFile): a failed write leaves the old file as it was, a
    link is written through, the replaced file keeps its permission bits. False when the file
    could not be written. [any thread] */
bool writeLibraryFile (const juce::XmlElement& document, const juce::File& file);

/** The same write with its reason on failure; with ExistingFile::keep it fails instead of
    replacing anything at the path (a link there included). [any thread] */
juce::Result writeLibraryFile (const juce::XmlElement& document, const juce::File& file, ExistingFile);

/** The document's text as the library writes it. */
juce::MemoryBlock libraryFileBytes (const juce::XmlElement& document);
} // namespace vesk::library
