/*
 * Splits a root's attributes into an element holding the first distinct names, in document order,
 * and a list of the remaining settings sorted by name, then answers lookups against that list and
 * moves settings out of it. split fills both parts. find and moveInto binary-search the list
 * through indexOf, which needs split to have sorted it with the same comparison. moveInto drops
 * each setting it hands over.
 */
#include "processor/SettingsBeyondElement.h"

#include "processor/SafeXml.h"

#include <algorithm>
#include <numeric>

namespace kestra
{
namespace
{
    bool nameBefore (const juce::String& a, const juce::String& b)
    {
        // A case-sensitive order that agrees with the == used to group repeats in split and to
        // confirm a match in indexOf, so equal names always sit next to each other.
        return a.compare (b) < 0;
    }
} // namespace

std::unique_ptr<juce::XmlElement> SettingsBeyondElement::split (const juce::String& rootName, const Attributes& attributes,
                                                                SettingsBeyondElement& beyond)
{
    // Each name once: where it first stands, with its last value. Sorted by name, in linear time
    // after the sort, however many the tag holds.
    std::vector<size_t> byName (attributes.size());
    std::iota (byName.begin(), byName.end(), (size_t) 0);
    // The sort is stable, so indices of one name stay in document order: a group's first entry is
    // the name's first appearance and its last entry is its last repeat.
    std::stable_sort (byName.begin(), byName.end(), [&] (size_t a, size_t b) { return nameBefore (attributes[a].first, attributes[b].first); });

    struct Setting
    {
        size_t firstAt, lastAt;
    };

    std::vector<Setting> settings;

    for (size_t k = 0; k < byName.size(); ++k)
    {
        if (k > 0 && attributes[byName[k]].first == attributes[byName[k - 1]].first)
            settings.back().lastAt = byName[k];
        else
            settings.push_back ({ byName[k], byName[k] });
    }

    // The element takes the first names of the tag; those past them wait here, still by name.
    std::vector<size_t> firstAts;

    for (const auto& setting : settings)
        firstAts.push_back (setting.firstAt);

    std::sort (firstAts.begin(), firstAts.end());
    // The document index of the first distinct name past the limit; names first seen before it
    // stay in the element. With a=1, b=2, a=3 and a limit of 1, firstAts is {0, 1}, so this is 1:
    // a goes in with value 3, and b waits beyond.
    const auto inElementBefore = firstAts.size() > (size_t) SafeXml::maximumSettingsAttributes ? firstAts[(size_t) SafeXml::maximumSettingsAttributes]
                                                                                                 : attributes.size();
    auto element = std::make_unique<juce::XmlElement> (rootName);
    std::vector<size_t> lastAtOfFirst (attributes.size());
    beyond.sorted.clear();

    for (const auto& setting : settings)
    {
        // Stored as index plus one, so zero marks a position that starts no kept name.
        if (setting.firstAt < inElementBefore)
            lastAtOfFirst[setting.firstAt] = setting.lastAt + 1;
        else
            beyond.sorted.push_back (attributes[setting.lastAt]);
    }

    // Walking in document order gives the element its names in the order they first appear.
    for (size_t k = 0; k < attributes.size(); ++k)
        if (lastAtOfFirst[k] != 0)
            element->setAttribute (attributes[k].first, attributes[lastAtOfFirst[k] - 1].second);

    return element;
}

size_t SettingsBeyondElement::indexOf (const juce::String& key) const
{
    const auto found = std::lower_bound (sorted.begin(), sorted.end(), key, [] (const auto& setting, const juce::String& name)
                                         { return nameBefore (setting.first, name); });

    // lower_bound only finds the first name not before key, so the equality check decides whether
    // it is a match.
    return found != sorted.end() && found->first == key ? (size_t) (found - sorted.begin()) : sorted.size();
}

std::optional<juce::String> SettingsBeyondElement::find (const juce::String& key) const
{
    if (const auto index = indexOf (key); index < sorted.size())
        return sorted[index].second;

    return {};
}

void SettingsBeyondElement::moveInto (juce::XmlElement& element, const SettingsChanges& changes)
{
    for (const auto& change : changes)
    {
        if (const auto index = indexOf (change.first); index < sorted.size())
        {
            // A value the element already holds wins. The setting leaves the list either way, so
            // it is never moved twice.
            if (! element.hasAttribute (change.first))
                element.setAttribute (change.first, sorted[index].second);

            sorted.erase (sorted.begin() + (std::ptrdiff_t) index);
        }
    }
}
} // namespace kestra
