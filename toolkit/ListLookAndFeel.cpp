/*
 * Sets the list style's colours once in its constructor and draws its buttons and table headers.
 * Both the button background and the caption branch on the button's text: some keys change the
 * fill, the outline or which corners are rounded. drawButtonText tries ListButtonIcons first and
 * draws the text as a caption only when that returns false. Table header columns are handed to the
 * shared kestra::drawTableHeaderColumn, and the header background is left undrawn.
 */
#include "ListLookAndFeel.h"

#include "toolkit/ListButtonIcons.h"
#include "toolkit/TableHeaderColumn.h"

namespace
{
const juce::Colour paleText { 0xffd0d5d8 };
const juce::Colour lightGrey { 0xffd2d2d2 };
const juce::Colour darkGrey { 0xff202020 };

// A button whose text is one of these page names gets the pure black outline; the match is exact
// and case-sensitive.
bool isPageName (const juce::String& text)
{
    static const juce::StringArray pages { "BROWSER", "GENERATOR", "LFOs", "XY PAD", "EFFECTS",
                                           "FILTERS", "SETTINGS", "EXPORT", "SPACE SIM" };
    return pages.contains (text);
}
} // namespace

ListLookAndFeel::ListLookAndFeel()
{
    // These colours are set on this instance, so findColour in the inherited drawing uses them,
    // including the popup-menu panel, the highlight and the tooltip-free menu text.
    const std::pair<int, juce::Colour> table[] {
        { juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack },
        { juce::PopupMenu::textColourId, darkGrey },
        { juce::PopupMenu::highlightedBackgroundColourId, lightGrey },
        { juce::PopupMenu::highlightedTextColourId, darkGrey.darker (0.5f) },
        { juce::PopupMenu::headerTextColourId, darkGrey },
        { juce::Label::textColourId, paleText },
        { juce::Label::textWhenEditingColourId, paleText },
        { juce::ComboBox::textColourId, lightGrey },
        { juce::ComboBox::arrowColourId, lightGrey.brighter (0.22f).withAlpha (0.92f) },
        { juce::TextButton::buttonColourId, darkGrey.withAlpha (0.5f) },
        { juce::TextButton::buttonOnColourId, darkGrey.brighter (0.14f) },
        { juce::TextButton::textColourOffId, paleText },
        { juce::TextButton::textColourOnId, paleText },
        { juce::ToggleButton::textColourId, paleText },
        { juce::ToggleButton::tickColourId, paleText },
        { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::textColourId, lightGrey.brighter (0.3f) },
        { juce::TextEditor::outlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::highlightColourId, darkGrey.brighter (0.3f) },
        { juce::TextEditor::highlightedTextColourId, paleText.darker (0.3f) },
        { juce::CaretComponent::caretColourId, paleText.brighter (0.3f) },
        { juce::ScrollBar::thumbColourId, paleText },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ListBox::textColourId, lightGrey.brighter (0.3f) },
        { juce::TableHeaderComponent::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TableHeaderComponent::highlightColourId, lightGrey.brighter (0.3f) },
        { juce::TableHeaderComponent::textColourId, lightGrey.brighter (0.3f) },
    };

    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

int ListLookAndFeel::getDefaultScrollbarWidth()
{
    return 8;
}

void ListLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool isHighlighted, bool isDown)
{
    const auto text = button.getButtonText();
    // A disabled button keeps its colour but at 0.5 of its alpha instead of 0.9.
    auto fill = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // The slot switch shows its state only through its colour, enabled or not.
    if (text == "irEnable_icon")
        fill = button.getToggleState() ? juce::Colour (0xff648190).darker (0.1f) : juce::Colour (0xff222c38).darker (0.1f);

    // The browser-size button's fill is set to 0.2 alpha whatever its enabled state, before the
    // hover and press steps brighten it.
    if (text == "browserSize_icon")
        fill = fill.withAlpha (0.2f);

    // contains is case-sensitive and matches "IR" anywhere in the text, so every caption
    // containing it also gets the black outline.
    const auto outline = text.contains ("IR") || isPageName (text) ? juce::Colour (0xff000000) : juce::Colour (0xff100f11);

    // The hover and press steps add up: a pressed button under the pointer is brightened by both.
    if (isHighlighted)
        fill = fill.brighter (0.08f);

    if (isDown)
        fill = fill.brighter (0.12f);

    // The media buttons of a slot form joined groups.
    const auto play = text == "play_icon";
    const auto photo = text == "photo_icon";
    const auto reverse = text == "reverse_icon";
    const auto phase = text == "phase_icon";
    // Each corner stays rounded unless it touches another media button. Play keeps only its
    // bottom-left corner rounded, photo its two right-hand corners, phase its two left-hand
    // corners, and reverse none.
    const Corners corners { ! (play || photo || reverse), ! (play || reverse || phase),
                            ! (photo || reverse), ! (play || phase) };

    drawButtonShape (g, button.getWidth(), button.getHeight(), corners, fill, outline, isDown);
}

void ListLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    // "+" uses a fixed plain 18-point font whatever the button's height; every other caption asks
    // getTextButtonFont.
    const auto font = text == "+" ? juce::Font (18.0f, juce::Font::plain) : getTextButtonFont (button, h);
    g.setFont (font);
    g.setColour (buttonTextColour (button));

    // The font and colour are set before the icon check because the icons draw in the current
    // colour.
    if (kestra::ListButtonIcons::draw (g, text, button.getToggleState(), w, h))
        return;

    const auto indents = captionIndents (font, w, h);
    // "+" is raised by growing its box 15 pixels at the top and bottom. For a 30-pixel-high button
    // the y indent of 4 becomes -11, giving a box from y = -11 that is 52 pixels high.
    const auto yIndent = indents.y - (text == "+" ? 15 : 0);
    // Only text containing "IR " with the space is moved 12 pixels right and narrowed by the same
    // amount.
    const auto shift = text.contains ("IR ") ? 12 : 0;
    g.drawText (text, indents.x + shift, yIndent, w - 2 * indents.x - shift, h - 2 * yIndent, juce::Justification::centred, true);
}

// Draws nothing, so whatever lies behind the header shows through it.
void ListLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) {}

void ListLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                             int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // The column captions and lines come from the shared drawing code; this style only supplies
    // its final argument.
    kestra::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown, columnFlags, 0.55f);
}
