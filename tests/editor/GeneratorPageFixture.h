#pragma once

#include "generator/IRGenerator.h"
#include "support/ChangeCounter.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

// What the GENERATOR page tests stand on: a person who answers the page's questions, a page on
// a manual clock with its messages counted, and waits for its renders.

namespace vesk::test
{
/** Records what the page asks and says; questions wait for the test's answer. */
struct FakeGeneratorPerson : GeneratorInteraction
{
    struct Question
    {
        juce::String title, text;
        std::function<void (bool)> answer;
    };

    void askOkCancel (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override
    {
        questions.push_back ({ title, text, std::move (answer) });
    }

    void showProblem (const juce::String& title, const juce::String& text) override { problems.add (title + ": " + text); }

    void chooseOutputFile (const juce::File& startFolder, std::function<void (const juce::File&)> chosen) override
    {
        chooserFolders.add (startFolder);
        chosen (fileToChoose);
    }

    std::vector<Question> questions;
    juce::StringArray problems;
    juce::Array<juce::File> chooserFolders;
    juce::File fileToChoose;
};

/** Runs the message loop long enough to deliver what has been posted. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** Counts the page's "SaveGeneratorParameters" messages. */
struct SaveMessages : juce::ActionListener
{
    explicit SaveMessages (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
    ~SaveMessages() override { broadcaster.removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override
    {
        if (message == IRGenerator::saveParametersMessage)
            ++count;
    }

    /** Delivers the messages posted so far and returns the count. */
    int deliver()
    {
        deliverMessages();
        return count;
    }

    juce::ActionBroadcaster& broadcaster;
    int count = 0;
};

/** Whether the page has started a render: one still running, or one that a loaded machine has
    already ended on its thread, whose announcement is then on its way. The page's timers run on
    the manual clock, so no render starts while this waits. */
inline bool renderStarted (IRGenerator& page, ChangeCounter& announcements, int announcedBefore = 0)
{
    return page.isRendering() || pumpUntil ([&] { return announcements.deliver() > announcedBefore; }, 30000);
}

/** A page at its design size on a manual clock. */
struct GeneratorPage
{
    GeneratorPage()
    {
        auto fake = std::make_unique<FakeGeneratorPerson>();
        person = fake.get();
        page = std::make_unique<IRGenerator> (std::move (fake));
        page->setBounds (0, 0, IRGenerator::designWidth, IRGenerator::designHeight);
        changes = std::make_unique<ChangeCounter> (*page);
        saves = std::make_unique<SaveMessages> (*page);
    }

    ~GeneratorPage()
    {
        saves.reset();
        changes.reset();
        page.reset();
    }

    using Settings = GeneratorSettings;

    kestra::KestraParameter& parameter (Settings::Parameter p) { return page->getParameters()[p]; }

    /** Moves a knob as a drag would: the knob notifies the page. */
    void turn (Settings::Parameter p, double position) { page->getKnob (p)->setValue (position, juce::sendNotificationSync); }

    /** Clicks GENERATE (or STOP) as a person would, after the button has shown its latest text. */
    void clickGenerate()
    {
        clock.advance (IRGenerator::refreshIntervalMs);
        click (page->generateButton);
    }

    /** A click on a button, delivered. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        deliverMessages();
    }

    /** Types into a text editor as a person would, the editor's change reaching the page. */
    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.selectAll();
        editor.insertTextAtCaret (text);
        deliverMessages();
    }

    /** Waits for the render in progress to end and for its outcome to reach the page. */
    bool finishRender()
    {
        const auto done = pumpUntil ([this] { return ! page->isRendering(); }, 30000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return done;
    }

    /** Lets the requested render start: the request's delay passes. */
    void passRequestDelay() { clock.advance (IRGenerator::requestDelayMs); }

    kestra::ControlTimers::ManualClock clock;
    FakeGeneratorPerson* person = nullptr;
    std::unique_ptr<IRGenerator> page;
    std::unique_ptr<ChangeCounter> changes;
    std::unique_ptr<SaveMessages> saves;
};
} // namespace vesk::test
