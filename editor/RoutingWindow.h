#pragma once

#include "editor/ConvolutionModeGrahpic.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/LabelBracket.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VeskConvolver2AudioProcessor;

/** The "IMPULSE RESPONSE MODE" panel that the window fades in over its pages: a large
    convolution-mode diagram whose IR boxes switch the slots on and off ("IR Bypass "), and the
    Balance, Mix and Output knobs of each slot (one row in SINGLE, two rows otherwise). A press
    on the background or the close button fades it out and sends a change message.

    The knobs write their parameters themselves (drags inside one change gesture). They stand
    for the same parameters as the window's own Balance, Mix and Output knobs, so they share
    those knobs' locks (shareLocksWith): a lock command here acts on the window's knob, whose
    message reaches the window as usual, and the window's locks show here on each refresh.

    [message thread]
*/
class RoutingWindow : public juce::Component,
                      public juce::ChangeBroadcaster,
                      public juce::Slider::Listener,
                      private juce::ActionListener
{
public:
    enum KnobIndex { balance1 = 0, balance2, mix1, mix2, output1, output2, numKnobs };

    static constexpr int fadeMs = 35;

    explicit RoutingWindow (VeskConvolver2AudioProcessor&);
    ~RoutingWindow() override;

    /** Lays the panel out, then fades it in. */
    void show();

    /** Fades the panel out while it can be seen. */
    void hide();

    /** Lays the knobs, labels and brackets out for a mode and shows it in the diagram; only when
        the mode differs from the last one applied, or when forced. */
    void updateFromProcessor (int mode, bool force);

    /** Pulls the parameters into the diagram's IR boxes (on/off, current slot) and into every
        knob the mouse does not hold, and the window's locks into the knobs. */
    void refreshFromParameters();

    /** The window's knobs that stand for the same parameters, in the order of `knobs`; null
        entries share nothing. Not owned: they must outlive this panel or be unshared first. */
    void shareLocksWith (const std::array<kestra::KestraKnob*, numKnobs>& windowKnobs);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** The large diagram; not clickable, its IR boxes are. */
    ConvolutionModeGrahpic graphic;
    int cachedMode = -1;
    juce::Image closeImage;
    kestra::KestraButton closeButton;
    /** The film strip of all six knobs, 129 frames. */
    juce::Image knobImage;
    std::array<kestra::KestraKnob, numKnobs> knobs;
    /** "BALANCE" 1 and 2, "MIX" 1 and 2, "OUTPUT" 1 and 2, then the titles "IR 1" and "IR 2". */
    std::array<juce::Label, numKnobs + 2> labels;
    std::array<juce::Label*, numKnobs> knobLabels {};
    std::array<juce::Label*, 2> titleLabels {};
    LabelBracket bracket1;
    LabelBracketReversed bracket2;
    juce::ComponentAnimator animator;
    /** An empty child kept at the back. */
    juce::Component backPanel;

private:
    void actionListenerCallback (const juce::String& message) override;

    /** Fades out while visible; closes the panel's own way. */
    void fadeOut();
    void placeKnob (int index, int x, int y);
    void placeTitle (int slot);
    void showSlotTwo (bool shouldShow);

    VeskConvolver2AudioProcessor& processor;
    std::array<kestra::KestraKnob*, numKnobs> lockPartners {};
    /** The lock each knob and its partner last agreed on: whichever of the two differs from it
        has just changed. */
    std::array<bool, numKnobs> sharedLocks {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingWindow)
};
