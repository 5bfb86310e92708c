/*
 * Shows an in-window alert: a dimming cover over an alert layer, with a centred card that holds an
 * optional icon, a title, a message and one or two buttons. show() adds the overlay to the layer,
 * makes it cover the layer and hands it the keyboard. Every resize picks the card's width in
 * chooseCardWidth, fits and lays out the texts in layOutText, then sizes the card and places its
 * buttons. A click or key goes through answer(), which records the answer once and removes the
 * overlay from its parent. For an overlay from show(), parentHierarchyChanged then passes the
 * overlay and the stored callback to releaseLater; an overlay built directly gets its callback
 * called inside answer().
 */
#include "toolkit/AlertOverlay.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/FocusKeeper.h"
#include "toolkit/ReleaseLater.h"
#include "toolkit/ShownText.h"

#include <cmath>

namespace kestra
{
namespace
{
const juce::Colour cardColour (0xffd2d2d2);
const juce::Colour titleColour (0xff000000);
// The message is the title's black at 75% opacity.
const juce::Colour messageColour = titleColour.withAlpha (0.75f);
const juce::Colour warningColour (0xffd98c1e);
const juce::Colour infoColour (0xff35495e);

// Pixel gaps below the icon, between title and message, and above the buttons; cornerSize is the
// card's corner radius.
constexpr float iconGap = 10.0f, titleGap = 6.0f, buttonGap = 18.0f, cornerSize = 16.0f;

/** The widest line of the text in the font, breaking only at line breaks. */
float widestLine (const juce::String& text, const juce::Font& font)
{
    // Starts at zero, so a text with no lines measures 0.
    auto widest = 0.0f;

    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, font.getStringWidthFloat (line));

    return widest;
}

/** The text broken into centred lines no wider than width, starting at y; a word wider than a
    line (a long path) is broken inside. */
void layOutCentred (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font, float x, float y,
                    float width)
{
    glyphs.clear();
    // addJustifiedText places the first line's baseline at its y, so adding the ascent makes y the
    // top of the text.
    glyphs.addJustifiedText (font, text, x, y + font.getAscent(), width, juce::Justification::horizontallyCentred);
}

/** The bottom of the text's ink; emptyBottom when it has none (no text, or only blanks). */
float bottomOf (const juce::GlyphArrangement& glyphs, float emptyBottom)
{
    // The final false leaves whitespace out of the box, so a text of only blanks gives an empty
    // box.
    const auto ink = glyphs.getBoundingBox (0, -1, false);
    return ink.isEmpty() ? emptyBottom : ink.getBottom();
}
} // namespace

//==============================================================================
juce::Component* AlertOverlay::findLayer (juce::Component& component)
{
    // Checks the component itself first, then its ancestors, then only its direct children.
    if (dynamic_cast<AlertLayer*> (&component) != nullptr)
        return &component;

    // AlertLayer is not a Component, so the result is cross-cast back to one.
    if (auto* ancestor = component.findParentComponentOfClass<AlertLayer>())
        return dynamic_cast<juce::Component*> (ancestor);

    for (auto* child : component.getChildren())
        if (dynamic_cast<AlertLayer*> (child) != nullptr)
            return child;

    return nullptr;
}

AlertOverlay* AlertOverlay::show (juce::Component& layer, juce::MessageBoxIconType iconType, const juce::String& alertTitle,
                                  const juce::String& alertMessage, const juce::String& okText, const juce::String& cancelText,
                                  std::function<void (bool)> callback)
{
    auto* overlay = new AlertOverlay (iconType, alertTitle, alertMessage, okText, cancelText, std::move (callback));

    // Above the layer's always-on-top children too (the about card, value pop-ups).
    overlay->setAlwaysOnTop (true);
    layer.addAndMakeVisible (overlay);
    // Set once the overlay has a parent; from now on, leaving the parent releases it.
    overlay->releasesItself = true;
    // Covering the whole layer lets the cover take every click meant for the editor; setting the
    // bounds also runs the first layout.
    overlay->setBounds (layer.getLocalBounds());
    FocusKeeper::holdKeyboardIn (*overlay);
    return overlay;
}

