/*
 * Shows a yes/no question inside the window: a half-transparent layer that covers a given
 * component, with a centred card holding a title, a message, a toggle and two buttons. show()
 * creates the overlay on the heap, adds it to the covered component, fills that component's bounds
 * and hands it the keyboard. A button click goes to answer(), which passes the choice and the
 * toggle's state to the callback and then removes the overlay from its parent.
 * parentHierarchyChanged() sees the overlay has lost its parent and hands it to releaseLater, so
 * it is deleted after the click that answered has finished. ButtonLNF and ToggleLNF draw the
 * card's pill-shaped buttons and the toggle with its round indicator.
 */
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/FocusKeeper.h"
#include "toolkit/ReleaseLater.h"
#include "toolkit/ShownText.h"

#include <cmath>

namespace
{
// Shared by the labels, the card fill and the button look-and-feel, so every part of the card uses
// the same black and grey.
const juce::Colour black (0xff000000);
const juce::Colour buttonGrey (0xffd2d2d2);

// getIndicatorArea and drawToggleButton both measure the text with this height, so the indicator
// they place lines up with the text that is drawn.
constexpr float toggleFontHeight = 15.0f;
constexpr float indicatorSize = 16.0f, indicatorGap = 10.0f;
} // namespace

ConfirmOverlay::ConfirmOverlay (const juce::String& title, const juce::String& message, std::function<void (Result)> callback,
                                const juce::String& firstButtonText, const juce::String& secondButtonText,
                                const juce::String& toggleText)
    : onResult (std::move (callback))
{
    titleLabel.setText (kestra::ShownText::message (title), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, black);

    messageLabel.setText (kestra::ShownText::message (message), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    messageLabel.setColour (juce::Label::textColourId, black.withAlpha (0.75f));
    messageLabel.setMinimumHorizontalScale (1.0f);
    // Clicks on the message fall through to the card behind it.
    messageLabel.setInterceptsMouseClicks (false, false);

    toggle.setButtonText (kestra::ShownText::oneLine (toggleText));
    // The look-and-feels are declared after the child components, so they are destroyed first; the
    // destructor detaches them before that happens.
    toggle.setLookAndFeel (&toggleLnf);

    confirmButton.setButtonText (kestra::ShownText::oneLine (firstButtonText));
    cancelButton.setButtonText (kestra::ShownText::oneLine (secondButtonText));
    confirmButton.setLookAndFeel (&buttonLnf);
    cancelButton.setLookAndFeel (&buttonLnf);
    // The lambdas capture this; answer() only removes the overlay from its parent, so the overlay
    // is still alive while the button's onClick is running.
    confirmButton.onClick = [this] { answer (true); };
    cancelButton.onClick = [this] { answer (false); };

    // The card is the overlay's only direct child; all the other children use the card's
    // coordinates, which is why resized() lays them out inside card.getLocalBounds().
    addAndMakeVisible (card);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &messageLabel, &toggle, &confirmButton, &cancelButton })
        card.addAndMakeVisible (child);
}

// Clears every look-and-feel pointer before buttonLnf and toggleLnf are destroyed, so the buttons
// never point to a destroyed object.
ConfirmOverlay::~ConfirmOverlay()
{
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    toggle.setLookAndFeel (nullptr);
}

ConfirmOverlay* ConfirmOverlay::show (juce::Component& cover, const juce::String& title, const juce::String& message,
                                      std::function<void (Result)> callback, const juce::String& firstButtonText,
                                      const juce::String& secondButtonText, const juce::String& toggleText)
{
    auto* overlay = new ConfirmOverlay (title, message, std::move (callback), firstButtonText, secondButtonText, toggleText);
    cover.addAndMakeVisible (overlay);
    // Set only once the overlay has a parent, so parentHierarchyChanged() can only schedule the
    // release on a later removal.
    overlay->releasesItself = true;
    overlay->setBounds (cover.getLocalBounds());
    kestra::FocusKeeper::holdKeyboardIn (*overlay);
    // The caller may adjust the returned overlay but must not delete it; the overlay deletes
    // itself after it leaves its parent.
    return overlay;
}

void ConfirmOverlay::parentHierarchyChanged()
{
    // Released later, never inside the button click that answered.
    if (releasesItself && getParentComponent() == nullptr)
    {
        // Cleared before the release is scheduled, so a second hierarchy change before the
        // deletion cannot schedule it twice.
        releasesItself = false;
        kestra::releaseLater (*this);
    }
}

void ConfirmOverlay::answer (bool confirmed)
{
    // Read before the callback runs, so the result holds the toggle's state at the moment of the
    // click.
    const Result result { confirmed, toggle.getToggleState() };
    // The callback may delete the overlay; the SafePointer becomes null in that case, and the
    // overlay's members are then not touched.
    const juce::Component::SafePointer<ConfirmOverlay> self (this);

    if (onResult)
        onResult (result);

    // The callback may already have removed the overlay, so the parent is checked again; removing
    // the overlay triggers parentHierarchyChanged() and with it the deferred release.
    if (self != nullptr)
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
}

void ConfirmOverlay::paint (juce::Graphics& g)
{
    paintCover (g);
}

void ConfirmOverlay::paintCover (juce::Graphics& g)
{
    // Covers the whole overlay, so the covered component is dimmed, and clicks meant for it land
    // on the overlay instead.
    g.fillAll (juce::Colour (0xff202020).withAlpha (0.5f));
}

