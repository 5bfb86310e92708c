/*
 * Draws a centred rounded card and, on the first show(), builds its labels and bubble as children,
 * then places them from the card's offsets whenever resized() runs. isBuilt() checks the title
 * label's parent, and both show() and resized() decide on that one fact. Presses reach mouseDown()
 * from the card and, through the listener added in buildCard(), from the bubble. Logo-band presses
 * drive the bubble, and other presses count toward fading the card out. Every fade goes through
 * the one ComponentAnimator member.
 */
#include "editor/AboutWindow.h"

#include "processor/PresetDocument.h"
#include "toolkit/EmbeddedFonts.h"
#include "toolkit/EmbeddedIcons.h"

#include "BinaryData.h"

namespace
{
struct Pair
{
    const char* heading;
    const char* text;
};

constexpr Pair pairs[] { { "Made by", "Merrowvale" },
                         { "Sound", "Zero-latency partitioned convolution" },
                         { "Formats", "VST3 and CLAP for Linux" },
                         { "Typeface", "Open Sans, Apache License 2.0" } };

void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (AboutWindow::textColour));
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
}
} // namespace

// A function-local static, built on first use and then shared. mouseDown() indexes it from 1 up to
// the size of logoClicksForNextText, so it must hold one more text than that array has entries.
const juce::StringArray& AboutWindow::bubbleTexts()
{
    static const juce::StringArray texts { "You are uncommonly curious!", "Still pressing?", "There is nothing more, really.",
                                           "Fine. Have a gold star.", "Thirty-eight presses and counting.",
                                           "Now go and make some music!" };
    return texts;
}

AboutWindow::AboutWindow()
{
    setColour (juce::Label::textColourId, juce::Colour (textColour));
}

AboutWindow::~AboutWindow()
{
    // The bubble is a member that outlives this body, so its listener pointer to this card is
    // taken off first. Pending fades are stopped where they are rather than jumped to their end.
    bubble.removeMouseListener (this);
    animator.cancelAllAnimations (false);
}

bool AboutWindow::isBuilt() const
{
    // buildCard() adds the title label as a child, so its parent serves as the built flag.
    return titleLabel.getParentComponent() == this;
}

void AboutWindow::buildCard()
{
    setUpLabel (titleLabel, "Vesk Convolver 2", kestra::EmbeddedFonts::bold (16.0f));
    setUpLabel (versionLabel, juce::String ("Version ") + PresetDocument::version, kestra::EmbeddedFonts::regular (12.0f));

    for (size_t k = 0; k < headingLabels.size(); ++k)
    {
        setUpLabel (headingLabels[k], pairs[k].heading, kestra::EmbeddedFonts::bold (14.0f));
        setUpLabel (textLabels[k], pairs[k].text, kestra::EmbeddedFonts::regular (14.0f));
    }

    setUpLabel (footerLabel, "Thank you for listening.\n(c) Merrowvale", kestra::EmbeddedFonts::regular (14.0f));

    for (auto* label : { &titleLabel, &versionLabel, &footerLabel })
        addAndMakeVisible (*label);

    for (size_t k = 0; k < headingLabels.size(); ++k)
    {
        addAndMakeVisible (headingLabels[k]);
        addAndMakeVisible (textLabels[k]);
    }

    bubble.setText (bubbleTexts()[0]);
    addChildComponent (bubble);
    bubble.addMouseListener (this, false);
}

bool AboutWindow::isShowing (const juce::Component& component)
{
    return component.isVisible() && component.getAlpha() > 0.0f;
}

void AboutWindow::show (int pressesToClose)
{
    if (! isBuilt())
        buildCard();

    // Called here because resized() lays out the contents only once they are built. If the bounds
    // were set before buildCard(), no resize would follow, and the new labels would keep empty
    // bounds.
    resized();
    animator.fadeIn (this, fadeMs);

    clicksToClose = pressesToClose;
    outsideClicks = 0;
    logoClicks = 0;

    fadeOutBubble();
}

