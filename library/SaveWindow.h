#pragma once

#include "library/AtomicFile.h"
#include "library/BrowserInteraction.h"
#include "processor/GlobalSettings.h"
#include "toolkit/KestraBox.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/TextField.h"

#include <array>
#include <memory>

class VeskConvolver2AudioProcessor;

/** The SAVE PRESET panel of the BROWSER page: the current sound saved as a preset file into a
    bank, with its name, tags, author and category, optionally with copies of its IR files.

    The browser container creates it hidden, fills it before showing it and listens to its
    change message, which it sends when it hides itself (CANCEL, or a save with "Return to
    browser after saving" on); saved tells whether a save went through.

    A save is checked first: a name that can't be a preset file name, or no bank, is refused
    with "Problem saving Preset"; an existing file of that name is replaced only after
    "Overwrite" was answered OK (or with "Don't ask before overwriting" on). Only once the file
    is written do the processor's current preset, tags, author, bank and category change; a
    failed write is reported and changes nothing. A layout keeps every field as it is.

    Questions and messages go through interaction. [message thread] */
class SaveWindow : public juce::Component,
                   public juce::ChangeBroadcaster
{
public:
    explicit SaveWindow (VeskConvolver2AudioProcessor* processor);
    ~SaveWindow() override;

    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void resized() override;

    /** Refills the bank and category boxes from bankNames and categoryNames (ids 1, 2, ...; a
        long list opens as sub-menus of at most kestra::maxItemsInOneMenu items, named after
        their first and last names; every name shown as one line); a selected name that is
        still listed stays selected. */
    void refreshBoxes();

    /** Unless the path is "Init" or too long to be a path: presetFolder and presetName from it.
        The Name field then shows presetName. */
    void setPresetFile (const juce::String& path);

    /** Selects the item of that text in the bank (or category) box without a notification and
        stores it in bankName (or categoryName); nothing is selected for a text not listed. */
    void selectBank (const juce::String& name);
    void selectCategory (const juce::String& name);

    /** Enables "Copy samples to Bank folder" exactly when an IR path field names an existing
        file outside the chosen bank's folder; its on/off state stays. */
    void updateCopySamplesState();

    /** The bank box's change: the copy state again, and the categories of that bank (a bank
        without a readable settings file keeps the old ones listed). */
    void bankChanged();

    /** SAVE and CANCEL. */
    void savePreset();
    void cancel();

    /** The file a save of that name into that bank writes; no file when either can't be one. */
    juce::File getTargetFile (const juce::String& name, const juce::String& bank);

    /** The names selected in the bank and category boxes, whole (a box shows a long name cut);
        empty when none is. */
    juce::String getChosenBank() const;
    juce::String getChosenCategory() const;

    juce::String presetName, presetFolder, bankName, categoryName;
    juce::StringArray bankNames, categoryNames;

    kestra::RoundedBox background;
    kestra::TextField nameEditor, tagsEditor, authorEditor;
    kestra::TextField ir1PathEditor { kestra::TextField::Kind::path }, ir2PathEditor { kestra::TextField::Kind::path };
    kestra::KestraBox categoryBox, bankBox;
    std::array<kestra::RoundedBox, 7> frames;   // behind the five editors, then the two boxes
    juce::ToggleButton copySamplesToggle { "Copy samples to Bank folder" };
    juce::ToggleButton returnToBrowserToggle { "Return to browser after saving" };
    juce::ToggleButton dontAskToggle { "Don't ask before overwriting" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton cancelButton { "CANCEL" };
    bool saved = false;     // a save went through (from then until the next SAVE or CANCEL)

    juce::OwnedArray<juce::Label> fieldLabels, titleLabels;
    kestra::GlobalSettings settings;    // finds the banks root and the temporary folder
    VeskConvolver2AudioProcessor* const processor;
    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

private:
    void createLabels();
    void finishSave (const juce::File& target, vesk::library::ExistingFile);
    void refuse (const juce::String& message);
    /** A choice box and the names it was filled with: item id i stands for names[i - 1]. */
    struct NameBox
    {
        kestra::KestraBox& box;
        juce::StringArray& names;

        /** Refills the box (ids 1, 2, ..., in groups when there are many) and selects that name,
            or none. */
        void fill (const juce::StringArray& newNames, const juce::String& selected);
        void select (const juce::String& name);
        juce::String chosen() const;
    };

    juce::StringArray bankBoxNames, categoryBoxNames;
    NameBox bankChoice { bankBox, bankBoxNames }, categoryChoice { categoryBox, categoryBoxNames };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveWindow)
};
