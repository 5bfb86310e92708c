#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Reading a pop-up menu as it was built, without showing it.

namespace vesk::test
{
struct MenuCounts
{
    int entries = 0, separators = 0;
};

/** The entries and separators at the top level of a menu. */
inline MenuCounts topLevelMenuCounts (const juce::PopupMenu& menu)
{
    MenuCounts counts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ++(it.getItem().isSeparator ? counts.separators : counts.entries);

    return counts;
}

/** The entry reached through the texts of its sub-menus and its own; null when there is none. */
inline const juce::PopupMenu::Item* menuItemAt (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    const auto* current = &menu;

    for (int i = 0; i < path.size(); ++i)
    {
        const juce::PopupMenu::Item* found = nullptr;

        for (juce::PopupMenu::MenuItemIterator it (*current); it.next();)
            if (! it.getItem().isSeparator && it.getItem().text == path[i])
                found = &it.getItem();

        if (found == nullptr)
            return nullptr;

        if (i == path.size() - 1)
            return found;

        if (found->subMenu == nullptr)
            return nullptr;

        current = found->subMenu.get();
    }

    return nullptr;
}
} // namespace vesk::test