void AboutWindow::fadeOutBubble()
{
    if (isShowing (bubble))
    {
        animator.fadeOut (&bubble, bubbleFadeMs);
        bubble.sendChangeMessage();
    }
}

bool AboutWindow::isInLogoBand (juce::Point<int> p) const
{
    // Matches the logo's box from layoutContents(): x runs from cardX to cardX + cardWidth, and y
    // from cardY + 11 to cardY + 59, ends inclusive. For example, with cardY 70 the band covers y
    // 81 to 129.
    return p.x >= cardX && p.x <= cardX + cardWidth && p.y > cardY + 10 && p.y <= cardY + 59;
}

void AboutWindow::mouseDown (const juce::MouseEvent& e)
{
    // The bubble fades itself out when pressed; here such a press only must not count.
    if (e.eventComponent == &bubble)
        return;

    const auto position = e.getEventRelativeTo (this).getPosition();

    if (isInLogoBand (position))
    {
        ++logoClicks;

        // This tests equality, not >=, so the bubble fades in once, at the fourth press, with its
        // text reset to the first. Later presses do not restart the fade.
        if (logoClicks == logoClicksForBubble)
        {
            bubble.setText (bubbleTexts()[0]);
            animator.fadeIn (&bubble, bubbleFadeMs);
            bubble.sendChangeMessage();
        }

        // Each listed count picks the next text in turn. For example, the sixth press shows text 1
        // and the thirty-eighth shows text 4; counts past the last entry change nothing.
        for (size_t i = 0; i < logoClicksForNextText.size(); ++i)
            if (logoClicks == logoClicksForNextText[i])
                bubble.setText (bubbleTexts()[(int) i + 1]);

        return;
    }

    if (++outsideClicks >= clicksToClose && isShowing (*this))
        animator.fadeOut (this, fadeMs);
}

void AboutWindow::paint (juce::Graphics& g)
{
    const auto card = juce::Rectangle<int> (cardX + 1, cardY + 1, cardWidth - 2, cardHeight - 2).toFloat();

    g.setColour (juce::Colour (0xffd2d2d2).withAlpha (0.95f));
    g.fillRoundedRectangle (card, 9.0f);
    g.setColour (juce::Colour (0xffd2d2d2).darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (card, 9.0f, 1.0f);
}

void AboutWindow::resized()
{
    // Centres the fixed-size card. For example, a 600 x 500 component gives cardX 180 and cardY
    // 70.
    cardX = (getWidth() - cardWidth) / 2;
    cardY = (getHeight() - cardHeight) / 2;

    if (isBuilt())
        layoutContents();
}

void AboutWindow::layoutContents()
{
    logo = kestra::EmbeddedIcons::create (BinaryData::makerlogo_svg, BinaryData::makerlogo_svgSize,
                                          findColour (juce::Label::textColourId));

    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        logo->setInterceptsMouseClicks (false, false);
        logo->setTransformToFit (juce::Rectangle<int> (cardX, cardY + 11, cardWidth, 48).toFloat(),
                                 juce::RectanglePlacement::centred);
    }

    titleLabel.setBounds (cardX, cardY + 73, cardWidth, 20);
    versionLabel.setBounds (cardX, cardY + 93, cardWidth, 20);

    // Rows are 45 px apart, with each text 16 px under its heading. The fourth text sits at cardY
    // + 276, so the footer spans cardY + 308 to cardY + 350, inside the 360 px card.
    for (int k = 0; k < (int) headingLabels.size(); ++k)
    {
        headingLabels[(size_t) k].setBounds (cardX, cardY + 125 + 45 * k, cardWidth, 22);
        textLabels[(size_t) k].setBounds (cardX, cardY + 141 + 45 * k, cardWidth, 22);
    }

    footerLabel.setBounds (cardX, textLabels.back().getY() + 32, cardWidth, 42);

    bubble.setBounds (cardX + 15, cardY + 78, cardWidth - 30, 38);
    bubble.setFont (kestra::EmbeddedFonts::regular (14.0f));
}
