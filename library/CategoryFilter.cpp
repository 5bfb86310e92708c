/*
 * Keeps, for one filter text, which categories pass it. learn() looks for every category not yet
 * known in one NamesInText pass and returns the results as Answers. take() copies answers found by
 * another filter with the same text. passes() falls back to a single containsIgnoreCase search.
 * Every result is cached until setText brings a different text.
 */
#include "library/CategoryFilter.h"

#include "library/NamesInText.h"

namespace vesk::library
{
void CategoryFilter::setText (const juce::String& newText)
{
    // A text handed on unchanged shares its characters: compared at once.
    if (newText == text)
        return;

    text = newText;
    known.clear();
}

CategoryFilter::Answers CategoryFilter::learn (const std::vector<juce::String>& categories)
{
    Answers answers { text, {} };

    if (text.isEmpty())
        return answers;

    std::vector<juce::String> unknown;

    // emplace stores false as a placeholder and reports whether the name was new, so a repeated or
    // already known category is looked for only once.
    for (const auto& category : categories)
        if (category.isNotEmpty() && known.emplace (category, false).second)
            unknown.push_back (category);

    if (unknown.empty())
        return answers;

    const auto found = NamesInText (unknown).findIn (text);
    answers.found.reserve (unknown.size());

    for (size_t i = 0; i < unknown.size(); ++i)
    {
        // found is indexed like unknown, so each placeholder is overwritten with its own answer.
        known[unknown[i]] = found[i];
        answers.found.emplace_back (std::move (unknown[i]), found[i]);
    }

    return answers;
}

void CategoryFilter::take (const Answers& answers)
{
    // Answers for a text other than the current one are dropped, and emplace never overwrites an
    // answer already known.
    if (answers.text != text || text.isEmpty())
        return;

    for (const auto& [category, passes] : answers.found)
        known.emplace (category, passes);
}

bool CategoryFilter::passes (const juce::String& category)
{
    if (text.isEmpty() || category.isEmpty())
        return true;

    if (const auto answer = known.find (category); answer != known.end())
        return answer->second;

    return known[category] = text.containsIgnoreCase (category);
}
} // namespace vesk::library
