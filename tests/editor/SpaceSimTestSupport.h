#pragma once

#include "generator/BackgroundProcess.h"
#include "library/BrowserInteraction.h"
#include "processor/GlobalSettings.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Rooms, files and stand-ins shared by the tests of the SPACE SIM page and its room editor.

namespace vesk::test::spacesim
{
inline juce::var valueOf (const juce::ValueTree& params, const char* key)
{
    return params.getChildWithName (key).getProperty ("value");
}

inline void setValue (juce::ValueTree params, const char* key, const juce::var& value)
{
    params.getChildWithName (key).setProperty ("value", value, nullptr);
}

/** A small room that renders in a moment. */
inline void makeQuickRoom (BackgroundProcess& engine, bool stereo = true, double sampleRate = 44100.0)
{
    const std::pair<const char*, juce::var> values[] {
        { "room_x", 3.0 }, { "room_y", 2.5 }, { "room_z", 4.0 }, { "listener_x", 0.5 }, { "listener_y", 0.0 },
        { "listener_z", 1.0 }, { "source_x", -0.5 }, { "source_y", 0.2 }, { "source_z", -1.0 }, { "reflection_depth", 3 },
        { "late_reflections", true }, { "spatial_mode", stereo }, { "sample_rate", sampleRate },
    };

    for (const auto& [key, value] : values)
        setValue (engine.params, key, value);
}

/** A large hard room whose render takes seconds. */
inline void makeSlowRoom (BackgroundProcess& engine)
{
    const std::pair<const char*, juce::var> values[] {
        { "room_x", 50.0 }, { "room_y", 50.0 }, { "room_z", 50.0 }, { "reflection_depth", 50 }, { "late_reflections", true },
        { "wall_1_mat", 0 }, { "wall_2_mat", 0 }, { "wall_3_mat", 0 }, { "wall_4_mat", 0 }, { "wall_5_mat", 0 }, { "wall_6_mat", 0 },
    };

    for (const auto& [key, value] : values)
        setValue (engine.params, key, value);
}

/** The rendered files in the renders folder. */
inline juce::Array<juce::File> renderedFiles()
{
    kestra::GlobalSettings settings;
    return kestra::getRendersFolder (settings).findChildFiles (juce::File::findFiles, false, "VeskTempIR-*.wav");
}

/** The rendered files that were not there before. */
inline juce::Array<juce::File> renderedFilesSince (const juce::Array<juce::File>& before)
{
    auto files = renderedFiles();
    files.removeValuesIn (before);
    return files;
}

/** Answers questions as told and records what was asked and shown. */
struct FakeInteraction : vesk::library::BrowserInteraction
{
    void askOkCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                      std::function<void (bool)> answer) override
    {
        questions.add (title + ": " + text);
        answer (answerOk);
    }

    void showMessage (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override
    {
        messages.add (title + ": " + text);
    }

    void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> chosen) override
    {
        chosen (0);
    }

    void showInFolder (const juce::File&) override {}

    bool answerOk = true;
    juce::StringArray questions, messages;
};

/** A mouse event at a point of the component with the given buttons held. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now,
             position, now, 1, false };
}

/** Runs the message loop until the condition holds; false when a bound that only a hang reaches
    has passed (renders take their time in sanitizer builds). */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return vesk::test::pumpUntil (condition, timeoutMs);
}

/** Delivers every message already posted. */
inline void pumpPending()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace vesk::test::spacesim
