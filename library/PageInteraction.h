#pragma once

#include "library/BrowserInteraction.h"

#include <functional>
#include <memory>

namespace vesk::library
{
/** What the SETTINGS and EXPORT pages ask of the person and the desktop: the questions,
    message boxes and "show in folder" of BrowserInteraction, plus choosing a folder and
    choosing a file to write. Tests stand in for all of them.

    Every call is made on the message thread; answers arrive later on the message thread, and
    the caller checks that it still exists before it acts on one. */
class PageInteraction : public BrowserInteraction
{
public:
    /** Lets the person choose one folder, starting in startFolder; chosen gets the folder, or
        no file when the choice was cancelled. */
    virtual void chooseFolder (const juce::String& title, const juce::File& startFolder,
                               std::function<void (const juce::File&)> chosen) = 0;

    /** Lets the person choose a file to write (the desktop warns before an existing one is
        replaced); chosen gets the file, or no file when the choice was cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                                   std::function<void (const juce::File&)> chosen) = 0;
};

/** The desktop's own: SystemBrowserInteraction's boxes and opener, and the native file chooser.
    A new choice replaces (and closes) a chooser that is still open. */
class SystemPageInteraction : public PageInteraction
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

    SystemBrowserInteraction boxes;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace vesk::library
