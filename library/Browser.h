#pragma once

#include "library/BrowserInteraction.h"
#include "library/ComponentTimers.h"
#include "library/KestraTableListBox.h"
#include "library/LibraryTableCells.h"
#include "library/PresetCatalogue.h"
#include "library/PresetDeletion.h"
#include "library/PresetRewriteThread.h"
#include "library/WalkThread.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/TextField.h"

#include <functional>
#include <memory>

/** The preset table of the BROWSER page: the preset files of one bank folder, one row per
    file, in the columns Name, Category, Tags, Rating (hidden at start), Author, Mode and IR;
    searchable, sortable by any column, edited in place (rename, category, tags, rating,
    author), with a context menu that loads a row's IRs, shows files in the file manager,
    deletes a preset (with or without its IR files) and rewrites every listed preset's rating
    or author on a thread of its own.

    The owner (the browser container) sets the bank folder, the category filter and the bank's
    category names, then calls refreshPresetList(). The folder is listed on a thread of its own
    (listingThread): a bank of any size leaves the message thread free, its rows show as they
    are read while the page says it is still reading, and a listing that stops at a limit of
    the walk says so there. Searching and filtering act on what was read, at once.

    The owner hears of the row selection by a change message, debounced: the first change is
    reported at once, and any further changes within selectionDebounceMs give one more report
    when that interval ends. It hears "UpdateBrowserLayout" (an action message) after every
    change of the header, and onLoadIr from the menu.

    Questions, message boxes and menus go through `interaction`, the timers through a
    vesk::library::ComponentTimers (timer 0: the selection debounce; 1 and 2: polling of
    ratingThread and authorThread every 250 ms), so that tests can stand in for both.
    [message thread] */
class Browser : public juce::Component,
                public juce::TableListBoxModel,
                public juce::ChangeListener,
                public juce::ChangeBroadcaster,
                public juce::ActionBroadcaster,
                public juce::TextEditor::Listener
{
public:
    using VeskBrowserThread = vesk::library::PresetRewriteThread;

    Browser();
    ~Browser() override;

    //==============================================================================
    // Set by the owner.
    juce::String bankName;              // the listed bank's name, kept for the owner
    juce::File banksRoot;
    juce::File bankFolder;              // the folder that is listed (see vesk::library::findBankFolder)
    bool searchSubfolders = false;      // also list the presets of its sub-folders
    juce::String categoryFilter;        // the selected categories joined by "|"; empty = all
    juce::StringArray categoryNames;    // what the Category cells offer
    bool suppressSelectionMessages = false;
    int selectionDebounceMs = 700;
    std::function<void (int slot, const juce::File& irFile)> onLoadIr;
    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

    /** Replaces the timers (tests run them on a clock of their own). */
    void setTimers (std::unique_ptr<vesk::library::ComponentTimers>);

    /** How far a listing walks below the bank folder. */
    vesk::library::WalkLimits listingLimits;

    //==============================================================================
    /** Lists bankFolder again, with the category filter and the search box's text: what was
        read before shows at once with them, and the rows follow the disk when the listing
        (on listingThread) ends; another folder's rows show as they arrive. A selected preset
        stays selected wherever its row now is, and the selection goes when it is no longer
        listed; neither is a pick of the person's, so no change message is sent. */
    void refreshPresetList();

    /** Whether a listing is still running (or will run again once it ends). */
    bool isListing() const noexcept { return catalogue.isListing() || relistWhenDone; }

    /** Selects the row of that preset file without a change message, scrolled into view, and
        no row when it is not listed. While the listing still runs, a preset that has not
        arrived yet is selected when it arrives, unless the person picks a row first. */
    void selectPresetQuietly (const juce::String& presetPath);
    /** The same for the first row. */
    void selectFirstRowQuietly();

    const vesk::library::PresetCatalogue& getCatalogue() const noexcept { return catalogue; }
    int getNumRows() override;

    juce::String getPresetPath (int row) const;
    juce::String getRowWaveFile (int slot, int row) const;
    juce::String getCellText (int columnId, int row) const;
    static juce::String getColumnPropertyName (int columnId);

    /** Opens the context menu of the row at the mouse. Its entries act on the preset the row
        showed when the menu opened, wherever a refresh has put it by then. */
    void showRightClickMenu (int row);

    //==============================================================================
    /** An edited cell: column 1 renames the preset file, 2 to 5 set its Category, Tags,
        Rating (from a rating menu entry) or Author. A refusal or failed write is reported;
        the list is refreshed in every case. */
    void cellTextEdited (int columnId, int row, const juce::String& text);

    /** Sets one attribute of the row's preset file; true when it was written. */
    bool writePresetAttribute (int row, const juce::String& attribute, const juce::String& value, bool refreshAfter);

    /** Asks whether to delete the row's preset (with its IR files when withIRs) and, on OK,
        moves exactly the files the question named to the trash. With IRs, the question comes
        once deletionThread has looked through the bank for IRs other presets use, and the
        files are moved there too. */
    void deleteSelectedPreset (int row, bool withIRs);

    /** Asks, then clears the rating of every preset listed when asked (ratingThread). */
    void resetAllRating();

    /** Asks, then sets the row's author in every preset listed when asked (authorThread). */
    void setAuthorForAll (int row);

    /** Timer 0 ends a debounce interval; timers 1 and 2 refresh once their thread has ended. */
    void timerCallback (int timerId);

    //==============================================================================
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected, juce::Component* existing) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    //==============================================================================
    class EditableTextCustomComponent;
    class ComboboxCustomComponent;
    class IRCustomComponent;

    kestra::RoundedBox tableFrame;
    KestraTableListBox table;
    kestra::RoundedBox searchFrame;
    kestra::TextField searchBox;
    juce::Label noPresetsLabel;
    juce::Label statusLabel;                        // "Reading presets ...", or a limit the listing reached
    juce::XmlElement columnLayout { "HEADERS" };   // one "COLUMN" (columnId, name, width) per column
    juce::PopupMenu contextMenu;
    juce::Font cellFont { 12.0f };
    ListLookAndFeel listLookAndFeel;                // draws the context menu
    VeskBrowserThread ratingThread { VeskBrowserThread::Mode::clearRatings };
    VeskBrowserThread authorThread { VeskBrowserThread::Mode::setAuthor };
    bool selectionPending = false;                  // a change arrived while timer 0 ran

    enum TimerIds { selectionTimer = 0, ratingTimer = 1, authorTimer = 2 };

