/*
 * Draws popup menus and tooltips as light rounded panels and chooses which component a menu opens
 * inside. A menu item is laid out from its area: a square of side min(W, H) on the left holds the
 * icon or tick dot, an optional submenu arrow takes space from the right end, and the text and
 * shortcut share what remains. getParentComponentForMenuOptions and getOptionsForComboBoxPopupMenu
 * decide where a combo box's menu opens and how it is sized. getTooltipBounds and drawTooltip both
 * build their text through layoutTooltip, so the size that is measured matches what is drawn.
 */
#include "KestraLookAndFeel.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/ShownText.h"

// Popup menus and tooltips: drawn as light rounded panels, and kept inside the editor.

namespace kestra
{
namespace
{

/** The tooltip text as laid out for measuring and for drawing: as a message, since a tip may
    name a file or show a text from outside. */
juce::TextLayout layoutTooltip (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    // Centred justification and balanced line lengths up to 400 pixels mean a long tip wraps into
    // lines of similar length, not one full line and a short tail.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (ShownText::message (text), font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);
    return layout;
}
} // namespace

void KestraLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colours::transparentBlack);

    const juce::Rectangle<float> area ((float) width, (float) height);
    // The panel is filled with the highlighted-background colour, not backgroundColourId, so a
    // highlighted item differs from the panel only by popupHighlightDarkness.
    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (popupOpacity));
    g.fillRoundedRectangle (area, 2.0f);
    // The faint outline is lightGrey darkened and at 45% alpha, drawn over the fill along the same
    // 2-pixel rounded edge.
    g.setColour (KestraLookAndFeel::lightGrey.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (area, 2.0f, 1.0f);
}

void KestraLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    // W and H leave a 1-pixel margin on each side; jmax keeps them at 0 for an item 2 pixels or
    // less in size, so later sizes never start negative.
    const auto W = juce::jmax (0, area.getWidth() - 2);
    const auto H = juce::jmax (0, area.getHeight() - 2);
    const auto font = getPopupMenuFont();
    g.setFont (font);

    if (isSeparator)
    {
        const auto hh = juce::jmax (0, area.getHeight());
        // The 1-pixel separator line sits at the vertical middle and is inset 5 pixels from each
        // side. For example, a 9-pixel row gives offset round(4.0) = 4 and height min(1, 5) = 1.
        const auto offset = juce::jmin (hh, juce::roundToInt ((float) hh * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (area.getX() + 5, area.getY() + offset, juce::jmax (0, area.getWidth() - 10), juce::jmin (1, hh - offset));
        return;
    }

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).darker (popupHighlightDarkness).withAlpha (popupOpacity));
        // The highlight starts 5 pixels from the left and 3 from the top and ends at W - 3 and H -
        // 1, leaving a gap around it inside the panel.
        g.fillRoundedRectangle (5.0f, 3.0f, (float) (W - 8), (float) (H - 4), 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
    }

    // setOpacity changes the current colour, so a disabled item's icon, tick, arrow, text and
    // shortcut are all dimmed to 30%.
    if (! isActive)
        g.setOpacity (0.3f);

    // S is the side of the leading square that holds the icon or tick, and the text starts after
    // it. A 200 x 30 area gives W 198, H 28, S 28, text from x + 29 and rest 170.
    const auto S = juce::jmin (W, H);
    const auto textX = area.getX() + 1 + S;
    auto rest = W - S;
    const auto top = area.getY() + 1;
    const auto iconSide = (float) juce::jmax (0, juce::jmax (0, S - 2) - 6);
    const auto iconHeight = (float) juce::jmax (0, juce::jmax (0, H - 2) - 6);

    // An icon takes precedence over the tick. A ticked item with no icon gets a 6-pixel dot near
    // the middle of the leading square, moved down by popupTickOffset.
    if (icon != nullptr)
        icon->drawWithin (g, { (float) area.getX() + 9.0f, (float) area.getY() + 5.0f, iconSide, iconHeight },
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
        g.fillEllipse ((float) juce::jmax (0, S - 2) * 0.5f + 4.0f,
                       (float) juce::jmax (0, H - 2) * 0.5f - 2.0f + popupTickOffset, 6.0f, 6.0f);

    if (hasSubMenu)
    {
        // The arrow is a triangle 0.65 of the font's ascent high and 0.6 of that wide, and its
        // width is cut from rest so the text stops before it. With an ascent of 17, a is about
        // 11.05, cut is 11, and the arrow starts 16 pixels before the end of the text area.
        const auto a = font.getAscent() * 0.65f;
        const auto cut = juce::jmin (rest, (int) a);
        const auto arrowX = (float) (textX + rest - cut - 5);
        rest -= cut;
        const auto centreY = (float) top + (float) H * 0.5f;

        juce::Path arrow;
        arrow.addTriangle (arrowX, centreY - a * 0.5f, arrowX, centreY + a * 0.5f, arrowX + 0.6f * a, centreY);
        g.fillPath (arrow);
    }

    // The text starts 7 pixels after the leading square and gives up 9 more pixels at the end, or
    // all of rest when rest is smaller, so width never goes negative.
    const auto x = (float) textX + 7.0f;
    const auto width = (float) (rest - juce::jmin (rest, 9));
    g.drawFittedText (text, juce::roundToInt (x), area.getY(), juce::roundToInt (width), H, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's box but is right-aligned at three quarters of the height. Its
    // horizontal scale is popupOpacity, so at 1.0 it is unscaled.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (popupOpacity);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, juce::Rectangle<float> (x, (float) area.getY(), width, (float) H),
                    juce::Justification::centredRight, true);
    }
}

void KestraLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // The header is set in bold 16 against the items' regular 16. It is placed at the bottom left
    // of the row's upper 80%, so the rest of the row is space above the first item.
    g.setFont (EmbeddedFonts::bold (16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

juce::Font KestraLookAndFeel::getPopupMenuFont()
{
    // Tooltips use this font too, for both measuring and drawing, so the extra kerning applies to
    // them as well.
    return EmbeddedFonts::regular (16.0f).withExtraKerningFactor (0.01f);
}

// This draws nothing, so a menu too long for its space shows no scroll arrows.
void KestraLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool) {}

int KestraLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Component* KestraLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A menu opens inside its target's parent. A target named MaterialSwitch uses its fourth
    // ancestor instead, but only when all four exist; otherwise it falls back to the direct
    // parent. With no target, the options' own parent component is used, which is null unless one
    // was set.
    if (auto* target = options.getTargetComponent())
    {
        auto* parent = target->getParentComponent();

        // The material switches sit deep inside the room view; their menus belong to the page.
        if (target->getName() == "MaterialSwitch" && parent != nullptr)
            if (auto* grandparent = parent->getParentComponent())
                if (auto* third = grandparent->getParentComponent())
                    if (auto* fourth = third->getParentComponent())
                        return fourth;

        if (parent != nullptr)
            return parent;
    }

    return options.getParentComponent();
}

int KestraLookAndFeel::getPopupMenuBorderSize()
{
    return 2;
}

juce::PopupMenu::Options KestraLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The menu is at least as wide as the box, and each item is as high as the box's label. Only
    // the box named NoiseType may spread its items over two columns.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (box.getName() == "NoiseType" ? 2 : 1)
        .withStandardItemHeight (label.getHeight());
}

juce::Rectangle<int> KestraLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, getPopupMenuFont(), juce::Colours::black);
    // The 18 and 9 pixels are the horizontal and vertical padding around the text inside the tip's
    // box.
    const auto w = (int) (layout.getWidth() + 18.0f);
    const auto h = (int) (layout.getHeight() + 9.0f);

    // Away from the pointer, towards the middle of the parent.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    // For example, with the pointer at (700, 100) in an 800 x 600 parent area at the origin, a 150
    // x 40 tip goes left to x = 538 and down to y = 106.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    // constrainedWithin moves the box back inside parentArea, so a tip near an edge stays fully in
    // view.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void KestraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The outline is inset half a pixel so its 1-pixel stroke falls on whole pixels inside the
    // bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 3.0f, 1.0f);

    // The text is laid out again with the same font and wrap width that getTooltipBounds measured,
    // now in the tooltip's text colour, and drawn over the whole box.
    layoutTooltip (text, getPopupMenuFont(), findColour (juce::TooltipWindow::textColourId))
        .draw (g, { (float) width, (float) height });
}
} // namespace kestra
