#pragma once

#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterChoice.h"
#include "processor/KestraParameterFloat.h"
#include "processor/ParameterSet.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/KestraLookAndFeel.h"

#include "support/TestHelpers.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

// What the control tests stand on: a small processor holding parameters of the system's own
// classes, a host that records what the processor tells it, an owner that writes parameters
// the way the editor's window does, and mouse events to send.

namespace vesk::test
{
/** A processor with a few real parameters, built as the plug-in builds its own. */
class ControlTestProcessor : public juce::AudioProcessor
{
public:
    ControlTestProcessor()
    {
        gain = add (new kestra::KestraParameterFloat (id ("Gain 1"), 0.5f, kestra::ParameterUnit::gainDecibels, 0.0f, 4.0f, {}, false));
        mix = add (new kestra::KestraParameterFloat (id ("Mix 1"), 1.0f, kestra::ParameterUnit::percent, 0.0f, 1.0f, {}, false));
        filterMode = add (new kestra::KestraParameterChoice (id ("Filter Mode IR1"), 1.0f, {}, ParameterSet::filterModeChoices(), true));
        filterType = add (new kestra::KestraParameterChoice (id ("Filter Type IR1"), {}, ParameterSet::filterTypeChoices()));
        convolutionMode = add (new kestra::KestraParameterChoice (id ("Convolution Mode"), {}, ParameterSet::convolutionModeChoices()));
        reverse = add (new kestra::KestraParameterBool (id ("Reverse 1"), "Reverse 1", false, {}, ParameterSet::switchTexts()));
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "Control test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    kestra::KestraParameterFloat* gain = nullptr;
    kestra::KestraParameterFloat* mix = nullptr;
    kestra::KestraParameterChoice* filterMode = nullptr;
    kestra::KestraParameterChoice* filterType = nullptr;
    kestra::KestraParameterChoice* convolutionMode = nullptr;
    kestra::KestraParameterBool* reverse = nullptr;

private:
    static juce::ParameterID id (const juce::String& name) { return juce::ParameterID (name, 1); }

    template <typename Parameter>
    Parameter* add (Parameter* parameter)
    {
        addParameter (parameter);
        return parameter;
    }
};

/** What a host hears of the processor's parameters: gesture starts, values and gesture ends,
    in order. */
class FakeHost : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Kind { begin, value, end } kind;
        int index;
        float newValue;
    };

    explicit FakeHost (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~FakeHost() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back ({ Event::value, index, newValue });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The events as text: "(" for a gesture start, "v" for each value, ")" for an end. */
    std::string shape() const
    {
        std::string text;
        for (const auto& e : events)
            text += e.kind == Event::begin ? '(' : e.kind == Event::end ? ')' : 'v';
        return text;
    }

    std::vector<Event> events;

private:
    juce::AudioProcessor& processor;
};

/** Writes parameters the way the editor's window does: a knob drag opens and closes the gesture,
    each knob move writes with host notification; a click on a button or a box is one gesture. */
class ParameterWriter : public juce::Slider::Listener,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener
{
public:
    void sliderValueChanged (juce::Slider* slider) override
    {
        if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
            parameter->setValueNotifyingHost ((float) slider->getValue());
    }

    void sliderDragStarted (juce::Slider* slider) override
    {
        if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
            parameter->beginChangeGesture();
    }

    void sliderDragEnded (juce::Slider* slider) override
    {
        if (auto* parameter = static_cast<kestra::KestraKnob*> (slider)->parameter)
            parameter->endChangeGesture();
    }

    void buttonClicked (juce::Button* button) override
    {
        ++clicks;

        if (auto* parameter = static_cast<kestra::KestraButton*> (button)->parameter)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
    }

    void comboBoxChanged (juce::ComboBox* comboBox) override
    {
        auto* box = static_cast<kestra::KestraBox*> (comboBox);
        selections.add (box->getSelectedItemIndex());

        if (auto* parameter = box->parameter)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (box->getSelectedNormalisedValue());
            parameter->endChangeGesture();
        }
    }

    int clicks = 0;
    juce::Array<int> selections;
};

/** Collects action messages. Delivery is asynchronous: pump with pumpMessages. */
class ActionLog : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Sends a marker through the broadcaster and pumps until it arrives, so every message sent
    before it has arrived too; returns the messages before the marker. */
inline juce::StringArray drainMessages (juce::ActionBroadcaster& broadcaster, ActionLog& log)
{
    broadcaster.sendActionMessage ("end-of-test-messages");
    EXPECT_TRUE (pumpUntil ([&log] { return log.messages.contains ("end-of-test-messages"); }));
    auto messages = log.messages;
    messages.removeString ("end-of-test-messages");
    log.messages.clear();
    return messages;
}

/** Lets every message already posted run (async updates, change and action messages). */
inline void pumpMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    EXPECT_TRUE (pumpUntil ([&done] { return done; }));
}

/** A mouse event on a component with the given buttons and keys. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                 int clicks = 1, juce::Time time = juce::Time::getCurrentTime())
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, time, position, time, clicks, false };
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** A window on the virtual display in the Kestra style, holding the controls under test, with
    a processor, an owner that writes its parameters and a log of action messages.
    Menus open inside the window. Skips without a display. */
template <typename ProcessorType>
class ControlWindowTestOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display";

        window.setLookAndFeel (&style);
        window.setBounds (50, 50, 600, 400);
        window.addToDesktop (0);
        window.setVisible (true);
        addControls();
    }

    /** Puts a fixture's own controls into the window. */
    virtual void addControls() {}

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
        window.setLookAndFeel (nullptr);
    }

    /** Menus and lists currently open (each is modal while it shows). */
    static int openMenus() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    kestra::KestraLookAndFeel style;
    juce::Component window;
    ProcessorType processor;
    FakeHost host { processor };
    ParameterWriter writer;
    ActionLog actions;
};

/** The window with the test processor. */
using ControlWindowTest = ControlWindowTestOf<ControlTestProcessor>;

/** One wheel notch (Linux reports 50 / 256 per notch), at its own time stamp. */
inline juce::MouseWheelDetails wheelNotch (float direction, bool reversed = false)
{
    return { 0.0f, direction * 50.0f / 256.0f, reversed, false, false };
}

/** The menu as text: "text=id" items, "---" separators, "text>[...]" submenus, "(off)" for a
    disabled item; items joined by " | ". */
inline juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + ">[" + describeMenu (*item.subMenu) + "]");
        else
            parts.add (item.text + "=" + juce::String (item.itemID) + (item.isEnabled ? "" : "(off)"));
    }

    return parts.joinIntoString (" | ");
}

/** A film strip whose frame i is filled with the red value i, so a painted pixel names its frame. */
inline juce::Image numberedStrip (int frames, int frameSize)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frames * frameSize, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, 0, 0));
        g.fillRect (0, i * frameSize, frameSize, frameSize);
    }

    return strip;
}
} // namespace vesk::test
