/*
 * Builds the room editor's controls, binds each to the engine's parameter tree and keeps the
 * position plane in step with them. Construction creates the room, source and listener sections in
 * that order, hands the source and listener sliders to plane elements, and runs updateRoom before
 * any slider listener is added. Afterwards a room slider move goes through updateRoom, which
 * resizes the plane's room, rescales it and narrows the position sliders to the room. A slider or
 * toggle event ends in one change message, and resized calls updateRoom last because the scale
 * depends on the plane's final size.
 */
#include "generator/SpaceSimulatorMainComponent.h"

#include "generator/BackgroundProcess.h"

namespace
{
const juce::Colour sourceColour { 0xffffa500 };
const juce::Colour listenerColour { 0xff00ffff };
} // namespace

SpaceSimulatorMainComponent::DepthControl::DepthControl()
{
    addAndMakeVisible (label);
    addAndMakeVisible (slider);
}

void SpaceSimulatorMainComponent::DepthControl::resized()
{
    // The label takes the top 40% and the slider the rest, less a 5-pixel gap: at a height of 88
    // the label is 35 high, and the slider starts at 40 and is 48 high.
    const auto labelHeight = (int) ((float) getHeight() * 0.4f);
    label.setBounds (0, 0, getWidth(), labelHeight);
    slider.setBounds (5, (int) ((float) getHeight() * 0.4f + 5.0f), getWidth() - 5, getHeight() - label.getBottom() - 5);
}

//==============================================================================
SpaceSimulatorMainComponent::SpaceSimulatorMainComponent (BackgroundProcess& engine)
    : params (engine.params)
{
    // The order matters: each binding takes the tree's value, and the room update that follows
    // limits the positions to the room.
    roomSection = std::make_unique<DimensionControlSection> (*this, engine, params, "room", "ROOM", juce::Colour (0x00ffffff));
    sourceSection = std::make_unique<DimensionControlSection> (*this, engine, params, "source", "SOURCE", sourceColour);
    addAndMakeVisible (*roomSection);
    addAndMakeVisible (*sourceSection);

    auto& source = sourceSection->sliders;
    // The element holds this section's x, y and z sliders, which are the ones updateRoom later
    // narrows to the room.
    sourceElement = std::make_unique<PositionPlane::ParameterElement> (source[0], source[1], source[2], sourceColour);

    listenerSection = std::make_unique<DimensionControlSection> (*this, engine, params, "listener", "LISTENER", listenerColour);
    addAndMakeVisible (*listenerSection);

    auto& listener = listenerSection->sliders;
    listenerElement = std::make_unique<PositionPlane::ParameterElement> (listener[0], listener[1], listener[2], listenerColour);

    addAndMakeVisible (plane);
    // The link runs both ways: the plane lists its elements and each element lists the plane,
    // which is why the destructor empties the plane's list.
    plane.elements.add (sourceElement.get());
    plane.elements.add (listenerElement.get());
    sourceElement->planes.add (&plane);
    listenerElement->planes.add (&plane);
    plane.invertX = true;

    // Runs before the listeners are added, so limiting the stored positions to the room here sends
    // no change message.
    updateRoom();

    for (auto* section : { roomSection.get(), sourceSection.get(), listenerSection.get() })
        for (auto& slider : section->sliders)
            slider.addListener (this);

    const char* roomLetters[] { "W", "H", "L" };

    for (size_t axis = 0; axis < 3; ++axis)
        roomSection->axisLabels[axis].setText (roomLetters[axis], juce::dontSendNotification);

    materialSwitch = std::make_unique<MaterialSwitchComponent> (params);
    addAndMakeVisible (*materialSwitch);

    depthControl = std::make_unique<DepthControl>();
    depthControl->label.setText ("REFLECTION DEPTH", juce::dontSendNotification);
    depthControl->label.setFont (juce::Font (14.0f, juce::Font::bold));
    depthControl->slider.setSliderStyle (juce::Slider::LinearBar);
    depthControl->slider.setRange (1.0, 50.0, 1.0);
    depthControl->slider.getValueObject().referTo (params.getChildWithName ("reflection_depth").getPropertyAsValue ("value", nullptr));
    // Comes after referTo, so that a depth stored outside 1..50 is written back to the tree in
    // range.
    DimensionControlSection::writeBackLimitedValue (depthControl->slider);
    addAndMakeVisible (*depthControl);

    // Both toggles report through buttonClicked; the depth slider's listener is added in resized
    // instead.
    bindToggle (stereoButton, "spatial_mode");
    bindToggle (lateReflectionsButton, "late_reflections");

    addAndMakeVisible (partnerLink);
}

SpaceSimulatorMainComponent::~SpaceSimulatorMainComponent()
{
    // The plane is declared before the elements, so it outlives them; emptying its list first
    // leaves it no pointer to the destroyed elements.
    plane.elements.clear();
}

void SpaceSimulatorMainComponent::bindToggle (juce::ToggleButton& button, const char* key)
{
    button.getToggleStateValue().referTo (params.getChildWithName (key).getPropertyAsValue ("value", nullptr));
    addAndMakeVisible (button);
    button.addListener (this);
}

bool SpaceSimulatorMainComponent::isSliderOf (const DimensionControlSection& section, const juce::Slider* slider) const
{
    // Matches by address, since a section's sliders are its own members.
    for (const auto& own : section.sliders)
        if (&own == slider)
            return true;

    return false;
}

