#include "processor/UserInteraction.h"

void SystemUserInteraction::showMissingIrPrompt (int, const juce::String& title, const juce::String& message,
                                                 std::function<void (bool ok)> answer)
{
    // Without a display (a host rendering on a headless machine) there is nobody to ask, and the
    // framework's box would dereference the missing display: the answer is no.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        answer (false);
        return;
    }

    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, nullptr,
                                             juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                                                                                  { answer (result != 0); }));
}

void SystemUserInteraction::chooseIrFile (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title,
                                          const juce::File& startFolder, const juce::String& patterns,
                                          std::function<void (const juce::File&)> chosen)
{
    chooser = std::make_unique<juce::FileChooser> (title, startFolder, patterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chosen = std::move (chosen)] (const juce::FileChooser& finished)
                          { chosen (finished.getResult()); });
}

void SystemUserInteraction::copyText (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String SystemUserInteraction::getText()
{
    return juce::SystemClipboard::getTextFromClipboard();
}
