/*
 * Tests ConvolutionModeGrahpic inside the fixture's window at 280 x 120. The mode field picks one
 * of numModes routings, and updateBoxes lays out input, output and IR boxes for the current size.
 * showMode stores a mode and lays out the lines that join the boxes, which lines() flattens into
 * "x1,y1-x2,y2" text. A mode that arrives while updating is set is retried on a timer that the
 * fixture's clock drives. IR boxes bind to a slot's "IR Bypass" parameter, and a press on one
 * flips it.
 */
#include "editor/ConvolutionModeGrahpic.h"

#include "EditorTestFixture.h"
#include "support/ChangeCounter.h"

// The convolution-mode diagram: where its boxes go and which lines join them in each mode, how
// an IR box shows its slot, and the press that flips the slot's "IR Bypass ".

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using G = ConvolutionModeGrahpic;

class Diagram : public EditorWindowTest
{
protected:
    void addControls() override
    {
        window.addAndMakeVisible (diagram);
        diagram.setBounds (10, 10, 280, 120);
    }

    // Returns the IR bypass parameter of a slot counted from 0, which the diagram's IR boxes read
    // and flip.
    kestra::KestraParameterBool& bypass (int slot)
    {
        return *dynamic_cast<kestra::KestraParameterBool*> (processor.slotParameters[Processor::irBypassRow][(size_t) slot]);
    }

    // Lines are listed in the diagram's own order, separated by spaces, so a test compares a whole
    // routing in one string.
    juce::String lines() const
    {
        juce::StringArray texts;

        for (const auto& line : diagram.getLines())
            texts.add (juce::String (line.getStartX()) + "," + juce::String (line.getStartY()) + "-"
                       + juce::String (line.getEndX()) + "," + juce::String (line.getEndY()));

        return texts.joinIntoString (" ");
    }

    G diagram;
};

using R = juce::Rectangle<int>;
} // namespace

TEST_F (Diagram, boxesArePlacedForEachModeAndSize)
{
    struct Size
    {
        int width, height;
        R input1, input2, output1, output2;
        // Input boxes form the left column and output boxes the right; only the IR boxes move
        // between modes.
        R single, serial1, serial2, upper, lower; // IR boxes: SINGLE, SERIAL, the four others
    };

    // Three sizes: 280 x 120, 196 x 69 and 100 x 50. Each keeps a 5-pixel margin, e.g. at 196 x 69
    // the boxes are 28 wide, so outputs sit at 196 - 5 - 28 = 163 and the lower row at 69 - 5 - 28
    // = 36. The single IR box is centred vertically: (120 - 40) / 2 = 40.
    const Size sizes[] {
        { 280, 120, { 5, 5, 40, 40 }, { 5, 75, 40, 40 }, { 235, 5, 40, 40 }, { 235, 75, 40, 40 },
          { 80, 40, 120, 40 }, { 66, 40, 70, 40 }, { 143, 40, 70, 40 }, { 80, 5, 120, 40 }, { 80, 75, 120, 40 } },
        { 196, 69, { 5, 5, 28, 28 }, { 5, 36, 28, 28 }, { 163, 5, 28, 28 }, { 163, 36, 28, 28 },
          { 56, 20, 84, 28 }, { 45, 20, 49, 28 }, { 101, 20, 49, 28 }, { 56, 5, 84, 28 }, { 56, 36, 84, 28 } },
        { 100, 50, { 5, 5, 20, 20 }, { 5, 25, 20, 20 }, { 75, 5, 20, 20 }, { 75, 25, 20, 20 },
          { 20, 15, 60, 20 }, { 11, 15, 35, 20 }, { 53, 15, 35, 20 }, { 20, 5, 60, 20 }, { 20, 25, 60, 20 } },
    };

    for (const auto& size : sizes)
    {
        for (int mode = 0; mode < G::numModes; ++mode)
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + ", mode " + juce::String (mode));
            diagram.mode = mode;
            diagram.setSize (size.width, size.height);
            diagram.updateBoxes();

            EXPECT_EQ (diagram.boxes[G::input1].getBounds(), size.input1);
            EXPECT_EQ (diagram.boxes[G::input2].getBounds(), size.input2);
            EXPECT_EQ (diagram.boxes[G::output1].getBounds(), size.output1);
            EXPECT_EQ (diagram.boxes[G::output2].getBounds(), size.output2);
            // Mode 0 has one IR box, mode 1 puts two side by side, and every other mode stacks
            // them as upper and lower.
            EXPECT_EQ (diagram.boxes[G::ir1].getBounds(), mode == 0 ? size.single : mode == 1 ? size.serial1 : size.upper);
            // IR 2 is hidden only in mode 0.
            EXPECT_EQ (diagram.boxes[G::ir2].isVisible(), mode != 0);

            if (mode != 0)
            {
                EXPECT_EQ (diagram.boxes[G::ir2].getBounds(), mode == 1 ? size.serial2 : size.lower);
            }

            juce::StringArray texts;
            for (const auto& box : diagram.boxes)
                texts.add (box.text);

            // Mode 5 labels the inputs and outputs M and S; every other mode labels them L and R.
            EXPECT_EQ (texts.joinIntoString (" "), mode == 5 ? "M S IR 1 IR 2 M S" : "L R IR 1 IR 2 L R");
            // updateBoxes clears updating when it finishes, otherwise a later showMode would wait
            // on the timer.
            EXPECT_FALSE (diagram.updating);
        }
    }
}

