#include "library/PresetInfo.h"

#include "library/LibraryXml.h"

namespace vesk::library
{
StoredIrPaths readStoredIrPaths (const juce::XmlElement& presetRoot)
{
    StoredIrPaths paths;

    if (const auto* state = findChildIgnoringCase (presetRoot, "STATE"))
    {
        paths.waveFile = state->getStringAttribute ("WaveFile").replaceCharacter ('\\', '/');
        paths.waveFile2 = state->getStringAttribute ("WaveFile2").replaceCharacter ('\\', '/');
    }

    return paths;
}

PresetInfo readPresetInfo (const juce::File& presetFile)
{
    PresetInfo info;
    const auto root = parseLibraryFile (presetFile);

    if (root == nullptr)
        return info;

    const auto* attributes = findChildIgnoringCase (*root, "ATTRIBUTES");

    if (attributes == nullptr)
        return info;

    info.category = attributes->getStringAttribute ("Category");
    info.tags = attributes->getStringAttribute ("Tags");
    info.rating = attributes->getStringAttribute ("Rating");
    info.author = attributes->getStringAttribute ("Author");

    if (const auto* state = findChildIgnoringCase (*root, "STATE"))
        info.mode = state->getStringAttribute ("ConvolutionMode");

    const auto paths = readStoredIrPaths (*root);
    info.waveFile = paths.waveFile;
    info.waveFile2 = paths.waveFile2;
    info.irCount = (paths.waveFile.isNotEmpty() ? 1 : 0) + (paths.waveFile2.isNotEmpty() ? 1 : 0);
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
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}
} // namespace vesk::library
