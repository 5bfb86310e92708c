#pragma once

#include "toolkit/KestraBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The about card: a light 240 x 360 card in the middle of the component, with the maker's
    logo, the product name, the version, four heading and text pairs and a closing line.

    The window adds it hidden, covering the whole window and always on top; show() fades it
    in. A press anywhere outside the logo band counts toward closing it (clicksToClose presses
    fade it out and hide it, so that it never takes the window's clicks while it is gone).
    Presses on the logo band never close it: the fourth one fades in a speech bubble, and a
    few later ones change the bubble's text. Showing the card again hides a bubble left from
    the last showing and starts the counts afresh.

    The card's contents (labels, logo, bubble) are built by the first show(), not with the
    component, so that an editor whose card is never shown does not pay for them.

    [message thread] */
class AboutWindow : public juce::Component
{
public:
    AboutWindow();
    ~AboutWindow() override;

    /** Builds the card's contents the first time, lays the card out again, fades the component
        in, sets clicksToClose to the given number of presses and clears the counts; a bubble
        still showing fades out. */
    void show (int pressesToClose);

    /** Whether the card's contents exist (the first show() builds them). */
    bool isBuilt() const;

    /** Whether the card or the bubble is on screen at all (visible, alpha above 0). */
    static bool isShowing (const juce::Component&);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int fadeMs = 35, bubbleFadeMs = 300;
    static constexpr int logoClicksForBubble = 4;
    /** The logo presses that change the bubble's text, in order. */
    static constexpr std::array<int, 5> logoClicksForNextText { 6, 8, 10, 38, 42 };
    static constexpr juce::uint32 textColour = 0xff262626;

    /** The bubble's texts: the first shows with the bubble, the others follow. */
    static const juce::StringArray& bubbleTexts();

    std::unique_ptr<juce::Drawable> logo;
    juce::Label titleLabel, versionLabel;
    std::array<juce::Label, 4> headingLabels, textLabels;
    juce::Label footerLabel;
    kestra::KestraBubble bubble;
    juce::ComponentAnimator animator;
    int cardWidth = 240, cardHeight = 360;
    int cardX = 1, cardY = 1;
    int outsideClicks = 0;
    int clicksToClose = 1;
    int logoClicks = 0;

private:
    void buildCard();
    void layoutContents();
    bool isInLogoBand (juce::Point<int>) const;
    void fadeOutBubble();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
