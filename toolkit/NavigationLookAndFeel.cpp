/*
 * Draws the editor's page tabs and the two IR icon buttons on top of the shared look and feel.
 * drawButtonBackground works out a fill from the button's enabled, hover and pressed state and a
 * pair of corner flags from its text, then passes both to drawButtonShape. drawButtonText either
 * paints an embedded SVG chosen by the marker text and toggle state, or draws the centred caption.
 * Table headers get no background, and their columns go to the shared column painter.
 */
#include "NavigationLookAndFeel.h"

#include "toolkit/EmbeddedIcons.h"
#include "toolkit/TableHeaderColumn.h"

#include "BinaryData.h"

NavigationLookAndFeel::NavigationLookAndFeel()
{
    // Both text colours get the same value, so a tab's caption looks the same selected or not;
    // only the fill tells them apart.
    const auto tabText = juce::Colour (0xffd2d2d2).brighter (0.15f);
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff4a5059));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff232c38));
    setColour (juce::TextButton::textColourOnId, tabText);
    setColour (juce::TextButton::textColourOffId, tabText);
}

void NavigationLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                  bool isHighlighted, bool isDown)
{
    // Enabled buttons keep 0.9 of the colour's alpha and disabled ones 0.5. The two brightenings
    // below add up, so a tab that is both hovered and pressed gets both.
    auto fill = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (isHighlighted)
        fill = fill.brighter (0.08f);

    if (isDown)
        fill = fill.brighter (0.05f);

    // Two groups of joined tabs: "IR 1" | "IR 2", and "BROWSER" ... "SETTINGS".
    static const juce::StringArray middleTabs { "GENERATOR", "LFOs", "EFFECTS", "FILTERS", "SPACE SIM", "EXPORT" };
    const auto text = button.getButtonText();
    // Opening tabs get left false, closing tabs get right false, and middle tabs get both false.
    // For example, "IR 1" gives left true and right false, "IR 2" the reverse, and "LFOs" both
    // false. A text in none of the lists gets both flags true.
    const auto opensGroup = text == "IR 1" || text == "BROWSER";
    const auto closesGroup = text == "IR 2" || text == "SETTINGS";
    const auto middle = middleTabs.contains (text);
    const auto left = ! (closesGroup || middle);
    const auto right = ! (opensGroup || middle);

    drawButtonShape (g, button.getWidth(), button.getHeight(), { left, right, left, right }, fill, juce::Colours::black, isDown);
}

void NavigationLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto font = getTextButtonFont (button, h);
    const auto colour = buttonTextColour (button);
    g.setFont (font);
    g.setColour (colour);

    const auto text = button.getButtonText();
    const auto on = button.getToggleState();

    // Icon buttons carry a marker text instead of a caption. The toggle state picks the solid or
    // slashed link, or the closed or open lock, and the byte size that matches the chosen data.
    if (text == "irLink_icon" || text == "irLock_icon")
    {
        const auto link = text == "irLink_icon";
        const auto* data = link ? (on ? BinaryData::linksolid_svg : BinaryData::linkslashsolid_svg)
                                : (on ? BinaryData::locksolid_svg : BinaryData::unlocksolid_svg);
        const auto size = link ? (on ? BinaryData::linksolid_svgSize : BinaryData::linkslashsolid_svgSize)
                               : (on ? BinaryData::locksolid_svgSize : BinaryData::unlocksolid_svgSize);
        // Link icons are inset 9 pixels at the sides and locks 10, and both are inset 9 pixels top
        // and bottom. On a 40 x 40 button, a lock is stretched into a 20 x 22 box at (10, 9).
        const auto inset = link ? 9 : 10;

        // A new drawable is built on each paint in the button's text colour, and the assignment
        // frees the previous one. If creation fails, the button shows nothing, because the caption
        // path is skipped by the return.
        currentIcon = kestra::EmbeddedIcons::create (data, size, colour);

        if (currentIcon != nullptr)
            currentIcon->drawWithin (g, { (float) inset, 9.0f, (float) (w - 2 * inset), (float) (h - 18) },
                                     juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    const auto indents = captionIndents (font, w, h);
    // The caption is raised one pixel inside margins that depend on the font and size, and it ends
    // in an ellipsis when it doesn't fit.
    g.drawText (text, indents.x, indents.y - 1, w - 2 * indents.x, h - 2 * indents.y, juce::Justification::centred, true);
}

// Left empty so the table header shows whatever lies behind it.
void NavigationLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) {}

void NavigationLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                   const juce::String& columnName, int columnId, int width, int height,
                                                   bool isMouseOver, bool isMouseDown, int columnFlags)
{
    kestra::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown, columnFlags, 0.6f);
}
