/*
 * Draws a signal-flow diagram for the chosen convolution mode: six labelled boxes as children,
 * with the lines joining them painted beneath. showMode() stores the mode and calls updateBoxes(),
 * which places the boxes using sizes that resized() derives from the width. getLines() then reads
 * the box bounds and that mode's row of the connection table. A mode change arriving while
 * updateBoxes() runs is applied from a timer instead. The two IR boxes show whether their bound
 * parameter is on and which slot is current, and can flip that parameter when clicked.
 */
#include "editor/ConvolutionModeGrahpic.h"

#include "toolkit/EmbeddedFonts.h"

#include <vector>

namespace
{
const juce::Colour lineColour = juce::Colour (0xff727a81).brighter (0.86f);
const juce::Colour boxColour { 0xff232c38 };
const juce::Colour textColour { 0xffb3b7bb };
const juce::Colour offColour = juce::Colour (0xff191b1c).withAlpha (0.55f);

/** Where a line meets a box: its middle, a third or two thirds down, or (targets only) level
    with the line's start. */
enum class Height { mid, upper, lower, level };

struct Connection
{
    int from;
    Height fromHeight;
    int to;
    Height toHeight;
};

using G = ConvolutionModeGrahpic;
using H = Height;

/** The signal lines of each mode; upper and lower carry the left and right channels. */
const std::vector<Connection> connections[G::numModes] {
    // SINGLE
    { { G::input1, H::mid, G::ir1, H::upper }, { G::input2, H::mid, G::ir1, H::lower },
      { G::ir1, H::upper, G::output1, H::mid }, { G::ir1, H::lower, G::output2, H::mid } },
    // SERIAL
    { { G::input1, H::mid, G::ir1, H::upper }, { G::input2, H::mid, G::ir1, H::lower },
      { G::ir1, H::upper, G::ir2, H::upper }, { G::ir1, H::lower, G::ir2, H::level },
      { G::ir2, H::upper, G::output1, H::mid }, { G::ir2, H::lower, G::output2, H::mid } },
    // PARALLEL
    { { G::input1, H::upper, G::ir1, H::upper }, { G::input1, H::lower, G::ir1, H::lower },
      { G::input2, H::upper, G::ir2, H::upper }, { G::input2, H::lower, G::ir2, H::lower },
      { G::ir1, H::upper, G::output1, H::upper }, { G::ir1, H::lower, G::output1, H::lower },
      { G::ir2, H::upper, G::output2, H::upper }, { G::ir2, H::lower, G::output2, H::lower } },
    // PARALLEL MIX
    { { G::input1, H::upper, G::ir1, H::upper }, { G::input1, H::lower, G::ir2, H::upper },
      { G::input2, H::upper, G::ir1, H::lower }, { G::input2, H::lower, G::ir2, H::lower },
      { G::ir1, H::upper, G::output1, H::upper }, { G::ir1, H::lower, G::output2, H::upper },
      { G::ir2, H::upper, G::output1, H::lower }, { G::ir2, H::lower, G::output2, H::lower } },
    // TRUE STEREO
    { { G::input1, H::upper, G::ir1, H::upper }, { G::input1, H::lower, G::ir1, H::lower },
      { G::input2, H::upper, G::ir2, H::upper }, { G::input2, H::lower, G::ir2, H::lower },
      { G::ir1, H::upper, G::output1, H::upper }, { G::ir1, H::lower, G::output2, H::upper },
      { G::ir2, H::upper, G::output1, H::lower }, { G::ir2, H::lower, G::output2, H::lower } },
    // MID/SIDE
    { { G::input1, H::mid, G::ir1, H::mid }, { G::input2, H::mid, G::ir2, H::mid },
      { G::ir1, H::mid, G::output1, H::mid }, { G::ir2, H::mid, G::output2, H::mid } },
};

// Heights use integer thirds: a box at y 5 that is 30 high gives upper 15, lower 25 and mid 20.
// Level falls through to mid here, because getLines() takes a level target from the line's start
// instead.
int heightOn (const juce::Component& box, Height height)
{
    switch (height)
    {
        case Height::upper: return box.getY() + box.getHeight() / 3;
        case Height::lower: return box.getY() + 2 * (box.getHeight() / 3);
        case Height::mid:
        case Height::level:
            break;
    }

    return box.getY() + box.getHeight() / 2;
}
} // namespace

//==============================================================================
ConvolutionModeGrahpic::Box::Box()
{
    setBufferedToImage (true);
}

void ConvolutionModeGrahpic::Box::showState (bool isOn, bool isCurrent)
{
    // Repaints only on a change, so repeated calls from updateBoxes() and showSlotStates() leave
    // the buffered image in use.
    if (isOn == enabled && isCurrent == highlighted)
        return;

    enabled = isOn;
    highlighted = isCurrent;
    repaint();
}

void ConvolutionModeGrahpic::Box::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr || ! clickable)
        return;

    parameter->beginChangeGesture();
    // Flips between the two ends of the range inside one gesture: a value above 0.5 becomes 0, and
    // any other value becomes 1.
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

void ConvolutionModeGrahpic::Box::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 3.0f);
    g.setColour (highlighted ? boxColour.brighter (0.055f) : boxColour);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);

    g.setFont (kestra::EmbeddedFonts::regular (12.0f));
    g.setColour (textColour);
    g.drawText (text, 0, 0, getWidth(), getHeight() - 1, juce::Justification::centred, true);

    // The dimming overlay is drawn last so it covers the text as well as the fill.
    if (! enabled)
    {
        g.setColour (offColour);
        g.fillRoundedRectangle (area, cornerSize);
    }
}

//==============================================================================
ConvolutionModeGrahpic::ConvolutionModeGrahpic()
{
    for (auto& box : boxes)
        addAndMakeVisible (box);
}

