/*
 * An overlay that shows the convolution mode graphic and, for each slot, a balance, mix and output
 * knob whose values go straight to the slot parameters, with change gestures. The layout depends
 * on the mode: mode 0 puts slot 1 in one row with tighter spacing and hides slot 2's controls,
 * while any other mode uses two rows 78 pixels apart. Lock state is mirrored with the knobs passed
 * to shareLocksWith. sharedLocks keeps the lock value each pair last agreed on, so
 * refreshFromParameters copies partner changes in and the lock-update message sends this window's
 * changes out. Closing fades the window out and sends a change message.
 */
#include "editor/RoutingWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConnectorLines.h"
#include "toolkit/EmbeddedImages.h"
#include "toolkit/EmbeddedFonts.h"

#include "BinaryData.h"

namespace
{
using Processor = VeskConvolver2AudioProcessor;

// Number of frames in the knob's image strip, one per drawn position.
constexpr int knobFrames = 129;
/** Knob rows: one in SINGLE, else one a slot 78 pixels apart; knobs 78 (SINGLE 65) apart. */
constexpr int firstKnobX = 500, singleRowY = 90, firstRowY = 53, rowStep = 78, knobStep = 78, singleKnobStep = 65;
const juce::Colour titleColour { 0xffb3b7bb };
// Grid lines are a darkened tint at 10% alpha.
const juce::Colour gridColour = juce::Colour (0xff3d6a8e).darker (0.4f).withAlpha (0.1f);

/** The parameter row of each knob kind: Balance, Mix, Output. */
constexpr Processor::SlotRow knobRows[] { Processor::balanceRow, Processor::mixRow, Processor::outputRow };
} // namespace

