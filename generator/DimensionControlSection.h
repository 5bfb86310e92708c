#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class BackgroundProcess;

/** Three sliders (x, y, z) bound to three keys of the room description, prefix + "_x", "_y"
    and "_z", with axis labels and a title: the ROOM, SOURCE and LISTENER sections of the room
    editor. Slider moves reach the owner as slider listener calls. [message thread]
*/
class DimensionControlSection : public juce::Component,
                                private juce::ChangeListener
{
public:
    /** Binds the sliders to the keys' "value" within the keys' "min_value".."max_value" (a value
        outside moves to the nearer end, and every value snaps to the 0.0001 m interval; both
        are written back to the tree). Listens to the engine while it exists. */
    DimensionControlSection (juce::Slider::Listener& owner, BackgroundProcess& engine, juce::ValueTree params,
                             const juce::String& prefix, const juce::String& title, juce::Colour colour);
    ~DimensionControlSection() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The step of every coordinate slider, single precision as the room engine stores it. */
    static constexpr float interval = 0.0001f;

    /** Writes the slider's value, limited to its range and snapped to its interval, into its
        value object (and so into a bound tree) when the two differ. The framework's slider
        does that itself only when the limited value differs from the one it showed last, which
        misses a stored value outside the range that limits to the slider's previous value. */
    static void writeBackLimitedValue (juce::Slider&);

    std::array<juce::Slider, 3> sliders;    // x, y, z
    std::array<juce::Label, 3> axisLabels;
    juce::Label titleLabel;
    juce::Colour colour;

private:
    /** Reports the three sliders to the owner as if each had moved. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ValueTree params;
    juce::Slider::Listener& owner;
    BackgroundProcess& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimensionControlSection)
};
