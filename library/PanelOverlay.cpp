/*
 * Draws the dimming layer and its card, and runs them. open lays out, lets the subclass prepare,
 * fades in and hands focus on. close fades out and hides. A mouse-down that reaches the layer
 * itself closes it when the subclass allows.
 */
#include "library/PanelOverlay.h"

#include "toolkit/FocusKeeper.h"

PanelOverlay::PanelOverlay (int cardWidth, int cardHeight)
    : panelWidth (cardWidth), panelHeight (cardHeight)
{
    setAlwaysOnTop (true);
    addAndMakeVisible (clickGuard);
}

PanelOverlay::~PanelOverlay()
{
    // Stopping the fades keeps the animator from working on a component that is being destroyed.
    animator.cancelAllAnimations (false);
}

void PanelOverlay::open()
{
    resized();
    prepareToOpen();
    animator.fadeIn (this, fadeMs);
    toFront (false);

    if (focusTarget != nullptr && focusTarget->isShowing())
        kestra::FocusKeeper::giveKeyboardTo (*focusTarget);
}

void PanelOverlay::close()
{
    if (isVisible() && getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);

    // The panel hides at once whether or not a fade started.
    setVisible (false);
}

void PanelOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.25f));

    // One pixel less in each direction keeps the 1-pixel outline inside the card's bounds.
    const auto card = juce::Rectangle<int> (panelX, panelY, panelWidth - 1, panelHeight - 1).toFloat();
    g.setColour (juce::Colour (0xff202020).withAlpha (0.96f));
    g.fillRoundedRectangle (card, 4.0f);
    g.setColour (juce::Colour (0xffd2d2d2).darker (0.85f).withAlpha (0.45f));
    g.drawRoundedRectangle (card, 4.0f, 1.0f);
}

void PanelOverlay::mouseDown (const juce::MouseEvent&)
{
    // Clicks on the card's controls and its guard never get here; what does is outside them.
    if (mayCloseOnClick())
        close();
}

void PanelOverlay::styleEditorFrame (kestra::RoundedBox& frame)
{
    frame.cornerSize = 3;
    frame.fillColour = juce::Colour (0xff202122).brighter (0.06f);
    frame.outlineColour = juce::Colour (0xff100f11);
    frame.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
    frame.repaint();
}
