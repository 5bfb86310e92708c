/*
 * Fills a menu recursively. addRange adds a range directly when it fits in one window; otherwise
 * it splits the range into consecutive groups whose size is a power of maxItemsInOneMenu and
 * recurses into one sub-menu per group. The tick flag comes back up through each level, so every
 * sub-menu on the way to the ticked item is ticked.
 */
#include "toolkit/GroupedMenu.h"

#include "toolkit/ShownText.h"

namespace kestra
{
namespace
{
    /** Adds texts[first] to texts[end - 1]; true when one of them is ticked. */
    bool addRange (juce::PopupMenu& menu, const juce::StringArray& texts, int first, int end, int firstItemId,
                   const juce::String& tickedText)
    {
        auto holdsTicked = false;

        if (end - first <= maxItemsInOneMenu)
        {
            for (auto i = first; i < end; ++i)
            {
                // An empty tickedText ticks nothing, even an empty text.
                const auto ticked = tickedText.isNotEmpty() && texts[i] == tickedText;
                // The id comes from the absolute index, so ids stay firstItemId + i at any depth.
                menu.addItem (firstItemId + i, ShownText::oneLine (texts[i]), true, ticked);
                holdsTicked = holdsTicked || ticked;
            }

            return holdsTicked;
        }

        // The fewest levels that leave each window at most maxItemsInOneMenu items.
        juce::int64 groupSize = maxItemsInOneMenu;

        // Example, 130,000 texts: 100 gives 1,300 groups, which is too many, so 10,000 gives 13
        // sub-menus of 10,000, each split again into 100 of 100.
        while ((end - first + groupSize - 1) / groupSize > maxItemsInOneMenu)
            groupSize *= maxItemsInOneMenu;

        for (auto start = first; start < end; start += (int) groupSize)
        {
            // The last group takes whatever is left.
            const auto stop = (int) juce::jmin ((juce::int64) end, start + groupSize);
            juce::PopupMenu group;
            const auto ticked = addRange (group, texts, start, stop, firstItemId, tickedText);
            menu.addSubMenu (ShownText::oneLine (ShownText::oneLine (texts[start]) + " ... " + ShownText::oneLine (texts[stop - 1])),
                             std::move (group), true, nullptr, ticked);
            holdsTicked = holdsTicked || ticked;
        }

        return holdsTicked;
    }
} // namespace

void addItemsInGroups (juce::PopupMenu& menu, const juce::StringArray& texts, int firstItemId, const juce::String& tickedText)
{
    addRange (menu, texts, 0, texts.size(), firstItemId, tickedText);
}
} // namespace kestra
