#pragma once

#include "library/Outcome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk::library
{
/** What the browser's lists ask of the person and of the desktop: OK/Cancel questions, message
    boxes, popup menus and showing a file in the file manager. The lists go through this
    interface so that tests answer in place of a person; the desktop's own is
    SystemBrowserInteraction.

    Every call is made on the message thread; answers arrive later on the message thread, and
    the caller checks that it still exists before it acts on one. */
class BrowserInteraction
{
public:
    virtual ~BrowserInteraction() = default;

    /** An OK/Cancel question; answer gets true for OK. */
    virtual void askOkCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                              std::function<void (bool ok)> answer) = 0;

    /** A message box with one button. */
    virtual void showMessage (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) = 0;

    /** Shows the menu; chosen gets the item's id, or 0 when the menu was dismissed. */
    virtual void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int itemId)> chosen) = 0;

    /** Opens the folder (or the folder that holds the file) in the desktop's file manager. */
    virtual void showInFolder (const juce::File&) = 0;

    /** Shows the outcome's problem with a warning icon; nothing for an outcome that was done. */
    void report (const Outcome&);

    /** Asks for one folder, starting at startFolder; chosen gets it, or no file when the
        person chose none. Without an override nobody is asked and no folder is chosen. */
    virtual void chooseFolder (const juce::String& title, const juce::File& startFolder,
                               std::function<void (const juce::File& folder)> chosen);

    /** Asks for a file to write, starting at startFolder and offering pattern (the desktop warns
        before an existing file is replaced); chosen gets it, or no file when the person chose
        none. Without an override nobody is asked and no file is chosen. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                                   std::function<void (const juce::File& file)> chosen);
};

/** The desktop's own: questions and messages as alerts inside the editor that holds the asking
    component (kestra::AlertOverlay), the framework's asynchronous boxes where no editor holds
    it, the framework's menus and choosers, and kestra::SafeOpener. */
class SystemBrowserInteraction : public BrowserInteraction
{
public:
    /** asker: the component the questions and messages are about (may be null). */
    explicit SystemBrowserInteraction (juce::Component* asker = nullptr);

    void askOkCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                      std::function<void (bool ok)> answer) override;
    void showMessage (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override;
    void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int itemId)> chosen) override;
    void showInFolder (const juce::File&) override;
    void chooseFolder (const juce::String& title, const juce::File& startFolder,
                       std::function<void (const juce::File& folder)> chosen) override;
    void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           std::function<void (const juce::File& file)> chosen) override;

private:
    void launch (std::unique_ptr<juce::FileChooser>, int flags, std::function<void (const juce::File&)> chosen);

    /** The editor's alert layer that holds the asker; null when there is none. */
    juce::Component* findAlertLayer() const;

    juce::Component::SafePointer<juce::Component> asker;
    std::unique_ptr<juce::FileChooser> chooser;    // the open chooser; a new one replaces it
};
} // namespace vesk::library
