#pragma once

#include "toolkit/RoundedBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the name panel and the import panel over the BROWSER page share: a full-size layer
    that dims the page, a rounded card at (panelX, panelY), an invisible guard over the card's
    controls area so that clicks there stay on the card, fading in and out over 35 ms, and
    closing on a click outside the card. It is always on top of its siblings; its owner keeps
    its size equal to the page's. [message thread] */
class PanelOverlay : public juce::Component,
                     public juce::ChangeBroadcaster
{
public:
    ~PanelOverlay() override;

    int panelWidth, panelHeight;
    int panelX = 1, panelY = 1;
    juce::Component clickGuard;
    juce::ComponentAnimator animator;

    static constexpr int fadeMs = 35;

    /** Lays the panel out (resized), lets it prepare its fields, fades it in and gives the
        keyboard focus to focusTarget. */
    void open();

    /** Fades the panel out when it shows (alpha above 0) and hides it. */
    void close();

    juce::Rectangle<int> getCardBounds() const { return { panelX, panelY, panelWidth, panelHeight }; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    PanelOverlay (int cardWidth, int cardHeight);

    /** Called by open() after the layout: empty the fields and so on. */
    virtual void prepareToOpen() {}

    /** Whether a click outside the card may close the panel now. */
    virtual bool mayCloseOnClick() const { return true; }

    /** The card's frame fill, outline and lower line for the editors on it. */
    static void styleEditorFrame (kestra::RoundedBox&);

    juce::Component* focusTarget = nullptr;
};