AlertOverlay::AlertOverlay (juce::MessageBoxIconType iconType, const juce::String& alertTitle, const juce::String& alertMessage,
                            const juce::String& okText, const juce::String& cancelText, std::function<void (bool)> callback)
    : icon (iconType), title (ShownText::alertMessage (alertTitle)), message (ShownText::alertMessage (alertMessage)),
      wholeTitle (title), wholeMessage (message), onAnswer (std::move (callback))
{
    // The overlay holds the focus rather than its buttons, which refuse it, so keyPressed sees
    // Return and Escape.
    setWantsKeyboardFocus (true);
    // The accessible title and description carry the whole texts, even when the drawn ones are cut
    // to fit.
    setTitle (wholeTitle);
    setDescription (wholeMessage);

    okButton.setButtonText (ShownText::oneLine (okText));
    cancelButton.setButtonText (ShownText::oneLine (cancelText));

    for (auto* button : { &okButton, &cancelButton })
    {
        // buttonLnf is declared after the buttons and is destroyed before them, so the destructor
        // clears these pointers first.
        button->setLookAndFeel (&buttonLnf);
        button->setWantsKeyboardFocus (false);
    }

    okButton.onClick = [this] { answer (true); };
    cancelButton.onClick = [this] { answer (false); };

    addAndMakeVisible (card);
    card.addAndMakeVisible (okButton);

    // The cancel button is never made visible without a cancel text; resized and keyPressed use
    // its visibility to tell one button from two.
    if (cancelText.isNotEmpty())
        card.addAndMakeVisible (cancelButton);
}

AlertOverlay::~AlertOverlay()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

//==============================================================================
void AlertOverlay::answer (bool ok)
{
    // Only the first answer counts; a later click or key does nothing.
    if (answered.has_value())
        return;

    answered = ok;

    // Not shown through show(): nobody releases it, so the answer goes out at once.
    if (! releasesItself)
        if (auto callback = std::exchange (onAnswer, nullptr))
            callback (ok);

    const juce::Component::SafePointer<AlertOverlay> self (this);

    if (self != nullptr)
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
}

void AlertOverlay::parentHierarchyChanged()
{
    // Released later, never inside the click that answered nor inside the layer's destructor;
    // the answer goes out once the alert is gone.
    if (releasesItself && getParentComponent() == nullptr)
    {
        releasesItself = false;
        // The callback is moved out of the overlay before release; with no answer recorded,
        // value_or gives false, which means Cancel.
        releaseLater (*this, [callback = std::exchange (onAnswer, nullptr), ok = answered.value_or (false)]
                             {
                                 if (callback)
                                     callback (ok);
                             });
    }
}

bool AlertOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        (cancelButton.isVisible() ? cancelButton : okButton).triggerClick();
        return true;
    }

    return false;
}

//==============================================================================
void AlertOverlay::lookAndFeelChanged()
{
    // The fonts come from the look-and-feel, so the layout must be redone.
    resized();
}

int AlertOverlay::chooseCardWidth (int widestCard, float roomForText) const
{
    auto& lf = getLookAndFeel();
    const auto titleFont = lf.getAlertWindowTitleFont();
    const auto messageFont = lf.getAlertWindowMessageFont();

    // Whether both whole texts, at the width inside the insets, fit the room's height with the gap
    // between them.
    const auto fitsAt = [&] (int cardWidth)
    {
        const auto width = (float) (cardWidth - 2 * contentInset);
        return ShownText::heightOf (wholeTitle, titleFont, width) + titleGap + ShownText::heightOf (wholeMessage, messageFont, width)
               <= roomForText;
    };

    const auto widest = juce::jmax (widestLine (wholeTitle, titleFont), widestLine (wholeMessage, messageFont));
    // Example: a widest line of 300.4 gives 301 + 36 = 337, which lies inside 332..460; a widest
    // line of 200 gives 236, which is raised to 332.
    const auto fitting = (int) std::ceil (widest) + 2 * contentInset;
    auto narrow = juce::jmin (widestCard, juce::jlimit (minimumCardWidth, maximumCardWidth, fitting));

    // A card already as wide as the layer allows cannot widen, and a card whose text fits needs no
    // more width.
    if (narrow >= widestCard || fitsAt (narrow))
        return narrow;

    // Even the widest card cannot hold the whole text, so it takes the full width and the text is
    // cut.
    if (! fitsAt (widestCard))
        return widestCard;

    // The narrowest width it fits at, to a few pixels: a long text is no wider than it needs.
    auto wide = widestCard;

    // Binary search that keeps fitsAt true at wide and false at narrow; example 460 and 900 test
    // 680, then 570 or 790, until they lie 8 px or less apart.
    while (wide - narrow > 8)
    {
        const auto middle = (narrow + wide) / 2;
        (fitsAt (middle) ? wide : narrow) = middle;
    }

    return wide;
}

void AlertOverlay::layOutText (float width, float roomForText)
{
    auto& lf = getLookAndFeel();
    const auto titleFont = lf.getAlertWindowTitleFont();
    const auto messageFont = lf.getAlertWindowMessageFont();
    auto y = (float) contentInset;

    // Cleared first so that, without an icon, Card::paint draws none.
    iconArea = {};

    if (icon != juce::MessageBoxIconType::NoIcon)
    {
        iconArea = juce::Rectangle<float> ((float) contentInset + (width - (float) iconSize) * 0.5f, y,
                                           (float) iconSize, (float) iconSize);
        y = iconArea.getBottom() + iconGap;
    }

    // The title takes a third of the room at most; the message what is left.
    title = ShownText::fittedMessage (wholeTitle, titleFont, width, juce::jmax (titleFont.getHeight(), roomForText / 3.0f));
    layOutCentred (titleGlyphs, title, titleFont, (float) contentInset, y, width);
    // An empty title takes no height, so the message starts one titleGap below y.
    const auto titleBottom = bottomOf (titleGlyphs, y);

    // The message gets what the title left: the room minus the title's height and the gap.
    message = ShownText::fittedMessage (wholeMessage, messageFont, width, roomForText - (titleBottom - y) - titleGap);
    layOutCentred (messageGlyphs, message, messageFont, (float) contentInset, titleBottom + titleGap, width);
}

