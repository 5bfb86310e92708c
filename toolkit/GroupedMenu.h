#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The most items one window of a menu made by addItemsInGroups holds. */
constexpr int maxItemsInOneMenu = 100;

/** Adds texts[i] to the menu as the item of id firstItemId + i, in the texts' order, shown as
    one line (ShownText::oneLine), ticked when it equals tickedText. Up to maxItemsInOneMenu texts go into the menu itself; more are divided
    into at most that many sub-menus of consecutive texts, each named after its first and last
    text ("Hall ... Room") and ticked when it holds the ticked item, and these are divided again
    while one would hold more. A menu makes a component for every item of a window it opens, so
    a list of any length (a bank may hold 130,000 categories) opens as quickly as a short one,
    and every text is reached in a few steps: two for 10,000 texts, three for a million.
    [message thread] */
void addItemsInGroups (juce::PopupMenu& menu, const juce::StringArray& texts, int firstItemId, const juce::String& tickedText = {});
} // namespace kestra
