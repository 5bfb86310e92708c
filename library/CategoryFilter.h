#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk::library
{
/** The preset table's category filter: a text (the selected categories' names joined by "|",
    as a selection or a host state brings it) and which categories pass it: an empty category,
    and one that occurs in the text, case ignored, as juce::String::containsIgnoreCase finds it
    (a filter naming Drums lets Dru pass). An empty text lets every category pass.

    Each category's answer is kept until the text changes, and the categories not known yet are
    looked for all at once (NamesInText: one read of the text for all of them), so filtering any
    number of presets costs one read of the text per learn() that meets new categories, plus the
    categories' own lengths; asking for each preset on its own would read the text (which a host
    state can make megabytes long) once per preset. A listing's thread can do that reading with
    a filter of its own and hand the answers to the table's filter (take()).

    [one thread at a time] */
class CategoryFilter
{
public:
    /** What one learn() found, for a filter of the same text elsewhere. */
    struct Answers
    {
        juce::String text;
        std::vector<std::pair<juce::String, bool>> found;
    };

    /** The filter text; what was learnt goes when it changes. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    /** Looks for every category that is not known yet in the text, all in one read of it, and
        returns what it found; categories may repeat. */
    Answers learn (const std::vector<juce::String>& categories);

    /** Keeps answers another filter found, when they were found in this filter's text. */
    void take (const Answers&);

    /** Whether the category passes; one that was not learnt is looked for on its own. */
    bool passes (const juce::String& category);

private:
    juce::String text;
    std::unordered_map<juce::String, bool> known;
};
} // namespace vesk::library
