#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The toolkit's drawing style: colours, fonts and shapes of the framework controls the editor
    shows (text and toggle buttons, labels, combo boxes, popup menus, tooltips, the slider value
    pop-up, scroll bars and the resize corner), and the fonts of the editor's alerts.

    Text is set in the embedded Open Sans faces. Several decisions are keyed on a component's
    name: a combo box named "NoiseType", "SpringType", "Type" or "MaterialSwitch", a label named
    "pluginName" or "ignoreFont". Popup menus open as children of a component inside the
    editor, so that they stay inside a host's window.

    Instances are set on components, never installed as the framework's default; constructing
    one makes text with the framework's default typeface name use the embedded faces too (see
    EmbeddedFonts::pinDefaultTypeface), which starts the framework's desktop: only code that
    shows something makes one. Components must drop the look-and-feel before it dies.
    [message thread; may be constructed on any thread]
*/
class KestraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestraLookAndFeel();

    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isHighlighted, bool isDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    int getDefaultMenuBarHeight() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    /** The alerts' texts (AlertOverlay): the title in Bold 18, the message in Regular 15. */
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    /** A caret that blinks only while its field has the keyboard (FocusedCaret). */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** How much the highlight of a popup-menu item darkens the highlighted-background colour. */
    const float popupHighlightDarkness = 0.06f;
    /** Alpha of the popup-menu background and highlight; also the shortcut text's horizontal scale. */
    const float popupOpacity = 1.0f;
    /** Vertical offset in pixels of the tick dot of a ticked popup-menu item. */
    const float popupTickOffset = 0.0f;

protected:
    /** Which corners of a button's rounded rectangle are rounded (the others are square). */
    struct Corners
    {
        bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;
    };

    /** The light grey of popup panels, tooltips, bubbles and box texts. */
    static const juce::Colour lightGrey;

    /** The button shape of every style: the rounded rectangle (0.5, 0.5, w - 1, h - 1) with
        6-pixel corners, filled, then outlined 1 pixel wide (the outline darker while down).
        Nothing is drawn for a button 1 pixel or less wide or high. */
    static void drawButtonShape (juce::Graphics&, int w, int h, Corners, juce::Colour fill, juce::Colour outline, bool isDown);

    /** The button's text colour for its toggle state, at half alpha when disabled. */
    static juce::Colour buttonTextColour (const juce::TextButton&);

    /** The indents of a text button's caption: x at the sides (the font height, at most 2 + an
        eighth of the smaller side), y at the top and bottom (4, at most half the height). */
    static juce::Point<int> captionIndents (const juce::Font&, int w, int h);
};
} // namespace kestra