void SpaceSimulatorMainComponent::updateRoom()
{
    const auto& room = roomSection->sliders;
    const auto width = (float) room[0].getValue();
    const auto height = (float) room[1].getValue();
    const auto length = (float) room[2].getValue();

    plane.roomSize = { width, height, length };
    plane.repaint();

    const auto planeWidth = (float) plane.getWidth();
    const auto planeHeight = (float) plane.getHeight();
    auto fit = 0.0f;

    // The axis that fills the plane first sets the scale: a room 10 wide and 5 high on a 400 x 400
    // plane gives 0.5 < 1, so fit is 400 / 10 = 40 pixels per metre and the scale is 40 x 0.78 =
    // 31.2. Length plays no part, and an unlaid plane leaves fit at 0.
    if (planeWidth > 0.0f && planeHeight > 0.0f)
        fit = height / width >= planeHeight / planeWidth ? planeHeight / height : planeWidth / width;

    const PositionPlane::Position halves { width * 0.5f, height * 0.5f, length * 0.5f };

    for (auto* element : { sourceElement.get(), listenerElement.get() })
    {
        juce::Slider* sliders[] { element->xSlider, element->ySlider, element->zSlider };

        for (size_t axis = 0; axis < 3; ++axis)
        {
            // Each position spans half the room's size on either side of the centre: a room 6 wide
            // limits x to -3..3, and the write-back moves a value outside that range to the nearer
            // end.
            sliders[axis]->setRange (-halves[axis], halves[axis], DimensionControlSection::interval);
            DimensionControlSection::writeBackLimitedValue (*sliders[axis]);
        }
    }

    plane.scale = fit * planeZoom;
}

void SpaceSimulatorMainComponent::sliderValueChanged (juce::Slider* slider)
{
    // The room change is applied first, so the positions have already been moved inside the new
    // room when the message is sent.
    if (isSliderOf (*roomSection, slider))
        updateRoom();

    // updateRoom repaints the plane itself, so only position moves repaint here; the depth slider
    // gets the message alone.
    if (isSliderOf (*sourceSection, slider) || isSliderOf (*listenerSection, slider))
        plane.repaint();

    sendChangeMessage();
}

void SpaceSimulatorMainComponent::buttonClicked (juce::Button*)
{
    sendChangeMessage();
}

void SpaceSimulatorMainComponent::paint (juce::Graphics& g)
{
    // The backdrop follows the plane's bounds, so it stays under the plane after resized shrinks
    // the plane by its margin.
    const auto area = plane.getBounds().toFloat();
    const auto corner = 0.01f * area.getHeight();

    g.setColour (juce::Colour (0xff18191a));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void SpaceSimulatorMainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The plane starts as a square of the full height on the left, and the columns share what
    // remains: a 1000 x 400 editor gives columns (1000 - 400) / 3 = 200 wide.
    plane.setBounds (0, 0, h, h);
    const auto halfHeight = (int) ((float) h * 0.5f);
    const auto columnWidth = (w - plane.getRight()) / 3;

    sourceSection->setBounds (plane.getRight(), 0, columnWidth, halfHeight);
    listenerSection->setBounds (plane.getRight(), halfHeight, columnWidth, halfHeight);
    // The room column starts 10 pixels left of the source column's right edge (590 in that
    // example), and the material switch 10 pixels right of it (610).
    roomSection->setBounds (sourceSection->getRight() - 10, 0, columnWidth, halfHeight);
    materialSwitch->setBounds (sourceSection->getRight() + 10, (int) ((float) h * 0.5f - 4.0f), columnWidth, halfHeight);

    // Taken before the margins shrink the sections (610 + 200 - 10 = 800 in that example); the
    // depth control and the toggles are not shrunk.
    const auto rightColumn = materialSwitch->getRight() - 10;
    const auto d = (float) h / 4.5f;
    depthControl->setBounds (rightColumn, 11, columnWidth, (int) d);
    // Runs on every layout; a juce listener list ignores a listener it already holds, so the
    // slider stays registered once.
    depthControl->slider.addListener (this);
    lateReflectionsButton.setBounds (rightColumn, depthControl->getBottom() + 9, columnWidth, (int) (d * 0.5f));
    stereoButton.setBounds (rightColumn, lateReflectionsButton.getBottom() + 5, columnWidth, (int) (d * 0.5f));

    const auto logoHeight = (int) ((float) h * 0.16f);
    // At h = 400 the link is 64 high and 194 wide, placed in the bottom right corner 3 pixels
    // above the edge.
    const auto logoWidth = (int) ((float) logoHeight * 3.0375f);
    partnerLink.setBounds (w - logoWidth, h - 3 - logoHeight, logoWidth, logoHeight);

    const auto margin = (int) ((float) h * 0.02f);
    const auto planeMargin = (int) ((float) margin * 1.5f);
    // With h = 400 the margin is 8 and the plane's margin 12, which leaves a 376 x 376 plane at
    // (12, 12).
    plane.setBounds (plane.getBounds().reduced (planeMargin));

    for (juce::Component* child : { (juce::Component*) sourceSection.get(), (juce::Component*) listenerSection.get(),
                                    (juce::Component*) roomSection.get(), (juce::Component*) materialSwitch.get() })
        child->setBounds (child->getBounds().reduced (margin));

    updateRoom();
}
