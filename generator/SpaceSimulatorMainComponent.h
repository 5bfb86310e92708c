#pragma once

#include "generator/DimensionControlSection.h"
#include "generator/MaterialSwitchComponent.h"
#include "generator/PartnerLinkComponent.h"
#include "generator/PositionPlane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BackgroundProcess;

/** The room editor of the SPACE SIM page: room size, source and listener positions (sliders and
    the position plane), wall materials, reflection depth, LATE REFLECTIONS and STEREO, and the
    partner link.

    Every control is bound to the "value" of one key of the room engine's "params" tree, so an
    edit reaches the engine at once and a change of the tree from elsewhere (a preset) moves the
    controls. Each move of a room, source, listener or depth slider and each click of STEREO or
    LATE REFLECTIONS sends one change message (merged while undelivered); a material change and
    a change of the tree from elsewhere send none. The source and listener are kept inside the
    room whenever the room changes size here. [message thread; the tree is only ever changed on
    the message thread]
*/
class SpaceSimulatorMainComponent : public juce::Component,
                                    public juce::ChangeBroadcaster,
                                    public juce::Slider::Listener,
                                    public juce::Button::Listener
{
public:
    /** REFLECTION DEPTH: a bar from 1 to 50 in whole steps with its title above. */
    class DepthControl : public juce::Component
    {
    public:
        DepthControl();
        void resized() override;

        juce::Slider slider;
        juce::Label label;
    };

    /** Builds and binds every control on the engine's tree, which must outlive the editor.
        Binding limits stored values to the controls' ranges and writes them back: positions to
        the room, the depth to 1..50. */
    explicit SpaceSimulatorMainComponent (BackgroundProcess& engine);
    ~SpaceSimulatorMainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Gives the plane the room size and its scale, and limits the source and listener sliders to
        the room (a position outside moves to the nearer wall, written to the tree, unreported). */
    void updateRoom();

    /** Fraction of the fitting scale at which the plane draws the room. */
    static constexpr float planeZoom = 0.78f;

    PositionPlane plane;
    std::unique_ptr<PositionPlane::ParameterElement> sourceElement, listenerElement;
    std::unique_ptr<DimensionControlSection> sourceSection, listenerSection, roomSection;
    std::unique_ptr<MaterialSwitchComponent> materialSwitch;
    std::unique_ptr<DepthControl> depthControl;
    juce::ToggleButton stereoButton { "STEREO" };
    juce::ToggleButton lateReflectionsButton { "LATE REFLECTIONS" };
    PartnerLinkComponent partnerLink;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

private:
    bool isSliderOf (const DimensionControlSection&, const juce::Slider*) const;
    void bindToggle (juce::ToggleButton&, const char* key);

    juce::ValueTree params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceSimulatorMainComponent)
};
