/*
 * Carries the browser's questions, messages, menus and file choices to the person. The base class
 * reports only outcomes that are problems, and its folder and save choosers answer at once with no
 * file. SystemBrowserInteraction first looks for an alert layer that holds the asker and shows
 * questions and messages there. Without one it uses the framework's boxes when a display exists;
 * otherwise questions are answered as Cancel, messages are dropped and choosers return no file. A
 * file chooser is kept in a member while it is open, because the asynchronous launch needs it
 * alive.
 */
#include "library/BrowserInteraction.h"

#include "toolkit/AlertOverlay.h"
#include "toolkit/SafeOpener.h"
#include "toolkit/ShownText.h"

namespace vesk::library
{
namespace
{
    // Without a display (a host rendering on a headless machine) there is nobody to ask, and
    // the framework's boxes would dereference the missing display.
    bool hasDisplay()
    {
        // Returns false when the desktop lists no displays at all.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

void BrowserInteraction::report (const Outcome& outcome)
{
    if (outcome.isProblem())
        showMessage (juce::MessageBoxIconType::WarningIcon, outcome.title, outcome.message);
}

void BrowserInteraction::chooseFolder (const juce::String&, const juce::File&, std::function<void (const juce::File&)> chosen)
{
    // Calls chosen at once, with a default-constructed file meaning that nothing was chosen.
    chosen ({});
}

void BrowserInteraction::chooseFileToSave (const juce::String&, const juce::File&, const juce::String&,
                                           std::function<void (const juce::File&)> chosen)
{
    chosen ({});
}

SystemBrowserInteraction::SystemBrowserInteraction (juce::Component* askingComponent)
    : asker (askingComponent)
{
}

juce::Component* SystemBrowserInteraction::findAlertLayer() const
{
    // Returns null when no asker was given or the asker has since been deleted, because the
    // SafePointer then reads as null.
    return asker != nullptr ? kestra::AlertOverlay::findLayer (*asker) : nullptr;
}

void SystemBrowserInteraction::askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                                            std::function<void (bool ok)> answer)
{
    if (auto* layer = findAlertLayer())
    {
        kestra::AlertOverlay::show (*layer, icon, title, text, TRANS ("OK"), TRANS ("Cancel"), std::move (answer));
        return;
    }

    // With no display, the answer comes at once as Cancel, so the caller never goes on as if the
    // person had agreed.
    if (! hasDisplay())
    {
        answer (false);
        return;
    }

    // The framework passes 1 for OK and 0 for Cancel, so any non-zero result counts as OK. Only
    // these framework boxes get the text through ShownText::alertMessage.
    juce::NativeMessageBox::showOkCancelBox (icon, kestra::ShownText::alertMessage (title), kestra::ShownText::alertMessage (text),
                                             nullptr,
                                             juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                                                                                  { answer (result != 0); }));
}

void SystemBrowserInteraction::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    // With neither an alert layer nor a display, the message is not shown anywhere.
    if (auto* layer = findAlertLayer())
        kestra::AlertOverlay::show (*layer, icon, title, text, TRANS ("OK"), {}, {});
    else if (hasDisplay())
        juce::AlertWindow::showMessageBoxAsync (icon, kestra::ShownText::alertMessage (title), kestra::ShownText::alertMessage (text));
}

void SystemBrowserInteraction::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                         std::function<void (int itemId)> chosen)
{
    // The framework keeps its own copy of the items while the menu is shown.
    juce::PopupMenu (menu).showMenuAsync (options, std::move (chosen));
}

void SystemBrowserInteraction::showInFolder (const juce::File& fileOrFolder)
{
    // A failure to open the folder is shown as a warning message through showMessage.
    if (const auto opened = kestra::SafeOpener::showInFolder (fileOrFolder); opened.failed())
        showMessage (juce::MessageBoxIconType::WarningIcon, "Problem showing Folder", opened.getErrorMessage());
}

void SystemBrowserInteraction::chooseFolder (const juce::String& title, const juce::File& startFolder,
                                             std::function<void (const juce::File&)> chosen)
{
    // The "*" pattern allows any name, and true asks for the platform's native dialog.
    launch (std::make_unique<juce::FileChooser> (title, startFolder, "*", true),
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, std::move (chosen));
}

void SystemBrowserInteraction::chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                                 const juce::String& pattern, std::function<void (const juce::File&)> chosen)
{
    // warnAboutOverwriting makes the dialog ask before an existing file is chosen for writing.
    launch (std::make_unique<juce::FileChooser> (title, startFolder, pattern, true),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            std::move (chosen));
}

void SystemBrowserInteraction::launch (std::unique_ptr<juce::FileChooser> newChooser, int flags,
                                       std::function<void (const juce::File&)> chosen)
{
    // Headless: chosen gets no file at once, as if the person had cancelled.
    if (! hasDisplay())
    {
        chosen ({});
        return;
    }

    // Storing the chooser keeps it alive until launchAsync calls back. A second launch destroys
    // the chooser that was open before.
    chooser = std::move (newChooser);
    chooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& done) { chosen (done.getResult()); });
}
} // namespace vesk::library
