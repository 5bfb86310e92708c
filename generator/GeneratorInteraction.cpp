/*
 * Answers the GENERATOR page's questions with the browser's alert boxes and a native save chooser.
 * OK/Cancel questions and problems are passed on with a warning icon, and the output file comes
 * back through the callback once the chooser closes.
 */
#include "generator/GeneratorInteraction.h"

#include "library/BrowserInteraction.h"

SystemGeneratorInteraction::SystemGeneratorInteraction (juce::Component* asker)
    : boxes (std::make_unique<vesk::library::SystemBrowserInteraction> (asker))
{
}

SystemGeneratorInteraction::~SystemGeneratorInteraction() = default;

void SystemGeneratorInteraction::askOkCancel (const juce::String& title, const juce::String& text, std::function<void (bool ok)> answer)
{
    boxes->askOkCancel (juce::MessageBoxIconType::WarningIcon, title, text, std::move (answer));
}

void SystemGeneratorInteraction::showProblem (const juce::String& title, const juce::String& text)
{
    boxes->showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
}

void SystemGeneratorInteraction::chooseOutputFile (const juce::File& startFolder, std::function<void (const juce::File&)> chosen)
{
    // Kept as a member because an asynchronous chooser must outlive its dialog; a new request
    // replaces and destroys the previous one.
    chooser = std::make_unique<juce::FileChooser> ("Select the output IR file", startFolder, "*.wav", true);

    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& finished) { chosen (finished.getResult()); });
}
