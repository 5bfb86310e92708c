/*
 * Tests addItemsInGroups by walking the menu it builds. describe records the widest level, the
 * depth, every leaf with its id and tick, and the ticked groups. The tests compare that shape with
 * the names given, the first id asked for and the name to tick. Groups are submenus titled by
 * their first and last names, and names from outside are shown through ShownText on one line.
 */
#include "processor/TextLimits.h"
#include "toolkit/GroupedMenu.h"
#include "toolkit/ShownText.h"

#include <gtest/gtest.h>

// Long lists of names as menus: at most a window's worth of items at each level, every name
// reachable with its own id, in order.

namespace
{
struct MenuShape
{
    // The most items seen on any one level of the menu.
    int largestWindow = 0;
    // The deepest level reached; the top menu counts as 1.
    int depth = 0;
    juce::StringArray leaves;       // "text=id", ticked ones with " [x]", in menu order
    juce::StringArray tickedGroups;
};

// Recurses one level down into each submenu. Submenu items count as groups and are kept by name
// when ticked; all other items are leaves, so the leaves come out in menu order.
void describe (const juce::PopupMenu& menu, int level, MenuShape& shape)
{
    shape.largestWindow = juce::jmax (shape.largestWindow, menu.getNumItems());
    shape.depth = juce::jmax (shape.depth, level);

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();

        if (item.subMenu != nullptr)
        {
            if (item.isTicked)
                shape.tickedGroups.add (item.text);

            describe (*item.subMenu, level + 1, shape);
        }
        else
        {
            shape.leaves.add (item.text + "=" + juce::String (item.itemID) + (item.isTicked ? " [x]" : ""));
        }
    }
}

juce::StringArray names (int count)
{
    juce::StringArray result;

    for (int i = 0; i < count; ++i)
        result.add ("n" + juce::String (i));

    return result;
}
} // namespace

TEST (GroupedMenu, everyNameOnceInOrderWithinWindowsOfAtMostAHundred)
{
    struct Case { int count, depth; };
    // 100 names fit on one level and 101 need groups; 10000 is 100 groups of 100, still two
    // levels, and 10001 needs a third.
    const Case cases[] { { 0, 1 }, { 1, 1 }, { 100, 1 }, { 101, 2 }, { 10000, 2 }, { 10001, 3 }, { 130000, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        const auto texts = names (c.count);
        juce::PopupMenu menu;
        kestra::addItemsInGroups (menu, texts, 7);

        MenuShape shape;
        describe (menu, 1, shape);
        EXPECT_LE (shape.largestWindow, kestra::maxItemsInOneMenu);
        EXPECT_EQ (shape.depth, c.depth);
        ASSERT_EQ (shape.leaves.size(), c.count);

        // Samples about 97 names spread over the list rather than all of them; for 10000 names the
        // stride is 103.
        for (int i = 0; i < c.count; i += juce::jmax (1, c.count / 97))
            EXPECT_EQ (shape.leaves[i], texts[i] + "=" + juce::String (7 + i));
    }
}

TEST (GroupedMenu, groupsAreNamedAfterTheirEndsAndTheTickedItemsGroupsAreTicked)
{
    const auto texts = names (250);
    juce::PopupMenu menu;
    // With the first id 1, name i gets id i + 1, so n150 is ticked as id 151 at leaf 150.
    kestra::addItemsInGroups (menu, texts, 1, "n150");

    juce::StringArray titles;

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        titles.add (items.getItem().text);

    EXPECT_EQ (titles, juce::StringArray ({ "n0 ... n99", "n100 ... n199", "n200 ... n249" }));

    MenuShape shape;
    describe (menu, 1, shape);
    EXPECT_EQ (shape.tickedGroups, juce::StringArray ({ "n100 ... n199" }));
    EXPECT_EQ (shape.leaves.indexOf ("n150=151 [x]"), 150);
    // Given the check above, the first and last tick marks share a place only if exactly one leaf
    // carries one.
    EXPECT_EQ (shape.leaves.joinIntoString (",").indexOf ("[x]"), shape.leaves.joinIntoString (",").lastIndexOf ("[x]")) << "one ticked";
}

TEST (GroupedMenu, namesFromOutsideShowAsOneLineAndTheWholeNameStillTicks)
{
    const auto mark = juce::String::charToString (kestra::ShownText::replacementMark);
    const auto longName = juce::String::repeatedString ("W", 1000000);
    // The first name holds a byte that is not valid UTF-8 and the second a newline; both show as
    // the replacement mark.
    const juce::StringArray texts { juce::String::fromUTF8 ("Caf\xe9 Hall"), "Two\nLines", longName };

    juce::PopupMenu menu;
    kestra::addItemsInGroups (menu, texts, 1, longName);

    MenuShape shape;
    describe (menu, 1, shape);
    // The million-character name is shown cut to one line, yet passing the whole name as the one
    // to tick still ticks it.
    const juce::StringArray expected { "Caf" + mark + " Hall=1", "Two" + mark + "Lines=2", kestra::ShownText::oneLine (longName) + "=3 [x]" };
    EXPECT_EQ (shape.leaves, expected);

    // A group's name is bounded too, whatever its ends hold.
    auto many = names (150);
    // Putting the long name at a group's end makes it part of that group's title.
    many.set (0, longName);
    juce::PopupMenu grouped;
    kestra::addItemsInGroups (grouped, many, 1);

    for (juce::PopupMenu::MenuItemIterator items (grouped); items.next();)
        EXPECT_LE (items.getItem().text.length(), TextLimits::maximumTextChars);
}
