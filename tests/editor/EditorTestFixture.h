#pragma once

#include "editor/RoutingWindow.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ControlTestFixture.h"

#include <string>

// What the tests of the editor's own components stand on: the controls' test window with the
// real processor, a clock for the components' timers, and mouse events that remember their press.

namespace vesk::test
{
class EditorWindowTest : public ControlWindowTestOf<VeskConvolver2AudioProcessor>
{
protected:
    /** What the host heard of one parameter: "(" gesture start, "v" value, ")" gesture end. */
    std::string heard (const juce::AudioProcessorParameter& parameter) const
    {
        std::string text;

        for (const auto& e : host.events)
            if (e.index == parameter.getParameterIndex())
                text += e.kind == FakeHost::Event::begin ? '(' : e.kind == FakeHost::Event::end ? ')' : 'v';

        return text;
    }

    kestra::ControlTimers::ManualClock clock;
};

/** The parameter of the routing pop-up's knob in that place (RoutingWindow::KnobIndex). */
inline kestra::KestraParameter& routingParameter (VeskConvolver2AudioProcessor& processor, int knob)
{
    using Processor = VeskConvolver2AudioProcessor;
    constexpr Processor::SlotRow rows[] { Processor::balanceRow, Processor::mixRow, Processor::outputRow };
    return *processor.slotParameters[(size_t) rows[knob / 2]][(size_t) (knob % 2)];
}

/** The routing pop-up in the window, hidden as the window adds it, laid out for "PARALLEL". */
class RoutingWindowTest : public EditorWindowTest
{
protected:
    kestra::KestraParameter& parameterOf (int knob) { return routingParameter (processor, knob); }

    void addControls() override
    {
        window.addChildComponent (routing);
        routing.setBounds (0, 0, 843, 220);
        routing.updateFromProcessor (2, false);
    }

    RoutingWindow routing { processor };
};

/** A mouse event during a press that started at `press`: moved tells whether the mouse has
    moved since. */
inline juce::MouseEvent eventSincePress (juce::Component& component, juce::Point<float> press, juce::Point<float> position,
                                         juce::ModifierKeys mods, bool moved)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, press, now, 1, moved };
}
} // namespace vesk::test
