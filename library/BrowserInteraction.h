#pragma once

#include "library/Outcome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk::library
{
/** What the browser's lists and the library's other pages ask of the person and of the
    desktop: OK/Cancel questions, message boxes, popup menus, showing a file in the file manager
    and choosing a folder or a file to write. They go through this interface so that tests
    answer in place of a person; the desktop's own is SystemBrowserInteraction.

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

    /** Lets the person choose one folder, starting in startFolder; chosen gets the folder, or
        no file when the choice was cancelled. */
    virtual void chooseFolder (const juce::String& title, const juce::File& startFolder,
                               std::function<void (const juce::File&)> chosen) = 0;

    /** Lets the person choose a file to write (the desktop warns before an existing one is
        replaced); chosen gets the file, or no file when the choice was cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                                   std::function<void (const juce::File&)> chosen) = 0;

    /** Shows the outcome's problem with a warning icon; nothing for an outcome that was done. */
    void report (const Outcome&);
};

/** The desktop's own: the framework's asynchronous boxes, menus and native file chooser, and
    kestra::SafeOpener. A new choice replaces (and closes) a chooser that is still open. */
class SystemBrowserInteraction : public BrowserInteraction
{
public:
    void askOkCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                      std::function<void (bool ok)> answer) override;
    void showMessage (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override;
    void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int itemId)> chosen) override;
    void showInFolder (const juce::File&) override;
    void chooseFolder (const juce::String& title, const juce::File& startFolder,
                       std::function<void (const juce::File&)> chosen) override;
    void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           std::function<void (const juce::File&)> chosen) override;

private:
    void launch (std::unique_ptr<juce::FileChooser>, int flags, std::function<void (const juce::File&)> chosen);

    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace vesk::library