RoutingWindow::RoutingWindow (VeskConvolver2AudioProcessor& owner)
    : closeImage (kestra::EmbeddedImages::get (BinaryData::closebig_off_png, BinaryData::closebig_off_pngSize)),
      knobImage (kestra::EmbeddedImages::get (BinaryData::small_knob_lite_png, BinaryData::small_knob_lite_pngSize)),
      processor (owner)
{
    graphic.setBufferedToImage (true);

    for (int slot = 0; slot < Processor::numSlots; ++slot)
    {
        // Each slot box of the graphic drives that slot's IR bypass parameter. dynamic_cast gives
        // null when the parameter is not a bool one.
        auto& box = graphic.boxes[(size_t) (ConvolutionModeGrahpic::ir1 + slot)];
        box.parameter = dynamic_cast<kestra::KestraParameterBool*> (processor.slotParameters[Processor::irBypassRow][(size_t) slot]);
        box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    // The input and output boxes are drawing only and let clicks pass through.
    for (const auto index : { ConvolutionModeGrahpic::input1, ConvolutionModeGrahpic::input2,
                              ConvolutionModeGrahpic::output1, ConvolutionModeGrahpic::output2 })
        graphic.boxes[(size_t) index].setInterceptsMouseClicks (false, false);

    // Texts in label order: knobs paired by kind with slot 1 before slot 2, then the two slot
    // titles.
    const char* const texts[] { "BALANCE", "BALANCE", "MIX", "MIX", "OUTPUT", "OUTPUT", "IR 1", "IR 2" };

    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto& label = labels[i];
        // Labels from index numKnobs on are the slot titles and use the bold font.
        const auto isTitle = i >= (size_t) numKnobs;
        label.setText (texts[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (isTitle ? kestra::EmbeddedFonts::bold (13.0f) : kestra::EmbeddedFonts::regular (13.0f));
        label.setColour (juce::Label::textColourId, kestra::connectorColour());
        label.setInterceptsMouseClicks (false, false);
    }

    for (size_t i = 0; i < knobLabels.size(); ++i)
        knobLabels[i] = &labels[i];

    titleLabels = { &labels[numKnobs], &labels[numKnobs + 1] };
    // Both brackets leave a 26-pixel gap for their title labels.
    bracket1.labelGap = bracket2.labelGap = 26;

    for (auto& knob : knobs)
    {
        // Each knob reports to this window both value changes and, through the action listener,
        // lock messages.
        knob.useFadingBubbleIn (*this);
        knob.addListener (this);
        knob.addActionListener (this);
    }

    // Adding order sets the stacking: the panel at the bottom, then the graphic, knobs, brackets
    // and labels.
    addAndMakeVisible (backPanel);
    addAndMakeVisible (graphic);

    for (auto& knob : knobs)
        addAndMakeVisible (knob);

    addAndMakeVisible (bracket1);
    addAndMakeVisible (bracket2);

    for (auto& label : labels)
        addAndMakeVisible (label);

    closeButton.imageScale = 2;
    // The close button fades out first and then notifies listeners, which is the reverse of
    // mouseDown's order.
    closeButton.onClick = [this]
    {
        fadeOut();
        sendChangeMessage();
    };
    addAndMakeVisible (closeButton);
}

RoutingWindow::~RoutingWindow()
{
    // The listeners added in the constructor are removed before the knobs are destroyed.
    for (auto& knob : knobs)
    {
        knob.removeListener (this);
        knob.removeActionListener (this);
    }
}

//==============================================================================
void RoutingWindow::show()
{
    // Layout runs before the fade-in, so the graphic shows the current mode on the first frame.
    resized();
    animator.fadeIn (this, fadeMs);
}

void RoutingWindow::hide()
{
    fadeOut();
}

void RoutingWindow::fadeOut()
{
    // Fades out only while any alpha is left, so repeated closes do not restart the fade.
    if (getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);
}

void RoutingWindow::mouseDown (const juce::MouseEvent&)
{
    // A click on the overlay itself, and not on a child, tells listeners and closes the overlay.
    sendChangeMessage();
    fadeOut();
}

//==============================================================================
void RoutingWindow::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    // The grid has 90 columns across the width, and rows use the same cell so cells are square.
    // With a width of 900 the cell is 10, and the 89 row lines stop at 890 whatever the height.
    const auto cell = width / 90.0f;
    g.setColour (gridColour);

    for (int i = 1; i < 90; ++i)
    {
        g.drawLine ((float) i * cell, 0.0f, (float) i * cell, height, 1.0f);
        g.drawLine (0.0f, (float) i * cell, width, (float) i * cell, 1.0f);
    }

    g.setColour (titleColour);
    g.setFont (kestra::EmbeddedFonts::bold (18.0f));
    g.drawText ("IMPULSE RESPONSE MODE", 0, 0, getWidth(), 42, juce::Justification::centred, true);
}

void RoutingWindow::resized()
{
    const auto width = getWidth(), height = getHeight();
    backPanel.setBounds ((width - 500) / 2, (height - 250) / 2, 800, 300);
    graphic.setBounds ((width - 280) / 4, 62, 280, 120);
    // The mode parameter's stored value is rounded, so 1.6 shows mode 2.
    graphic.showMode (juce::roundToInt (processor.convolutionModeParameter->value.load()));

    closeButton.setupWithImages (closeImage, closeImage, width - 26, 5, nullptr);
    // The close button sits 26 pixels in from the right edge and is sized at its image divided by
    // the scale.
    closeButton.setSize (closeButton.imageWidth / closeButton.imageScale, closeButton.imageHeight / closeButton.imageScale);
}

//==============================================================================
void RoutingWindow::updateFromProcessor (int mode, bool force)
{
    // Skipped when the mode has not changed, unless forced, so a repeated call costs only a
    // compare.
    if (mode == cachedMode && ! force)
        return;

    cachedMode = mode;
    graphic.showMode (mode);

    // Mode 0 lays out only slot 1, in one row at y 90 with 65-pixel steps. Other modes use two
    // rows at y 53 and 131 with 78-pixel steps.
    const auto rows = mode != 0 ? Processor::numSlots : 1;
    const auto step = mode != 0 ? knobStep : singleKnobStep;
    showSlotTwo (mode != 0);

    for (int slot = 0; slot < rows; ++slot)
    {
        const auto y = mode != 0 ? firstRowY + rowStep * slot : singleRowY;
        placeKnob (balance1 + slot, firstKnobX, y);
        // Each knob is placed from the x of the knob before it: with two rows, balance at 500, mix
        // at 578 and output at 656.
        placeKnob (mix1 + slot, knobs[(size_t) (balance1 + slot)].getX() + step, y);
        placeKnob (output1 + slot, knobs[(size_t) (mix1 + slot)].getX() + step, y);
        placeTitle (slot);
    }

    bracket1.setBounds (titleLabels[0]->getBounds());

    if (mode != 0)
        bracket2.setBounds (titleLabels[1]->getBounds());

    for (auto& knob : knobs)
    {
        // Overlays are placed after setupForParameter has fixed each knob's bounds, and kept above
        // their siblings.
        knob.placeLockOverlay();
        knob.lockOverlay.setAlwaysOnTop (true);
    }
}

void RoutingWindow::placeKnob (int index, int x, int y)
{
    auto& knob = knobs[(size_t) index];
    // index/2 picks the kind's parameter row and index%2 the slot, so index 3 is mix for slot 2.
    auto* parameter = processor.slotParameters[(size_t) knobRows[index / 2]][(size_t) (index % 2)];
    knob.setupForParameter (parameter, knobImage, knobFrames, x, y, juce::Slider::RotaryHorizontalVerticalDrag);
    // Each label is 20 pixels wider than its knob, centred under it and 4 pixels below it.
    knobLabels[(size_t) index]->setBounds (knob.getX() - 10, knob.getBottom() + 4, knob.getWidth() + 20, 14);
}

void RoutingWindow::placeTitle (int slot)
{
    const auto& balance = knobs[(size_t) (balance1 + slot)];
    const auto& output = knobs[(size_t) (output1 + slot)];
    // Slot 1's title sits 18 above its balance knob's top, and slot 2's sits 66 below it: a knob
    // top at 131 puts the title at 197.
    const auto y = slot == 0 ? balance.getY() - 18 : balance.getY() + 66;
    titleLabels[(size_t) slot]->setBounds (balance.getX(), y, output.getRight() - balance.getX(), 14);
}

void RoutingWindow::showSlotTwo (bool shouldShow)
{
    for (const auto index : { balance2, mix2, output2 })
    {
        knobs[(size_t) index].setVisible (shouldShow);
        knobLabels[(size_t) index]->setVisible (shouldShow);
    }

    bracket2.setVisible (shouldShow);
    titleLabels[1]->setVisible (shouldShow);
}

//==============================================================================
void RoutingWindow::refreshFromParameters()
{
    // The graphic's slot boxes are redrawn for the current IR slot.
    graphic.showSlotStates (processor.currentIrSlot);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.syncFromParameter();

        // A partner lock that differs from the last agreed value was changed on the partner. It is
        // copied here together with the random lock, and the overlay is updated.
        if (auto* partner = lockPartners[i]; partner != nullptr && partner->locked != sharedLocks[i])
        {
            sharedLocks[i] = partner->locked;
            knob.locked = partner->locked;
            knob.randomLocked = partner->randomLocked;
            knob.updateLockOverlay();
        }
    }
}

