#pragma once

#include "toolkit/KestraKnob.h"

namespace kestra
{
/** What the knob's value bubble and edit bubble share: a rounded frame in the knob's bubble
    colours, a fade in to the knob's bubbleAlpha and a fade out through an animation proxy, and
    a timer that fades the bubble out when it fires. Created hidden and transparent, always on
    top, with the knob's look-and-feel. [message thread] */
class KestraKnob::FadingBubble : public juce::Component,
                                 public ControlTimers
{
public:
    explicit FadingBubble (KestraKnob&);
    ~FadingBubble() override;

    /** Completes a running fade at once. */
    void finishAnimation();

    /** From fully transparent: becomes visible and fades to the knob's bubbleAlpha over 300 ms. */
    void fadeIn();

    /** Stops the timer; a bubble with any opacity fades to 0 over 300 ms (while showing) and is
        hidden, fully transparent. */
    void fadeOut();

    /** The fade-out timer. */
    void timerCallback (int) override { fadeOut(); }

protected:
    /** The rounded rectangle (1, 1, w - 2, h - 2), corner 9, in the knob's
        BubbleComponent background colour, outlined 1 pixel in its outline colour. */
    void paintFrame (juce::Graphics&);

    KestraKnob& knob;
    juce::ComponentAnimator animator;
};
} // namespace kestra
