/*
 * Sets the toolkit's colours and fonts and draws its buttons, toggles, tick boxes and corner
 * resizer. The constructor writes one colour table of light grey and near-black on transparent
 * backgrounds. Fonts mostly come from EmbeddedFonts, with a few labels and combo boxes chosen by
 * component name. Text buttons share drawButtonShape, whose corners square off where a button is
 * connected to a neighbour, and captionIndents for their text margins. Combo box backgrounds and
 * resizable frames are left undrawn.
 */
#include "KestraLookAndFeel.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/EmbeddedIcons.h"
#include "toolkit/FocusedCaret.h"

#include "BinaryData.h"

namespace kestra
{
namespace
{
const juce::Colour darkText { 0xff202020 };

// Names are matched exactly, and a match selects the 16-point combo font instead of 14.
bool isLargeTextComboBox (const juce::ComboBox& box)
{
    const auto& name = box.getName();
    return name == "SpringType" || name == "NoiseType" || name == "Type" || name == "MaterialSwitch";
}
} // namespace

const juce::Colour KestraLookAndFeel::lightGrey { 0xffd2d2d2 };

KestraLookAndFeel::KestraLookAndFeel()
{
    setUsingNativeAlertWindows (true);

    // The BubbleComponent and TooltipWindow entries also colour the knob's bubble frames and
    // pop-up text when the knob uses this look-and-feel.
    const std::pair<int, juce::Colour> table[] {
        { juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack },
        { juce::PopupMenu::textColourId, darkText },
        { juce::PopupMenu::highlightedBackgroundColourId, lightGrey },
        { juce::PopupMenu::highlightedTextColourId, darkText.darker (0.5f) },
        { juce::PopupMenu::headerTextColourId, darkText },
        { juce::Label::textColourId, darkText },
        { juce::Label::textWhenEditingColourId, darkText },
        { juce::ComboBox::textColourId, lightGrey },
        { juce::ComboBox::arrowColourId, lightGrey },
        { juce::BubbleComponent::backgroundColourId, lightGrey.withAlpha (0.95f) },
        { juce::BubbleComponent::outlineColourId, lightGrey.darker (0.4f).withAlpha (0.45f) },
        { juce::TooltipWindow::backgroundColourId, lightGrey },
        { juce::TooltipWindow::textColourId, darkText },
        { juce::TextButton::buttonColourId, lightGrey.withAlpha (0.5f) },
        { juce::TextButton::buttonOnColourId, darkText.brighter (0.14f) },
        { juce::TextButton::textColourOffId, juce::Colours::black },
        { juce::TextButton::textColourOnId, darkText },
        { juce::ToggleButton::textColourId, darkText },
        { juce::ToggleButton::tickColourId, darkText },
        { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::textColourId, darkText },
        { juce::TextEditor::outlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::highlightColourId, lightGrey.darker (0.3f) },
        { juce::TextEditor::highlightedTextColourId, darkText.darker (0.3f) },
        { juce::CaretComponent::caretColourId, darkText.brighter (0.3f) },
        { juce::ScrollBar::thumbColourId, lightGrey.darker (0.3f) },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ListBox::textColourId, darkText },
        { juce::Slider::thumbColourId, juce::Colour (0xff35495e).brighter (0.5f) },
        { juce::Slider::trackColourId, juce::Colour (0xff35495e) },
        { juce::Slider::backgroundColourId, juce::Colour (0xff18191a) },
    };

    for (const auto& [id, colour] : table)
        setColour (id, colour);

    EmbeddedFonts::pinDefaultTypeface();
}

int KestraLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // Twice the bar's thickness: an 8-pixel-wide vertical bar gets a thumb of at least 16 pixels.
    return 2 * juce::jmin (bar.getWidth(), bar.getHeight());
}

juce::Typeface::Ptr KestraLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return EmbeddedFonts::typefaceFor (font);
}

void KestraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool isHighlighted, bool isDown)
{
    // Disabled buttons fill at half the colour's alpha and enabled ones at 0.9 of it; hovering
    // also darkens the fill.
    auto fill = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (isHighlighted)
        fill = fill.darker (0.15f);

    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    // A corner stays rounded only when neither side touching it is connected, so a button
    // connected on its left squares its top-left and bottom-left corners. The outline uses the
    // off-state text colour.
    drawButtonShape (g, button.getWidth(), button.getHeight(),
                     { ! (left || top), ! (top || right), ! (left || bottom), ! (right || bottom) },
                     fill, findColour (juce::TextButton::textColourOffId), isDown);
}

juce::Font KestraLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return EmbeddedFonts::regular (16.0f);
}

void KestraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (buttonTextColour (button));

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // For a 100 by 30 button with a font 16 pixels high, the indents are (min(16, 2 + 30 / 8),
    // min(4, 15)) = (5, 4), leaving a 90 by 22 text area.
    const auto indents = captionIndents (font, w, h);
    g.drawText (button.getButtonText(), indents.x, indents.y, w - 2 * indents.x, h - 2 * indents.y,
                juce::Justification::centred, true);
}

void KestraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, w, h);
    }

    // The tick size follows the height, capped at 14. A 20-pixel button gives 14 and a tick box
    // 15.4 wide, centred vertically at y = 2.3, with its text starting at x = 20.
    const auto fontSize = juce::jmin (14.0f, (float) h * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) h - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), isHighlighted, isDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (EmbeddedFonts::regular (16.0f));

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto textX = (int) tickWidth + 5;
    // Long captions may spread over up to 10 lines to fit.
    g.drawFittedText (button.getButtonText(), textX, 0, w - textX - 2, h, juce::Justification::centredLeft, 10);
}

void KestraLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                     bool, bool, bool)
{
    // The ring is 0.7 of the box width. The dot is 6 pixels narrower and offset 3 pixels from the
    // ring's left and top, which centres it in the ring: for w = 15.4 the ring is 10.78 and the
    // dot 4.78.
    const auto d = w * 0.7f;
    const auto top = y - 0.5f + (h - d) * 0.5f + 1.0f;

    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.drawEllipse (x - 2.0f, top, d, d, 1.0f);

    if (ticked)
    {
        const auto dot = juce::jmax (0.0f, d - 6.0f);
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        g.fillEllipse (x + 1.0f, top + 3.0f, dot, dot);
    }
}

// Draws nothing, so a combo box shows only the text label placed by positionComboBoxText.
void KestraLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font KestraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return EmbeddedFonts::regular (isLargeTextComboBox (box) ? 16.0f : 14.0f).withExtraKerningFactor (0.01f);
}

void KestraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label is inset one pixel at top and bottom and starts one pixel in from the left.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.repaint();
}

juce::Font KestraLookAndFeel::getLabelFont (juce::Label& label)
{
    // Names pick the font: pluginName gets bold 27, ignoreFont keeps the label's own font, and any
    // other label keeps its point height in the embedded typeface.
    if (label.getName() == "pluginName")
        return EmbeddedFonts::bold (27.0f).withExtraKerningFactor (0.01f);

    const auto font = label.getFont();

    if (label.getName() == "ignoreFont")
        return font;

    return juce::Font (getTypefaceForFont (font)).withPointHeight (font.getHeightInPoints());
}

juce::Font KestraLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (14.0f, juce::Font::plain).withExtraKerningFactor (0.01f);
}

void KestraLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    const juce::Colour grey { 0xffd3d3d3 };

    // The corner icon is tinted full grey under the mouse and at 30% alpha otherwise, then
    // stretched into the area inset by 2 pixels. Nothing is drawn when no icon is created.
    if (const auto corner = EmbeddedIcons::create (BinaryData::corner_svg, BinaryData::corner_svgSize,
                                                   isMouseOver ? grey : grey.withAlpha (0.3f)))
        corner->drawWithin (g, { 2.0f, 2.0f, (float) (w - 4), (float) (h - 4) }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

// Left empty, so resizable windows get no drawn frame.
void KestraLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

juce::Font KestraLookAndFeel::getAlertWindowTitleFont()
{
    return EmbeddedFonts::bold (18.0f);
}

juce::Font KestraLookAndFeel::getAlertWindowMessageFont()
{
    return EmbeddedFonts::regular (15.0f);
}

juce::CaretComponent* KestraLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusedCaret (keyFocusOwner);
}

void KestraLookAndFeel::drawButtonShape (juce::Graphics& g, int w, int h, Corners corners, juce::Colour fill,
                                         juce::Colour outline, bool isDown)
{
    // Buttons of 1 pixel or less in either dimension are skipped, since the shape would have no
    // positive size.
    if (w - 1 <= 0 || h - 1 <= 0)
        return;

    juce::Path shape;
    // The half-pixel inset centres the 1-pixel stroke on the pixel grid, and a pressed button
    // darkens its outline by 0.2.
    shape.addRoundedRectangle (0.5f, 0.5f, (float) (w - 1), (float) (h - 1), 6.0f, 6.0f,
                               corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);

    g.setColour (fill);
    g.fillPath (shape);
    g.setColour (isDown ? outline.darker (0.2f) : outline);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

juce::Colour KestraLookAndFeel::buttonTextColour (const juce::TextButton& button)
{
    // Toggled-on buttons use textColourOnId, and disabled ones halve the alpha.
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}

juce::Point<int> KestraLookAndFeel::captionIndents (const juce::Font& font, int w, int h)
{
    return { juce::jmin (juce::roundToInt (font.getHeight()), 2 + juce::jmin (w, h) / 8),
             juce::jmin (4, juce::roundToInt ((float) h * 0.5f)) };
}
} // namespace kestra