// The pointers follow this window's knob order, and a null entry means that knob has no partner.
void RoutingWindow::shareLocksWith (const std::array<kestra::KestraKnob*, numKnobs>& windowKnobs)
{
    lockPartners = windowKnobs;

    // Whatever the knobs showed before, the partners' locks hold from now on.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (lockPartners[i] != nullptr)
            sharedLocks[i] = ! lockPartners[i]->locked;

    // Because every stored value was inverted, this refresh sees each partner as changed and
    // copies its locks onto these knobs.
    refreshFromParameters();
}

void RoutingWindow::actionListenerCallback (const juce::String& message)
{
    // Menu command numbers for knobs, used to drive the partners' own lock handling.
    const auto numbers = kestra::ControlCommands::numbersFor (kestra::ControlCommands::Kind::knob);

    // A lock changed here goes to its partner as a lock or unlock command, only when it differs
    // from the agreed value. That value is updated first, so the next refresh does not copy the
    // partner's new state back.
    if (message == kestra::ControlCommands::lockUpdateMessage)
    {
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto isLocked = knobs[i].locked;

            if (auto* partner = lockPartners[i]; partner != nullptr && isLocked != sharedLocks[i])
            {
                sharedLocks[i] = isLocked;
                partner->handleMenuResult (isLocked ? numbers.lock : numbers.unlock);
            }
        }

        return;
    }

    // Lock-all and unlock-all map to their command numbers; any other message gives 0 and is
    // ignored.
    const auto command = message == kestra::ControlCommands::lockAllMessage     ? numbers.lockAll
                       : message == kestra::ControlCommands::unlockAllMessage ? numbers.unlockAll
                                                                               : 0;

    if (command == 0)
        return;

    // The command goes only to the first non-null partner, and the loop then returns.
    for (auto* partner : lockPartners)
        if (partner != nullptr)
        {
            partner->handleMenuResult (command);
            return;
        }
}

//==============================================================================
void RoutingWindow::sliderValueChanged (juce::Slider* slider)
{
    // The cast treats every slider reporting here as a KestraKnob. A knob with no parameter
    // changes nothing, and the value is passed on as a float.
    if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
        parameter->setValueNotifyingHost ((float) slider->getValue());
}

void RoutingWindow::sliderDragStarted (juce::Slider* slider)
{
    // Drags are wrapped in begin and end gestures, so the host groups the value changes in between
    // as one edit.
    if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
        parameter->beginChangeGesture();
}

void RoutingWindow::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
        parameter->endChangeGesture();
}