void ConfirmOverlay::Card::paint (juce::Graphics& g)
{
    g.setColour (buttonGrey.withAlpha (0.95f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
}

void ConfirmOverlay::resized()
{
    // The card is at most maximumCardWidth wide and keeps cardMargin on each side: at width 300 it
    // is min(260, 332) = 260 wide, and at width 30 it is clamped from -10 to 0; its height stays
    // fixed at cardHeight.
    const auto cardWidth = juce::jmax (0, juce::jmin (getWidth() - 2 * cardMargin, maximumCardWidth));
    card.setBounds ((getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight);

    // With the full card the content area is 332 - 36 = 296 by 195 - 36 = 159, so the message gets
    // 159 - 22 - 5 - 38 - 8 - 24 - 10 = 52 pixels of height.
    const auto content = card.getLocalBounds().reduced (contentInset);
    auto area = content;

    titleLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (5);

    auto buttonRow = area.removeFromBottom (38);
    area.removeFromBottom (8);
    const auto toggleRow = area.removeFromBottom (24);
    area.removeFromBottom (10);

    messageLabel.setBounds (area);

    const auto toggleWidth = juce::jmin (content.getWidth(), 260);
    // The toggle is at most 260 wide, centred in the content area, and sits 7 pixels above its
    // row.
    toggle.setBounds (content.getX() + (content.getWidth() - toggleWidth) / 2, toggleRow.getY() - 7, toggleWidth, 24);

    // The cancel button takes the left half and the confirm button takes the rest, which includes
    // the odd pixel when the width is odd.
    const auto halfWidth = content.getWidth() / 2;
    const auto withSideMargins = [] (juce::Rectangle<int> half)
    {
        // The inset is capped at a quarter of the half's width, so a narrow half cannot shrink
        // below zero: a half of 8 pixels loses 4 per side instead of 6.
        return half.reduced (juce::jmin (6, half.getWidth() / 2), 0);
    };

    cancelButton.setBounds (withSideMargins (buttonRow.removeFromLeft (halfWidth)));
    confirmButton.setBounds (withSideMargins (buttonRow));
}

//==============================================================================
ConfirmOverlay::ButtonLNF::ButtonLNF()
{
    setColour (juce::TextButton::textColourOffId, black);
}

juce::Colour ConfirmOverlay::ButtonLNF::getFillColour (const juce::String& buttonText, bool isHighlighted, bool isDown)
{
    auto colour = buttonGrey.darker (0.12f);

    // Only the button's text decides this: any button whose text is exactly "OK" gets a slightly
    // darker fill, whichever side it is on.
    if (buttonText == "OK")
        colour = colour.darker (0.055f);

    // A pressed button darkens whether or not it is highlighted.
    if (isDown)
        return colour.darker (0.12f);

    return isHighlighted ? colour.brighter (0.04f) : colour;
}

void ConfirmOverlay::ButtonLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isHighlighted, bool isDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (getFillColour (button.getButtonText(), isHighlighted, isDown));
    // A corner radius of half the height gives fully round ends.
    g.fillRoundedRectangle (bounds, bounds.getHeight() * 0.5f);
}

juce::Font ConfirmOverlay::ButtonLNF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Font height is the button height minus 14, capped at 15: the 38-pixel row gives min(24, 15)
    // = 15.
    return juce::Font ((float) juce::jmin (buttonHeight - 14, 15), juce::Font::plain);
}

void ConfirmOverlay::ButtonLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (black.withAlpha (0.9f));
    // Asks the button's current look-and-feel for the font, which is this one while it is set.
    g.setFont (button.getLookAndFeel().getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
juce::Rectangle<float> ConfirmOverlay::ToggleLNF::getIndicatorArea (juce::Rectangle<float> bounds, const juce::String& text)
{
    // Centres the indicator, the gap and the text together as one group: in a 260-wide toggle with
    // 100 pixels of text the group is 126 wide, so the indicator starts at x = (260 - 126) / 2 =
    // 67.
    const auto textWidth = std::ceil (juce::Font (toggleFontHeight, juce::Font::plain).getStringWidthFloat (text));
    const auto groupWidth = textWidth + indicatorSize + indicatorGap;
    return { bounds.getX() + (bounds.getWidth() - groupWidth) * 0.5f, bounds.getCentreY() - indicatorSize * 0.5f,
             indicatorSize, indicatorSize };
}

void ConfirmOverlay::ToggleLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    const juce::Font font (toggleFontHeight, juce::Font::plain);
    const auto text = button.getButtonText();
    // Measured with the same font as getIndicatorArea, so the text box starts right after the
    // indicator and the gap.
    const auto textWidth = std::ceil (font.getStringWidthFloat (text));
    const auto indicator = getIndicatorArea (button.getLocalBounds().toFloat(), text);

    g.setColour (black.withAlpha (isDown ? 0.55f : 0.65f));
    g.drawEllipse (indicator, 1.4f);

    if (button.getToggleState())
    {
        g.setColour (black.withAlpha (0.85f));
        // The inset is 4.8 on each side of a 16-pixel indicator, leaving a centred 6.4-pixel dot.
        g.fillEllipse (indicator.getX() + 4.8f, indicator.getY() + 4.8f, 6.4f, 6.4f);
    }

    g.setColour (black.withAlpha (0.75f));
    g.setFont (font);
    // Starts one pixel above the top and spans the button's full height, so the text sits centred
    // vertically next to the indicator.
    const juce::Rectangle<float> textArea (indicator.getRight() + indicatorGap, -1.0f, textWidth, (float) button.getHeight());
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1);
}
