#pragma once

#include "library/AddWindow.h"
#include "library/BankImport.h"
#include "library/BankList.h"
#include "library/Browser.h"
#include "library/BrowserInteraction.h"
#include "library/CategoryList.h"
#include "library/ComponentTimers.h"
#include "library/ImportWindow.h"
#include "library/SaveWindow.h"
#include "processor/GlobalSettings.h"

#include <array>
#include <memory>

class ConfirmOverlay;
class VeskConvolver2AudioProcessor;

/** The BROWSER page: the bank list, the category list and the preset table side by side, a
    drag handle after each list, the Enlarge/Shrink button, and the panels that open over the
    page (new bank, new category, import, save).

    The only part of the browser that talks to the processor. A bank or category pick becomes
    the processor's current bank and category selection and the table's contents; a preset
    pick is loaded by the load rule: with "LoadIRonlyIntoSlot" only the row's first IR goes
    into the shown slot; with slot IR 2 shown and "AskForIR2" on, a ConfirmOverlay asks first;
    otherwise the whole preset loads through the processor. A row without an existing IR, or
    no row at all, never empties a slot. The list widths, the table's column layout and the
    overlay's "Don't ask again" are stored in the global settings.

    The main window constructs it with the processor, calls init() and layOutAtDefaultWidths()
    once, then setListWidths() with the stored widths and setBrowserBounds(); it listens to the
    change message (a whole preset was loaded, or the page changed its size) and calls init()
    again after the settings page changed something, and openSaveWindow() for its save button.

    Questions and messages go through interaction, the timers (0: the sync after a save; 1: the
    import's progress) through a vesk::library::ComponentTimers, so that tests stand in for
    both. [message thread] */
class BrowserWrapper : public juce::Component,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ActionListener
{
public:
    explicit BrowserWrapper (VeskConvolver2AudioProcessor* processor);
    ~BrowserWrapper() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String&) override;
    void timerCallback (int timerId);

    /** Binds the page to the banks root, the current bank, its category selection and the
        current preset; may run any number of times. */
    void init();

    /** The window's one layout at the default list widths (154 each); the handles' rest
        positions are taken from it. */
    void layOutAtDefaultWidths();

    /** The lists at these widths (each limited to its handle's range), the table beside them. */
    void setListWidths (int bankWidth, int categoryWidth);

    /** The page's normal and enlarged bounds in the window; it takes the one that the
        Enlarge/Shrink toggle asks for (enlarged when "BrowserSize" is not 0). */
    void setBrowserBounds (juce::Rectangle<int> normal, juce::Rectangle<int> enlarged);

    /** Opens the save panel where the table was (dimming the lists) when it is closed, and
        closes it when it is open. */
    void openSaveWindow();

    /** The bank list, category list, table selection and save panel show the processor's
        current bank, categories and preset, as after a preset was loaded elsewhere. */
    void syncWithProcessor();

    /** Replaces how the page asks and tells the person; every child goes through it. */
    void setInteraction (std::shared_ptr<vesk::library::BrowserInteraction>);

    /** Replaces the page's timers and the table's (tests run them on a clock of their own). */
    void setTimers (std::unique_ptr<vesk::library::ComponentTimers> pageTimers,
                    std::unique_ptr<vesk::library::ComponentTimers> tableTimers);

    /** The row the table shows selected, or -1. */
    int getSelectedRow() const;

    //==============================================================================
    /** A width handle: drags sideways between minX and maxX, goes back to restBounds on a
        double click, and sends a change message after each move. */
    class DraggerHandle : public juce::Component,
                          public juce::ChangeBroadcaster
    {
    public:
        DraggerHandle();

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override {}

        juce::Rectangle<int> restBounds;
        juce::ComponentDragger dragger;
        int minX = 0, maxX = 0;
        bool hovered = false;

    private:
        void backToRest();
    };

    //==============================================================================
    static constexpr int defaultListWidth = 154, listGap = 8, handleGap = 2, handleWidth = 4, handleHeight = 30,
                         handleTop = 100, minimumListWidth = 148, maximumListWidth = 248;
    static constexpr int syncDelayMs = 500, importPollMs = 50;
    enum TimerIds { syncTimer = 0, importTimer = 1 };

    juce::String banksRootPath;
    BankList bankList;
    CategoryList categoryList;
    Browser browser;
    AddWindow addBankWindow { "bank" };
    AddWindow addCategoryWindow { "category" };
    ImportWindow importWindow;
    SaveWindow saveWindow;
    bool saveWindowOpen = false;
    juce::TextButton browserSizeButton;
    juce::Rectangle<int> normalBounds, enlargedBounds;
    kestra::GlobalSettings settings;    // finds the banks root
    DraggerHandle bankHandle, categoryHandle;
    VeskConvolver2AudioProcessor* const processor;
    vesk::library::BankImportThread importThread;

private:
    // The load rule and the overlay (BrowserWrapperLoading.cpp).
    void presetPicked();
    void onLoadFullPresetChoice (bool loadIrOnly, bool dontAskAgain);
    void loadIrOnly (int slot, const juce::String& irPath);
    /** Loads the row's preset; a file the processor refuses is reported ("Problem loading
        Preset", with the reason), and nothing changes. */
    void loadWholePreset (int row);

    // Picks in the lists, and the rows (BrowserWrapper.cpp).
    void bankPicked();
    void categoryPicked();
    void showCategoriesOfCurrentBank();
    void showBankInTable();
    void selectCurrentPresetRow();
    void fillSaveWindowFromProcessor();

    // Layout and handles (BrowserWrapperLayout.cpp).
    void layOutLists();
    void bankHandleMoved();
    void categoryHandleMoved();
    void storeListWidths();
    void placeCategoryHandle (int categoryWidth);
    void browserSizeClicked();

    // The panels (BrowserWrapperPanels.cpp).
    void refreshBankList();
    void createBank();
    void addCategory();
    void importBank();
    void pollImport();
    void finishImport();

    /** Every child whose change messages the page hears. */
    std::array<juce::ChangeBroadcaster*, 9> getBroadcasters();

    /** The bank the running import made, and the folders createBank made for it: taken back
        when the import makes no preset. */
    struct NewBank
    {
        juce::File folder;
        juce::Array<juce::File> madeFolders;
    };

    /** Takes back what the import made of its bank (vesk::library::takeBackNewBank). */
    void takeBackImportedBank();

    NewBank importedBank;
    std::shared_ptr<vesk::library::BrowserInteraction> interaction;
    std::unique_ptr<vesk::library::ComponentTimers> timers;
    juce::Component::SafePointer<ConfirmOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserWrapper)
};
