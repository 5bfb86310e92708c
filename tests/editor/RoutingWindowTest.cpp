/*
 * Drives the fixture's RoutingWindow through its own calls and checks what it shows and what it
 * sends to the host. updateFromProcessor takes a mode and a force flag and lays the knobs out as
 * one row in mode 0 or as two rows otherwise. refreshFromParameters copies the processor's bypass,
 * current slot and parameter values into the diagram's boxes and into the knobs. Knob drags write
 * back through the host, and show, hide and presses change visibility. The host event log and a
 * ChangeCounter observe what leaves the window.
 */
#include "editor/RoutingWindow.h"

#include "EditorTestFixture.h"
#include "support/ChangeCounter.h"

// The routing pop-up: its knob rows in each mode, the refresh from the parameters, the knobs'
// writes and closing it. Its locks are in ParameterLocksTest.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using RW = RoutingWindow;
using R = juce::Rectangle<int>;

using Routing = RoutingWindowTest;
} // namespace

TEST_F (Routing, knobRowsFollowTheMode)
{
    struct Place
    {
        R knob, label;
    };

    // Each knob is 43 square, and its 63-wide label sits 10 to the left and 47 below: place (500,
    // 90) gives a knob at (500, 90, 43, 43) and a label at (490, 137, 63, 14).
    const auto place = [] (int x, int y) { return Place { { x, y, 43, 43 }, { x - 10, y + 47, 63, 14 } }; };
    // Mode 0 shows only even knobs, so knob i uses single[i / 2]: knobs 0, 2 and 4 sit at x 500,
    // 565 and 630.
    const Place single[] { place (500, 90), place (565, 90), place (630, 90) };
    // Other modes use twoRows[i]: each pair of knobs shares a column, 78 apart, with the even knob
    // at y 53 and the odd one at y 131.
    const Place twoRows[] { place (500, 53), place (500, 131), place (578, 53), place (578, 131), place (656, 53), place (656, 131) };

    // Modes 0 and 3 come back after other modes, so a return to a mode seen before must also be
    // laid out without force.
    for (const auto mode : { 0, 1, 2, 3, 4, 5, 0, 3 })
    {
        SCOPED_TRACE (mode);
        routing.updateFromProcessor (mode, false);
        EXPECT_EQ (routing.cachedMode, mode);
        EXPECT_EQ (routing.graphic.mode, mode);

        for (int i = 0; i < RW::numKnobs; ++i)
        {
            SCOPED_TRACE (i);
            const auto& knob = routing.knobs[(size_t) i];
            // Mode 0 hides every odd knob with its label; modes 1 to 5 show all of them.
            const auto shown = mode != 0 || i % 2 == 0;
            EXPECT_EQ (knob.isVisible(), shown);
            EXPECT_EQ (routing.knobLabels[(size_t) i]->isVisible(), shown);

            if (! shown)
                continue;

            const auto& expected = mode == 0 ? single[i / 2] : twoRows[i];
            EXPECT_EQ (knob.getBounds(), expected.knob);
            EXPECT_EQ (routing.knobLabels[(size_t) i]->getBounds(), expected.label);
            EXPECT_EQ (knob.parameter, &parameterOf (i));
            EXPECT_EQ (knob.lockOverlay.getParentComponent(), &routing);
            // The lock overlay is a child of the window rather than of the knob, so its position
            // is the knob's plus 2 in each direction.
            EXPECT_EQ (knob.lockOverlay.getPosition(), knob.getPosition() + juce::Point<int> (2, 2));
        }

        // Mode 0 has one title over its single row; the other modes raise the first title above
        // the top row and add a second at y 197, below the lower labels. The brackets share the
        // titles' bounds.
        const auto title1 = mode == 0 ? R (500, 72, 173, 14) : R (500, 35, 199, 14);
        EXPECT_EQ (routing.titleLabels[0]->getBounds(), title1);
        EXPECT_EQ (routing.bracket1.getBounds(), title1);
        EXPECT_EQ (routing.titleLabels[1]->isVisible(), mode != 0);
        EXPECT_EQ (routing.bracket2.isVisible(), mode != 0);

        if (mode != 0)
        {
            EXPECT_EQ (routing.titleLabels[1]->getBounds(), R (500, 197, 199, 14));
            EXPECT_EQ (routing.bracket2.getBounds(), R (500, 197, 199, 14));
        }
    }
}

TEST_F (Routing, anUnchangedModeIsLaidOutAgainOnlyWhenForced)
{
    // The knob is moved by hand, so only a new layout puts it back.
    auto& mix = routing.knobs[RW::mix1];
    mix.setTopLeftPosition (0, 0);

    routing.updateFromProcessor (2, false);
    EXPECT_EQ (mix.getPosition(), juce::Point<int> (0, 0));

    // Forcing lays out even the same mode, and the knob returns to the two-row place (578, 53).
    routing.updateFromProcessor (2, true);
    EXPECT_EQ (mix.getPosition(), juce::Point<int> (578, 53));
}

