/*
 * Implements the page interaction for the desktop. Message boxes, menus and the folder opener go
 * straight to a SystemBrowserInteraction. The two file choices each build a native
 * juce::FileChooser and run it asynchronously through launch, which holds one chooser at a time.
 */
#include "library/PageInteraction.h"

namespace vesk::library
{
void SystemPageInteraction::askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                                         std::function<void (bool ok)> answer)
{
    boxes.askOkCancel (icon, title, text, std::move (answer));
}

void SystemPageInteraction::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    boxes.showMessage (icon, title, text);
}

void SystemPageInteraction::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int itemId)> chosen)
{
    boxes.showMenu (menu, options, std::move (chosen));
}

void SystemPageInteraction::showInFolder (const juce::File& fileOrFolder)
{
    boxes.showInFolder (fileOrFolder);
}

void SystemPageInteraction::chooseFolder (const juce::String& title, const juce::File& startFolder,
                                          std::function<void (const juce::File&)> chosen)
{
    // The "*" pattern lets every file show while only folders can be chosen; the last argument
    // asks for the native dialog.
    launch (std::make_unique<juce::FileChooser> (title, startFolder, "*", true),
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, std::move (chosen));
}

void SystemPageInteraction::chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                              const juce::String& pattern, std::function<void (const juce::File&)> chosen)
{
    // warnAboutOverwriting has the chooser itself warn before an existing file is picked.
    launch (std::make_unique<juce::FileChooser> (title, startFolder, pattern, true),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            std::move (chosen));
}

void SystemPageInteraction::launch (std::unique_ptr<juce::FileChooser> newChooser, int flags,
                                    std::function<void (const juce::File&)> chosen)
{
    // Assigning the new chooser destroys any previous one, which closes a dialog still open. A
    // cancelled choice gives an empty result, and it is passed to chosen as it is.
    chooser = std::move (newChooser);

    // The chooser lives in this object, which the page owns: the callback cannot outlive it.
    chooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& finished)
                          { chosen (finished.getResult()); });
}
} // namespace vesk::library