ConvolutionModeGrahpic::~ConvolutionModeGrahpic() = default;

void ConvolutionModeGrahpic::showMode (int newMode)
{
    if (newMode == mode)
        return;

    mode = newMode;

    // updating is true only while updateBoxes() runs; in that case the timer applies the new mode
    // afterwards.
    if (updating)
        startTimer (retryTimer, retryMs);
    else
        updateBoxes();
}

void ConvolutionModeGrahpic::resized()
{
    const auto width = getWidth();
    // Sizes follow the width, with floors. For example, 210 px gives input/output boxes and box
    // height 30, serial boxes 52 and IR boxes 90. At 100 px the floors give 20, 35 and 60.
    ioBoxSize = boxHeight = juce::jmax (20, width / 7);
    serialBoxWidth = width / 4 < 35 ? 35 : width / 4;
    irBoxWidth = juce::jmax (60, (int) (width / 2.33));
    updateBoxes();
}

void ConvolutionModeGrahpic::updateBoxes()
{
    updating = true;
    const auto width = getWidth(), height = getHeight();
    const char* const texts[] { "L", "R", "IR 1", "IR 2", "L", "R" };
    const char* const midSideTexts[] { "M", "S", "IR 1", "IR 2", "M", "S" };

    for (int i = 0; i < numBoxes; ++i)
    {
        auto& box = boxes[(size_t) i];
        // Every box is made visible first, since mode 0 hides IR 2 below. Mode 5 takes the
        // mid/side labels, matching the MID/SIDE row of the table.
        box.setVisible (true);
        box.text = mode == 5 ? midSideTexts[i] : texts[i];
        box.repaint();
    }

    auto& in1 = boxes[input1];
    auto& in2 = boxes[input2];
    in1.setBounds (5, 5, ioBoxSize, boxHeight);
    // The second input and output sit 5 px from the bottom and the first ones 5 px from the top.
    // For a mode outside the table, only the inputs are placed.
    in2.setBounds (5, height - ioBoxSize - 5, ioBoxSize, boxHeight);

    if (mode >= 0 && mode < numModes)
    {
        auto& first = boxes[ir1];
        auto& second = boxes[ir2];

        if (mode == 0)
        {
            first.setBounds ((width - irBoxWidth) / 2, (height - boxHeight) / 2, irBoxWidth, boxHeight);
            second.setVisible (false);
        }
        else if (mode == 1)
        {
            // The two serial boxes are centred as a pair with a 7.5 px gap. For example, with
            // width 210 and boxes 52 wide, x = (210 - 111) / 2 = 49, and IR 2 starts at 108.
            const auto x = (width - (int) (2 * serialBoxWidth + 7.5)) / 2;
            const auto y = (height - boxHeight) / 2;
            first.setBounds (x, y, serialBoxWidth, boxHeight);
            second.setBounds ((int) (x + serialBoxWidth + 7.5), y, serialBoxWidth, boxHeight);
        }
        else
        {
            // The remaining modes put the IR boxes at the inputs' heights, so matching thirds join
            // with level lines.
            first.setBounds ((width - irBoxWidth) / 2, in1.getY(), irBoxWidth, boxHeight);
            second.setBounds ((width - irBoxWidth) / 2, in2.getY(), irBoxWidth, boxHeight);
        }

        const auto outputX = width - ioBoxSize - 5;
        boxes[output1].setBounds (outputX, in1.getY(), ioBoxSize, boxHeight);
        boxes[output2].setBounds (outputX, in2.getY(), ioBoxSize, boxHeight);
    }

    // The IR boxes take their on state from their parameter but lose the current-slot highlight
    // until showSlotStates() runs again.
    for (const auto index : { ir1, ir2 })
    {
        auto& box = boxes[(size_t) index];

        if (box.parameter != nullptr)
            box.showState (box.parameter->getValue() != 0.0f, false);
    }

    repaint();
    updating = false;
}

void ConvolutionModeGrahpic::showSlotStates (int currentSlot)
{
    for (const auto index : { ir1, ir2 })
    {
        auto& box = boxes[(size_t) index];

        if (box.parameter != nullptr)
            box.showState (box.parameter->getValue() != 0.0f, currentSlot == index - ir1);
    }
}

std::vector<juce::Line<int>> ConvolutionModeGrahpic::getLines() const
{
    std::vector<juce::Line<int>> lines;

    if (mode < 0 || mode >= numModes)
        return lines;

    for (const auto& c : connections[mode])
    {
        const auto& from = boxes[(size_t) c.from];
        const auto& to = boxes[(size_t) c.to];
        const auto startY = heightOn (from, c.fromHeight);
        // A level target keeps the line horizontal; in serial mode this carries the second channel
        // from IR 1's lower third straight across to IR 2.
        const auto endY = c.toHeight == Height::level ? startY : heightOn (to, c.toHeight);
        // Lines run from one pixel inside the source's right edge to one pixel inside the target's
        // left edge, so they meet the outlines with no gap.
        lines.emplace_back (from.getRight() - 1, startY, to.getX() + 1, endY);
    }

    return lines;
}

void ConvolutionModeGrahpic::paint (juce::Graphics& g)
{
    g.setColour (lineColour);

    for (const auto& line : getLines())
        g.drawLine (line.toFloat(), 1.0f);
}

void ConvolutionModeGrahpic::mouseDown (const juce::MouseEvent&)
{
    if (clickable)
        sendChangeMessage();
}

void ConvolutionModeGrahpic::timerCallback (int timerId)
{
    // While an update is running the timer keeps firing and retries; it stops only once
    // updateBoxes() has run from here.
    if (updating)
        return;

    updateBoxes();
    stopTimer (timerId);
}