void AlertOverlay::resized()
{
    // The card keeps 20 px from each edge; jmax keeps a tiny layer from giving negative sizes.
    const auto widestCard = juce::jmax (0, getWidth() - 2 * cardMargin);
    const auto tallestCard = juce::jmax (0, getHeight() - 2 * cardMargin);
    const auto textTop = contentInset + (icon != juce::MessageBoxIconType::NoIcon ? iconSize + (int) iconGap : 0);
    // Example with an icon on a layer 600 high: tallest 560, textTop 18 + 34 + 10 = 62, room 560 −
    // 62 − 18 − 38 − 18 = 424.
    const auto roomForText = (float) juce::jmax (0, tallestCard - textTop - (int) buttonGap - buttonHeight - contentInset);

    const auto cardWidth = chooseCardWidth (widestCard, roomForText);
    layOutText ((float) juce::jmax (0, cardWidth - 2 * contentInset), roomForText);

    // The bottom of the message ink, or of the title when the message has none, or the top inset
    // when both are empty.
    const auto textBottom = (int) std::ceil (bottomOf (messageGlyphs, bottomOf (titleGlyphs, (float) contentInset)));
    // Capped at the layer's room; Card::paint clips any text that would then reach the buttons.
    const auto cardHeight = juce::jmin (tallestCard, textBottom + (int) buttonGap + buttonHeight + contentInset);

    card.setBounds ((getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight);

    auto buttonRow = card.getLocalBounds().reduced (contentInset).removeFromBottom (buttonHeight);

    if (cancelButton.isVisible())
    {
        // Each half loses up to 6 px at each side, which leaves a 12 px gap between the two
        // buttons.
        const auto withSideMargins = [] (juce::Rectangle<int> half) { return half.reduced (juce::jmin (6, half.getWidth() / 2), 0); };
        cancelButton.setBounds (withSideMargins (buttonRow.removeFromLeft (buttonRow.getWidth() / 2)));
        okButton.setBounds (withSideMargins (buttonRow));
    }
    else
    {
        // A lone OK is centred and at most 136 px wide.
        okButton.setBounds (buttonRow.withSizeKeepingCentre (juce::jmin (buttonWidth, buttonRow.getWidth()), buttonHeight));
    }
}

//==============================================================================
void AlertOverlay::paint (juce::Graphics& g)
{
    ConfirmOverlay::paintCover (g);
}

void AlertOverlay::Card::paint (juce::Graphics& g)
{
    g.setColour (cardColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    if (! alert.iconArea.isEmpty())
        drawIcon (g, alert.iconArea, alert.icon);

    // A card squeezed by a small layer shows what fits above the buttons, never over them.
    g.reduceClipRegion (getLocalBounds().withTrimmedBottom (juce::jmax (0, alert.okButton.getHeight() + contentInset)));
    g.setColour (titleColour);
    alert.titleGlyphs.draw (g);
    g.setColour (messageColour);
    alert.messageGlyphs.draw (g);
}

void AlertOverlay::drawIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::MessageBoxIconType type)
{
    const auto isWarning = type == juce::MessageBoxIconType::WarningIcon;
    juce::Path shape;

    if (isWarning)
    {
        // Apex at the top centre, base along the bottom edge of the icon area.
        shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        shape = shape.createPathWithRoundedCorners (4.0f);
    }
    else
    {
        shape.addEllipse (area);
    }

    g.setColour (isWarning ? warningColour : infoColour);
    g.fillPath (shape);

    // The sign sits in the triangle's wide lower part, or in the circle's centre.
    const auto sign = isWarning ? "!" : type == juce::MessageBoxIconType::QuestionIcon ? "?" : "i";
    // The sign skips the triangle's top 30%, where the triangle is too narrow for it.
    const auto signArea = isWarning ? area.withTrimmedTop (area.getHeight() * 0.3f) : area;
    g.setColour (juce::Colours::white);
    // The sign's font is 60% of the icon's height in the triangle and 70% in the circle.
    g.setFont (EmbeddedFonts::bold (area.getHeight() * (isWarning ? 0.6f : 0.7f)));
    g.drawText (sign, signArea, juce::Justification::centred, false);
}
} // namespace kestra