TEST_F (Diagram, linesJoinTheBoxesAsEachModeRoutes)
{
    // At 280 x 120, lines run from the inputs' right edge (5 + 40 - 1 = 44) to the IR boxes' left
    // edge (81) and from their right edge (199) to the outputs (236). Mode 1 adds the join 135 to
    // 144 between the two serial boxes. Mode 3 crosses 31 and 88 on both sides, mode 4 only on the
    // output side, and mode 5 runs straight at the box centres 25 and 95.
    const char* const expected[] {
        "44,25-81,53 44,95-81,66 199,53-236,25 199,66-236,95",
        "44,25-67,53 44,95-67,66 135,53-144,53 135,66-144,66 212,53-236,25 212,66-236,95",
        "44,18-81,18 44,31-81,31 44,88-81,88 44,101-81,101 199,18-236,18 199,31-236,31 199,88-236,88 199,101-236,101",
        "44,18-81,18 44,31-81,88 44,88-81,31 44,101-81,101 199,18-236,18 199,31-236,88 199,88-236,31 199,101-236,101",
        "44,18-81,18 44,31-81,31 44,88-81,88 44,101-81,101 199,18-236,18 199,31-236,88 199,88-236,31 199,101-236,101",
        "44,25-81,25 44,95-81,95 199,25-236,25 199,95-236,95",
    };

    for (int mode = 0; mode < G::numModes; ++mode)
    {
        SCOPED_TRACE (mode);
        diagram.showMode (mode);
        EXPECT_EQ (diagram.mode, mode);
        EXPECT_EQ (lines(), expected[mode]);
    }
}

TEST_F (Diagram, aModeOutOfRangeKeepsThePlacementAndDrawsNoLines)
{
    // A line lying on a row boundary may be drawn into either row, so the brighter of the two rows
    // is taken.
    const auto lineAlphaAt = [this] (int x, int y)
    {
        const auto image = snapshot (diagram);
        return juce::jmax (image.getPixelAt (x, y - 1).getAlpha(), image.getPixelAt (x, y).getAlpha());
    };

    // Mode 2 draws IR 1's upper input line from x 44 to 81 at y 18, and x 62 is about halfway.
    diagram.showMode (2);
    std::vector<R> placed;
    for (const auto& box : diagram.boxes)
        placed.push_back (box.getBounds());

    // Halfway along IR 1's upper input line, which lies on the boundary of rows 17 and 18.
    EXPECT_GT (lineAlphaAt (62, 18), 0);
    const auto pixel = snapshot (diagram).getPixelAt (62, 18);
    EXPECT_NEAR (pixel.getRed(), 0xb3, 3);
    EXPECT_NEAR (pixel.getGreen(), 0xb7, 3);
    EXPECT_NEAR (pixel.getBlue(), 0xbb, 3);

    // 7, -1 and 6 all fall outside the modes 0 to 5 listed above.
    for (const auto mode : { 7, -1, 6 })
    {
        SCOPED_TRACE (mode);
        diagram.showMode (mode);
        EXPECT_EQ (lines(), "");
        EXPECT_EQ (lineAlphaAt (62, 18), 0);

        // The mode 2 layout stays in place, with every box visible, including IR 2.
        for (size_t i = 0; i < placed.size(); ++i)
        {
            EXPECT_EQ (diagram.boxes[i].getBounds(), placed[i]);
            EXPECT_TRUE (diagram.boxes[i].isVisible());
        }
    }
}

