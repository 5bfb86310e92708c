#pragma once

#include "processor/KestraParameterBool.h"
#include "toolkit/ControlTimers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** How the two IR slots are wired in a convolution mode ("SINGLE" 0 ... "MID/SIDE" 5): two
    input boxes on the left, one or two IR boxes in the middle, two output boxes on the right,
    joined by lines. The IR boxes show whether their slot sounds ("IR Bypass " on) and whether
    it is the slot being edited, and a press on one flips its "IR Bypass " inside one change
    gesture. A press on a clickable diagram sends a change message.

    The layout scales with the diagram's size; a mode outside 0 to 5 keeps the last placement
    and draws no lines. A mode that arrives while the boxes are being laid out (`updating`) is
    applied by a retry timer (showMode).

    [message thread]
*/
class ConvolutionModeGrahpic : public juce::Component,
                               public juce::ChangeBroadcaster,
                               public kestra::ControlTimers
{
public:
    /** One labelled box of the diagram, drawn into its own image. */
    class Box : public juce::Component
    {
    public:
        Box();

        /** Shows the slot as sounding or off and as edited or not; repaints only on a change. */
        void showState (bool isOn, bool isCurrent);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        juce::String text;
        float cornerSize = 4.0f;
        /** Drawn dimmed while false. */
        bool enabled = true;
        /** Drawn brighter while true: the slot being edited. */
        bool highlighted = false;
        /** A press flips the parameter while true. */
        bool clickable = true;
        /** The slot's "IR Bypass "; not owned, may be null. */
        kestra::KestraParameterBool* parameter = nullptr;
    };

    enum BoxIndex { input1 = 0, input2, ir1, ir2, output1, output2, numBoxes };

    static constexpr int numModes = 6;
    static constexpr int retryMs = 500;

    ConvolutionModeGrahpic();
    ~ConvolutionModeGrahpic() override;

    /** Draws another mode: when it differs from `mode`, stores it and lays the boxes out, or,
        while they are being laid out, starts the retry timer. */
    void showMode (int newMode);

    /** Re-labels and places the boxes for `mode`, and shows each IR box's parameter state
        (not highlighted). */
    void updateBoxes();

    /** Each IR box shows whether its parameter is on (not 0) and whether its slot (IR 1: 0,
        IR 2: 1) is the current one. */
    void showSlotStates (int currentSlot);

    /** The lines paint draws for the current mode and placement, in this component's
        coordinates; none for a mode outside 0 to 5. */
    std::vector<juce::Line<int>> getLines() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerId) override;

    int mode = 0;
    /** Width of the input and output boxes. */
    int ioBoxSize = 5;
    int serialBoxWidth = 35;
    int irBoxWidth = 60;
    int boxHeight = 20;
    /** A press on the diagram sends the change message. */
    bool clickable = false;
    /** True while updateBoxes runs. */
    bool updating = false;
    std::array<Box, numBoxes> boxes;

private:
    static constexpr int retryTimer = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionModeGrahpic)
};
