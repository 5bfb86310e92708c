/*
 * Checks the colour tables of three look-and-feel styles by looking up colour ids on a fresh
 * instance of each style and comparing the results with expected ARGB values. All three tests feed
 * their tables through expectColours. The Kestra table is a named constant because its values also
 * serve as the reference for the other two styles. The List and Navigation tests list the ids each
 * style changes, then check a few ids whose expected values equal kestraTable's entries. The
 * Kestra test also checks that ids absent from its table still match a plain LookAndFeel_V4.
 */
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/NavigationLookAndFeel.h"

#include <gtest/gtest.h>

// The colour tables of the three styles, as ARGB values.

namespace
{
// One expectation: a colour id and the exact 32-bit ARGB value findColour must return for it.
struct ColourCase
{
    int id;
    juce::uint32 argb;
};

// Compares getARGB() as an integer, so alpha has to match as well as the colour channels.
// EXPECT_EQ is non-fatal, so every mismatching id in the table is reported rather than only the
// first. The hex id in the message identifies the failing row.
void expectColours (juce::LookAndFeel& lookAndFeel, const std::vector<ColourCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << juce::String::toHexString (c.id);
}

// The ids KestraLookAndFeel sets and the values it must give them. The List and Navigation tests
// below reuse some of these values for ids those styles take from this table.
const std::vector<ColourCase> kestraTable {
    { juce::PopupMenu::backgroundColourId, 0x00000000 },
    { juce::PopupMenu::textColourId, 0xff202020 },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2 },
    { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
    { juce::PopupMenu::headerTextColourId, 0xff202020 },
    { juce::Label::textColourId, 0xff202020 },
    { juce::Label::textWhenEditingColourId, 0xff202020 },
    { juce::ComboBox::textColourId, 0xffd2d2d2 },
    { juce::ComboBox::arrowColourId, 0xffd2d2d2 },
    { juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2 },
    { juce::BubbleComponent::outlineColourId, 0x73969696 },
    { juce::TooltipWindow::backgroundColourId, 0xffd2d2d2 },
    { juce::TooltipWindow::textColourId, 0xff202020 },
    { juce::TextButton::buttonColourId, 0x80d2d2d2 },
    { juce::TextButton::buttonOnColourId, 0xff3b3b3b },
    { juce::TextButton::textColourOffId, 0xff000000 },
    { juce::TextButton::textColourOnId, 0xff202020 },
    { juce::ToggleButton::textColourId, 0xff202020 },
    { juce::ToggleButton::tickColourId, 0xff202020 },
    { juce::TextEditor::backgroundColourId, 0x00000000 },
    { juce::TextEditor::textColourId, 0xff202020 },
    { juce::TextEditor::outlineColourId, 0x00000000 },
    { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
    { juce::TextEditor::highlightColourId, 0xffa1a1a1 },
    { juce::TextEditor::highlightedTextColourId, 0xff181818 },
    { juce::CaretComponent::caretColourId, 0xff535353 },
    { juce::ScrollBar::thumbColourId, 0xffa1a1a1 },
    { juce::ListBox::backgroundColourId, 0x00000000 },
    { juce::ListBox::textColourId, 0xff202020 },
    { juce::Slider::thumbColourId, 0xff788593 },
    { juce::Slider::trackColourId, 0xff35495e },
    { juce::Slider::backgroundColourId, 0xff18191a },
};
} // namespace

// Checks every row of kestraTable, then checks that two ids outside the table still equal the
// framework's defaults.
TEST (LookAndFeelColours, kestraTable)
{
    kestra::KestraLookAndFeel lookAndFeel;
    expectColours (lookAndFeel, kestraTable);

    // What the table leaves alone keeps the framework's value.
    juce::LookAndFeel_V4 framework;
    // The casts give both ids one type. They come from different enums, so without the casts the
    // braced list could not deduce an initializer_list. The comparison is of whole Colour objects
    // against a default LookAndFeel_V4.
    for (const auto id : { (int) juce::TooltipWindow::outlineColourId, (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), framework.findColour (id));
}

TEST (LookAndFeelColours, listTableOverridesTheBase)
{
    ListLookAndFeel lookAndFeel;
    // The last three rows carry the same values as kestraTable's TooltipWindow background,
    // BubbleComponent outline and Slider track. They show that ids ListLookAndFeel does not list
    // keep those values.
    expectColours (lookAndFeel, {
        { juce::PopupMenu::backgroundColourId, 0x00000000 },
        { juce::PopupMenu::textColourId, 0xff202020 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2 },
        { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
        { juce::PopupMenu::headerTextColourId, 0xff202020 },
        { juce::Label::textColourId, 0xffd0d5d8 },
        { juce::Label::textWhenEditingColourId, 0xffd0d5d8 },
        { juce::ComboBox::textColourId, 0xffd2d2d2 },
        { juce::ComboBox::arrowColourId, 0xebdadada },
        { juce::TextButton::buttonColourId, 0x80202020 },
        { juce::TextButton::buttonOnColourId, 0xff3b3b3b },
        { juce::TextButton::textColourOffId, 0xffd0d5d8 },
        { juce::TextButton::textColourOnId, 0xffd0d5d8 },
        { juce::ToggleButton::textColourId, 0xffd0d5d8 },
        { juce::ToggleButton::tickColourId, 0xffd0d5d8 },
        { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xffdcdcdc },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::highlightColourId, 0xff535353 },
        { juce::TextEditor::highlightedTextColourId, 0xffa0a3a6 },
        { juce::CaretComponent::caretColourId, 0xffdadee1 },
        { juce::ScrollBar::thumbColourId, 0xffd0d5d8 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ListBox::textColourId, 0xffdcdcdc },
        { juce::TableHeaderComponent::backgroundColourId, 0x00000000 },
        { juce::TableHeaderComponent::highlightColourId, 0xffdcdcdc },
        { juce::TableHeaderComponent::textColourId, 0xffdcdcdc },
        // from the base table
        { juce::TooltipWindow::backgroundColourId, 0xffd2d2d2 },
        { juce::BubbleComponent::outlineColourId, 0x73969696 },
        { juce::Slider::trackColourId, 0xff35495e },
    });
}

TEST (LookAndFeelColours, navigationTabsOnTheBaseTable)
{
    NavigationLookAndFeel lookAndFeel;
    // Only the four TextButton ids differ from kestraTable. The Label, PopupMenu and ScrollBar
    // rows repeat kestraTable's values, so the tab style changes buttons and leaves those ids as
    // they are.
    expectColours (lookAndFeel, {
        { juce::TextButton::buttonOnColourId, 0xff4a5059 },
        { juce::TextButton::buttonColourId, 0xff232c38 },
        { juce::TextButton::textColourOnId, 0xffd7d7d7 },
        { juce::TextButton::textColourOffId, 0xffd7d7d7 },
        { juce::Label::textColourId, 0xff202020 },
        { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
        { juce::ScrollBar::thumbColourId, 0xffa1a1a1 },
    });
}