private:
    /** The row showing that preset file now, or -1. */
    int rowOfPreset (const juce::String& presetPath) const;
    /** A choice cell's menu as it opens: the bank's categories (in groups when there are many),
        or the ratings. */
    void fillChoices (ComboboxCustomComponent&) const;
    void handleMenuChoice (int itemId, const juce::String& presetPath, const juce::String& irFile1, const juce::String& irFile2);
    void startRewrite (VeskBrowserThread&, const juce::StringArray& presetPaths, const juce::String& author);
    void askToDelete (const vesk::library::PresetDeletion&);
    void performDeletion (const vesk::library::PresetDeletion&);

    // The listing (Browser.cpp).
    void startListing();
    void recordsArrived (vesk::library::PresetRecords&&, const vesk::library::CategoryFilter::Answers&);
    void listingEnded (const vesk::library::WalkReport&);
    void showRows (const juce::String& selectedPreset);
    void selectWantedRow();
    void refreshStatus();
    /** Whether the rows show a listing still arriving (bulk edits then wait for it). */
    bool isShowingPartialListing() const noexcept { return catalogue.isListing() && ! catalogue.isListingQuietly(); }

    vesk::library::PresetCatalogue catalogue;
    std::unique_ptr<vesk::library::ComponentTimers> timers;
    bool relistWhenDone = false;                    // a refresh arrived while the rows still arrived
    juce::String wantedPreset;                      // selected when it arrives
    bool wantingRow = false, wantingFirstRow = false;

    /** How far the rows were searched for the wanted preset, while they stay as they were. */
    struct WantedSearch
    {
        juce::String preset;
        int generation = -1;
        int rowsSearched = 0;
    };

    WantedSearch wantedSearch;
    vesk::library::WalkThread listingThread { "VeskPresetListing" };
    vesk::library::WalkThread deletionThread { "VeskPresetDeletion" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Browser)
};

/** Columns 1, 3 and 5: the cell's text, edited on a double click. */
class Browser::EditableTextCustomComponent : public LibraryTableCells::EditableCell
{
public:
    explicit EditableTextCustomComponent (Browser&);

    int columnId = 0;

    void paint (juce::Graphics&) override;

private:
    void rightClicked() override;
    void edited (const juce::String& newText) override;

    Browser& owner;
};

/** Columns 2 and 4: the cell's text; a click opens a menu of choices (the bank's categories,
    or the ratings), made as it opens, whose pick is written to the row's preset, without
    selecting the row. */
class Browser::ComboboxCustomComponent : public juce::Label
{
public:
    explicit ComboboxCustomComponent (Browser&);
    ~ComboboxCustomComponent() override;

    int row = -1;
    int columnId = 0;

    /** Shows the text as one line (kestra::ShownText::oneLine), without a notification; the
        choices are ticked against the text itself. */
    void showText (const juce::String& text);

    void clearItems();
    /** Adds a choice, ticked when it is the cell's text. */
    void addItem (const juce::String& text);
    /** Adds the choices, ticked as addItem ticks, in sub-menus when there are many
        (kestra::addItemsInGroups). */
    void addItemsInGroups (const juce::StringArray& texts);
    void addSeparator();

    juce::PopupMenu menu;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    Browser& owner;
    juce::String cellText;          // what the cell shows, whole
    juce::StringArray choices;      // item id - 1
    ListLookAndFeel listLookAndFeel;
};

/** Column 7: a file icon with the number of the preset's IR paths; dragging it drags the
    preset's existing IR files out (copied, not moved). */
class Browser::IRCustomComponent : public juce::Component,
                                   public juce::DragAndDropContainer
{
public:
    explicit IRCustomComponent (Browser&);

    int row = -1;
    int columnId = 0;
    juce::String countText;
    juce::StringArray dragFiles;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    Browser& owner;
    std::unique_ptr<juce::Drawable> icon;
    juce::Colour iconColour;
    bool dragStarted = false;
};
