#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk::library
{
class SystemBrowserInteraction;
}

/** What the GENERATOR page asks of the person: whether an existing file may be replaced, the
    file to write to, and a word when a render could not be written. The page goes through this
    interface so that tests answer in place of a person; the desktop's own is
    SystemGeneratorInteraction.

    Every call is made on the message thread; answers arrive later on the message thread, and
    the caller checks that it still exists before it acts on one.
*/
class GeneratorInteraction
{
public:
    virtual ~GeneratorInteraction() = default;

    /** An OK/Cancel question with a warning icon; answer gets true for OK. */
    virtual void askOkCancel (const juce::String& title, const juce::String& text, std::function<void (bool ok)> answer) = 0;

    /** A warning with one button. */
    virtual void showProblem (const juce::String& title, const juce::String& text) = 0;

    /** Lets the person name a WAV file to write, starting in the folder; a chosen file that
        exists has been confirmed for replacing by the chooser. chosen gets the file, or no file
        when the choice was cancelled. */
    virtual void chooseOutputFile (const juce::File& startFolder, std::function<void (const juce::File&)> chosen) = 0;
};

/** The desktop's own: the browser's questions and messages (alerts inside the editor that
    holds the asking page; none without a display) and the native save chooser, which warns
    before an existing file is chosen. */
class SystemGeneratorInteraction : public GeneratorInteraction
{
public:
    /** asker: the page the questions and messages are about (may be null). */
    explicit SystemGeneratorInteraction (juce::Component* asker = nullptr);
    ~SystemGeneratorInteraction() override;

    void askOkCancel (const juce::String& title, const juce::String& text, std::function<void (bool ok)> answer) override;
    void showProblem (const juce::String& title, const juce::String& text) override;
    void chooseOutputFile (const juce::File& startFolder, std::function<void (const juce::File&)> chosen) override;

private:
    std::unique_ptr<vesk::library::SystemBrowserInteraction> boxes;
    std::unique_ptr<juce::FileChooser> chooser;
};