TEST_F (Routing, layoutPlacesTheDiagramTheCloseButtonAndTheParametersMode)
{
    // The mode changes only through the parameter, so resized must read it from the processor.
    processor.convolutionModeParameter->setValueNotifyingHost (processor.convolutionModeParameter->convertTo0to1 (5.0f));
    routing.resized();

    EXPECT_EQ (routing.graphic.getBounds(), R (140, 62, 280, 120));
    EXPECT_EQ (routing.backPanel.getBounds(), R (171, -15, 800, 300));
    EXPECT_EQ (routing.closeButton.getBounds(), R (817, 5, 20, 20));
    EXPECT_EQ (routing.graphic.mode, 5);
    EXPECT_EQ (routing.graphic.boxes[ConvolutionModeGrahpic::input1].text, "M");
}

TEST_F (Routing, refreshPullsParametersIntoTheBoxesAndTheKnobsTheMouseDoesNotHold)
{
    auto& bypass2 = *processor.slotParameters[Processor::irBypassRow][1];
    const auto& ir1 = routing.graphic.boxes[ConvolutionModeGrahpic::ir1];
    const auto& ir2 = routing.graphic.boxes[ConvolutionModeGrahpic::ir2];

    // A bypass value of 0 leaves IR 2 disabled, and current slot 1 highlights IR 2 instead of IR
    // 1. The second pass reverses both.
    bypass2.setValueNotifyingHost (0.0f);
    processor.currentIrSlot = 1;
    routing.refreshFromParameters();
    EXPECT_TRUE (ir1.enabled);
    EXPECT_FALSE (ir1.highlighted);
    EXPECT_FALSE (ir2.enabled);
    EXPECT_TRUE (ir2.highlighted);

    bypass2.setValueNotifyingHost (1.0f);
    processor.currentIrSlot = 0;
    routing.refreshFromParameters();
    EXPECT_TRUE (ir1.highlighted);
    EXPECT_TRUE (ir2.enabled);
    EXPECT_FALSE (ir2.highlighted);

    // Each parameter gets its own value, from 0.1 upwards, so a knob that was not refreshed
    // differs from its parameter.
    for (int i = 0; i < RW::numKnobs; ++i)
        parameterOf (i).setValueNotifyingHost (0.1f * (float) (i + 1));

    // The log is cleared after these writes, so any event left at the end came from a refresh.
    host.events.clear();
    // A knob under the mouse keeps its value, so a refresh does not fight a drag.
    routing.knobs[RW::output2].mouseHeld = true;
    routing.refreshFromParameters();

    for (int i = 0; i < RW::numKnobs; ++i)
    {
        SCOPED_TRACE (i);
        const auto& knob = routing.knobs[(size_t) i];

        if (i == RW::output2)
            EXPECT_NE (knob.getValue(), parameterOf (i).getValue()) << "held by the mouse";
        else
            EXPECT_NEAR (knob.getValue(), parameterOf (i).getValue(), 1.0e-6);
    }

    routing.knobs[RW::output2].mouseHeld = false;
    routing.refreshFromParameters();
    EXPECT_NEAR (routing.knobs[RW::output2].getValue(), parameterOf (RW::output2).getValue(), 1.0e-6);
    EXPECT_TRUE (host.events.empty()) << "the refresh writes nothing back";
}

TEST_F (Routing, aKnobDragWritesItsParameterInsideOneGesture)
{
    routing.setVisible (true);
    auto& knob = routing.knobs[RW::balance2];
    host.events.clear();

    // A press and three drags of 10 pixels each form one gesture. It is heard as three value
    // changes inside it, and the host sees five events in all.
    knob.mouseDown (mouseAt (knob, { 20, 20 }, leftButton));
    for (const auto x : { 30.0f, 40.0f, 50.0f })
        knob.mouseDrag (mouseAt (knob, { x, 20 }, leftButton));
    knob.mouseUp (mouseAt (knob, { 50, 20 }, leftButton));

    EXPECT_EQ (heard (parameterOf (RW::balance2)), "(vvv)");
    EXPECT_NEAR (parameterOf (RW::balance2).getValue(), knob.getValue(), 1.0e-6);
    EXPECT_EQ (host.events.size(), 5u) << "no other parameter";
}

TEST_F (Routing, showFadesInAndBothPressesCloseIt)
{
    ChangeCounter changes (routing);
    // Hiding sends no change message; only a close by a press does, one for each close.
    routing.hide();
    EXPECT_FALSE (routing.isVisible());
    EXPECT_EQ (changes.deliver(), 0);

    const struct
    {
        const char* name;
        std::function<void()> press;
    } presses[] {
        { "background", [this] { routing.mouseDown (mouseAt (routing, { 100, 200 }, leftButton)); } },
        { "close button", [this] { routing.closeButton.mouseDown (mouseAt (routing.closeButton, { 5, 5 }, leftButton)); } },
    };

    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.name);
        routing.show();
        EXPECT_TRUE (routing.isVisible());
        // show fades in, so messages are pumped until the alpha reaches 1 before the press.
        EXPECT_TRUE (pumpUntil ([this] { return routing.getAlpha() == 1.0f; }));

        const auto before = changes.count;
        press.press();
        EXPECT_FALSE (routing.isVisible());
        EXPECT_EQ (changes.deliver(), before + 1);
    }
}
