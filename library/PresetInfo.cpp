/*
 * Reads what a preset file stores. readStoredIrPaths takes the two IR paths from an already parsed
 * document. readPresetInfo pulls only the table's values straight from the file text. irFileOf and
 * existingIrPath turn a stored path into a file, taken against the preset's folder. Both readers
 * turn every backslash into "/", so a stored "irs\hall.wav" resolves the same as "irs/hall.wav".
 */
#include "library/PresetInfo.h"

#include "library/LibraryXml.h"
#include "processor/SafeXml.h"

namespace vesk::library
{
StoredIrPaths readStoredIrPaths (const juce::XmlElement& presetRoot)
{
    StoredIrPaths paths;

    // Only the first "STATE" child is used, its name matched without case; when there is none,
    // both paths stay empty.
    if (const auto* state = findChildIgnoringCase (presetRoot, "STATE"))
    {
        paths.waveFile = state->getStringAttribute ("WaveFile").replaceCharacter ('\\', '/');
        paths.waveFile2 = state->getStringAttribute ("WaveFile2").replaceCharacter ('\\', '/');
    }

    return paths;
}

PresetInfo readPresetInfo (const juce::File& presetFile)
{
    // A bank is listed whenever the editor opens: only the few values the table shows are read,
    // without building the document, and a file larger than any preset is refused by its size.
    enum { category, tags, rating, author, mode, waveFile, waveFile2 };
    // Built once. Its order must match the enum above, because the values come back by index in
    // this order.
    static const std::vector<SafeXml::ChildAttribute> shown { { "ATTRIBUTES", "Category" }, { "ATTRIBUTES", "Tags" },
                                                              { "ATTRIBUTES", "Rating" },   { "ATTRIBUTES", "Author" },
                                                              { "STATE", "ConvolutionMode" }, { "STATE", "WaveFile" },
                                                              { "STATE", "WaveFile2" } };
    PresetInfo info;
    const auto text = SafeXml::readFileText (presetFile, SafeXml::Kind::preset);
    const auto found = text.has_value() ? SafeXml::readChildAttributes (*text, shown) : std::nullopt;

    // "ATTRIBUTES" is required even though the IR paths sit in "STATE": a file without it gives no
    // IR paths and a count of 0.
    if (! found.has_value() || ! found->children.contains ("ATTRIBUTES"))
        return info;

    const auto& values = found->values;
    info.category = values[category];
    info.tags = values[tags];
    info.rating = values[rating];
    info.author = values[author];
    info.mode = values[mode];
    info.waveFile = values[waveFile].replaceCharacter ('\\', '/');
    info.waveFile2 = values[waveFile2].replaceCharacter ('\\', '/');
    // With only WaveFile2 stored, this gives 0 + 1 = 1.
    info.irCount = (info.waveFile.isNotEmpty() ? 1 : 0) + (info.waveFile2.isNotEmpty() ? 1 : 0);
    return info;
}

juce::File irFileOf (const juce::File& presetFile, const juce::String& storedPath)
{
    if (storedPath.isEmpty())
        return {};

    return presetFile.getParentDirectory().getChildFile (storedPath);
}

juce::String existingIrPath (const juce::File& presetFile, const juce::String& storedPath)
{
    const auto file = irFileOf (presetFile, storedPath);
    // existsAsFile is false for a folder, so a stored path that names a directory gives an empty
    // string.
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}
} // namespace vesk::library
