#pragma once

#include "processor/SettingsFileSave.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestra
{
/** The settings of a file's root past the most a store's element holds
    (SafeXml::maximumSettingsAttributes), found by name.

    A file shared with other programs is read from its root's start tag alone, which may hold any
    number of settings: an element of tens of thousands would hold the host's thread (the
    framework's element walks all it holds for each setting it is given, and keeps every name it
    is given for good), while this plug-in's own settings must still read back wherever they
    stand in the tag. [any thread but audio; one thread at a time]
*/
class SettingsBeyondElement
{
public:
    using Attributes = std::vector<std::pair<juce::String, juce::String>>;

    /** The element a store works on, of a root's attributes in the document's order: its first
        maximumSettingsAttributes names, each with the value of its last repeat (the one a store's
        sorted element takes); the settings past those are kept in beyond. */
    static std::unique_ptr<juce::XmlElement> split (const juce::String& rootName, const Attributes& attributes, SettingsBeyondElement& beyond);

    /** The value of a setting past the element's; nothing when there is none of that name. */
    std::optional<juce::String> find (const juce::String& key) const;

    /** Moves the settings these changes are for into the element, where changes apply to them as
        to any other. */
    void moveInto (juce::XmlElement& element, const SettingsChanges& changes);

private:
    size_t indexOf (const juce::String& key) const;   // sorted.size() when there is none

    Attributes sorted;   // by name
};
} // namespace kestra