TEST_F (Diagram, aModeArrivingWhileTheBoxesAreLaidOutIsRetried)
{
    // Starts from the stacked layout so that a switch to the serial place can be seen.
    diagram.showMode (2);
    const auto serialPlace = R (66, 40, 70, 40);

    // With updating set, showMode records the mode but defers the layout to the retry timer.
    diagram.updating = true;
    diagram.showMode (1);
    EXPECT_EQ (diagram.mode, 1);
    EXPECT_NE (diagram.boxes[G::ir1].getBounds(), serialPlace) << "not laid out while busy";

    // The first retry finds the diagram still busy and waits another period.
    clock.advance (G::retryMs);
    EXPECT_NE (diagram.boxes[G::ir1].getBounds(), serialPlace) << "still busy: the timer tries again";

    diagram.updating = false;
    // One millisecond short of a period does nothing; the last millisecond fires the retry that
    // lays out mode 1.
    clock.advance (G::retryMs - 1);
    EXPECT_NE (diagram.boxes[G::ir1].getBounds(), serialPlace);
    clock.advance (1);
    EXPECT_EQ (diagram.boxes[G::ir1].getBounds(), serialPlace);

    // The timer has stopped: a later layout stays.
    diagram.showMode (2);
    // Five periods pass and IR 1 stays at the stacked place, so the retry timer no longer fires.
    clock.advance (5 * G::retryMs);
    EXPECT_EQ (diagram.boxes[G::ir1].getBounds(), R (80, 5, 120, 40));
}

TEST_F (Diagram, irBoxesShowWhetherTheirSlotSoundsAndIsEdited)
{
    auto& box = diagram.boxes[G::ir1];
    // Binds IR 1 to the bypass of slot index 0.
    box.parameter = &bypass (0);
    // The current slot gets a lighter fill than base, and a slot that is switched off gets the
    // translucent dim colour laid over its fill.
    const auto base = juce::Colour (0xff232c38);
    const auto dim = juce::Colour (0xff191b1c).withAlpha (0.55f);

    const struct
    {
        bool on, current;
        juce::Colour fill;
    } cases[] { { true, false, base }, { true, true, juce::Colour (0xff2e3742) }, { false, false, base.overlaidWith (dim) },
                { false, true, juce::Colour (0xff2e3742).overlaidWith (dim) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.current ? ", current" : ""));
        bypass (0).setValueNotifyingHost (c.on ? 1.0f : 0.0f);
        // showSlotStates takes the current slot index: 0 highlights IR 1, and 1 puts the highlight
        // elsewhere.
        diagram.showSlotStates (c.current ? 0 : 1);
        EXPECT_EQ (box.enabled, c.on);
        EXPECT_EQ (box.highlighted, c.current);

        // A pixel 6 from the left edge at mid height shows the fill, and each channel is checked
        // within 2.
        const auto pixel = snapshot (box).getPixelAt (6, box.getHeight() / 2);
        EXPECT_NEAR (pixel.getRed(), c.fill.getRed(), 2);
        EXPECT_NEAR (pixel.getGreen(), c.fill.getGreen(), 2);
        EXPECT_NEAR (pixel.getBlue(), c.fill.getBlue(), 2);
    }

    // A new layout shows the parameter again, not the current slot.
    bypass (0).setValueNotifyingHost (1.0f);
    // updateBoxes sets enabled from the parameter again and clears the highlight.
    diagram.updateBoxes();
    EXPECT_TRUE (box.enabled);
    EXPECT_FALSE (box.highlighted);
}

TEST_F (Diagram, aPressOnAnIrBoxFlipsItsBypassInsideOneGesture)
{
    auto& box = diagram.boxes[G::ir2];
    box.parameter = &bypass (1);
    bypass (1).setValueNotifyingHost (1.0f);
    // Clearing the host's events leaves only what the presses send.
    host.events.clear();

    for (const auto expected : { 0.0f, 1.0f })
    {
        // The value starts at 1, so the first press gives 0 and the second gives 1.
        box.mouseDown (mouseAt (box, { 5, 5 }, leftButton));
        EXPECT_EQ (bypass (1).getValue(), expected);
    }

    // heard shows the host's record for this parameter, which holds exactly what the two presses
    // sent.
    EXPECT_EQ (heard (bypass (1)), "(v)(v)");

    // With clickable false, a press leaves the value at 1 and sends nothing more to the host.
    box.clickable = false;
    box.mouseDown (mouseAt (box, { 5, 5 }, leftButton));
    EXPECT_EQ (bypass (1).getValue(), 1.0f);
    EXPECT_EQ (heard (bypass (1)), "(v)(v)");
}

TEST_F (Diagram, aPressOnTheDiagramAsksOnlyWhenClickable)
{
    for (const auto clickable : { false, true })
    {
        SCOPED_TRACE (clickable);
        diagram.clickable = clickable;
        // Counts the diagram's change broadcasts, and deliver returns how many arrived.
        ChangeCounter changes (diagram);
        // A press on the diagram's area at (150, 5) broadcasts a change only when clickable is
        // set.
        diagram.mouseDown (mouseAt (diagram, { 150, 5 }, leftButton));
        EXPECT_EQ (changes.deliver(), clickable ? 1 : 0);
    }
}
