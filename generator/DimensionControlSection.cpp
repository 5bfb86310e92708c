/*
 * Builds a section of three horizontal sliders, each bound to the "value" property of prefix_x,
 * prefix_y or prefix_z in the room description. Moving a slider writes into the tree, and a tree
 * change moves the slider. Each time the engine broadcasts a change, every slider is reported to
 * the owner as if it had moved, so the owner can refresh from the current values.
 */
#include "generator/DimensionControlSection.h"

#include "generator/BackgroundProcess.h"

DimensionControlSection::DimensionControlSection (juce::Slider::Listener& ownerToTell, BackgroundProcess& engineToFollow,
                                                  juce::ValueTree tree, const juce::String& prefix, const juce::String& title,
                                                  juce::Colour sectionColour)
    : colour (sectionColour), params (tree), owner (ownerToTell), engine (engineToFollow)
{
    const char* axes[] { "_x", "_y", "_z" };
    const char* letters[] { " X", " Y", " Z" };

    for (size_t axis = 0; axis < sliders.size(); ++axis)
    {
        auto& slider = sliders[axis];
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::trackColourId, colour);

        auto key = params.getChildWithName (prefix + axes[axis]);
        // The bounds come from the key's stored min_value and max_value, which
        // createDefaultParameters writes for the position and size keys.
        slider.setRange ((double) key.getProperty ("min_value"), (double) key.getProperty ("max_value"), interval);
        slider.getValueObject().referTo (key.getPropertyAsValue ("value", nullptr));
        // Runs after binding, so a stored value outside the range or off the interval is corrected
        // in the tree itself.
        writeBackLimitedValue (slider);

        auto& label = axisLabels[axis];
        addAndMakeVisible (label);
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (juce::Font (14.0f));
        label.setText (letters[axis], juce::dontSendNotification);
    }

    addAndMakeVisible (titleLabel);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    titleLabel.setText (title, juce::dontSendNotification);

    engine.addChangeListener (this);
}

DimensionControlSection::~DimensionControlSection()
{
    // The engine may outlive this section, so the listener is removed here.
    engine.removeChangeListener (this);
}

void DimensionControlSection::writeBackLimitedValue (juce::Slider& slider)
{
    // For example, with range -25..25 and interval 0.0001, a stored 30 limits to 25, and 25 is
    // written back.
    const auto stored = (double) slider.getValueObject().getValue();
    const juce::NormalisableRange<double> range (slider.getMinimum(), slider.getMaximum(), slider.getInterval());
    const auto limited = range.snapToLegalValue (stored);

    if (limited != stored)
        slider.getValueObject() = limited;
}

void DimensionControlSection::resized()
{
    // Each axis takes a third of the height; its label takes 48% of the width and the slider the
    // rest.
    const auto rowHeight = (float) getHeight() / 3.0f;
    const auto labelWidth = (int) ((float) getWidth() * 0.48f);

    for (size_t row = 0; row < sliders.size(); ++row)
    {
        const auto top = juce::roundToInt ((float) row * rowHeight);
        const auto height = juce::roundToInt (rowHeight);
        axisLabels[row].setBounds (0, top, labelWidth, height);
        sliders[row].setBounds (labelWidth, top, getWidth() - labelWidth, height);
    }

    // The title shares the first row's label area.
    titleLabel.setBounds (axisLabels[0].getBounds());
}

void DimensionControlSection::changeListenerCallback (juce::ChangeBroadcaster*)
{
    for (auto& slider : sliders)
        owner.sliderValueChanged (&slider);
}
