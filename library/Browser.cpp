/*
 * Lists one bank folder's presets in a table. The folder is read on listingThread in batches:
 * recordsArrived adds each batch to catalogue, and listingEnded closes the walk and starts another
 * when a refresh came in meanwhile (relistWhenDone). refreshPresetList copies the owner's folder,
 * filter and search into catalogue, filters what was already read at once, and showRows keeps the
 * selected preset selected by its path. Selections made by code run with suppressSelectionMessages
 * set. The person's picks are reported through a change message debounced by selectionTimer, while
 * timers 1 and 2 poll the rewrite threads and refresh the list when they end. Cells are custom
 * components that refreshComponentForCell reuses when their kind fits.
 */
#include "library/Browser.h"

#include "toolkit/ShownText.h"

using vesk::library::PresetCatalogue;

namespace
{
constexpr int minimumColumnWidth = 40;
constexpr int maximumColumnWidth = 400;
// How often a running rating or author rewrite is checked for its end.
constexpr int rewritePollMs = 250;
} // namespace

Browser::Browser()
{
    // Timers must exist before anything can select a row, because selectedRowsChanged uses them.
    setTimers (std::make_unique<vesk::library::FrameworkTimers>());

    addAndMakeVisible (tableFrame);
    tableFrame.cornerSize = 9;
    tableFrame.fillColour = juce::Colour (0xff202c39);
    tableFrame.outlineColour = juce::Colour (0xff100f11);
    tableFrame.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);

    addAndMakeVisible (table);
    table.setModel (this);
    table.setMultipleSelectionEnabled (false);
    table.setAutoSizeMenuOptionShown (false);
    table.getViewport()->setScrollBarsShown (true, false);
    table.addChangeListener (this);

    addAndMakeVisible (searchFrame);
    searchFrame.fillColour = juce::Colour (0xff202122);
    searchFrame.outlineColour = tableFrame.outlineColour;
    searchFrame.outerOutlineColour = tableFrame.outerOutlineColour;

    addAndMakeVisible (searchBox);
    searchBox.setTextToShowWhenEmpty ("search...", juce::Colour (0xff7c8084));
    searchBox.addListener (this);

    addChildComponent (noPresetsLabel);
    noPresetsLabel.setText ("No presets found!", juce::dontSendNotification);
    noPresetsLabel.setJustificationType (juce::Justification::centred);

    addChildComponent (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (juce::Font (13.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb6babf));
    statusLabel.setInterceptsMouseClicks (false, false);

    const auto columnFlags = juce::TableHeaderComponent::resizable | juce::TableHeaderComponent::sortable
                             | juce::TableHeaderComponent::appearsOnColumnMenu;

    // columnLayout is built alongside the header and records each column's id, attribute name and
    // width.
    for (const auto& column : vesk::library::presetColumns)
    {
        auto* element = columnLayout.createNewChildElement ("COLUMN");
        element->setAttribute ("columnId", column.id);
        element->setAttribute ("name", column.attribute);
        element->setAttribute ("width", column.width);

        table.getHeader().addColumn (column.title, column.id, column.width, minimumColumnWidth, maximumColumnWidth,
                                     columnFlags | (column.visibleAtStart ? juce::TableHeaderComponent::visible : 0));
    }
}

Browser::~Browser()
{
    // The walk is cancelled first so it delivers no more batches to a Browser being torn down.
    listingThread.cancel();

    // Each waits for the file it is writing: a rewrite is never cut off half-way.
    ratingThread.stop();
    authorThread.stop();

    table.removeChangeListener (this);
    table.setModel (nullptr);
    // The timers go while the Browser is still whole, because onTick captures this.
    timers = nullptr;
    // The look-and-feel pointers are cleared before the member objects they may point to are
    // destroyed.
    contextMenu.setLookAndFeel (nullptr);
    table.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void Browser::setTimers (std::unique_ptr<vesk::library::ComponentTimers> newTimers)
{
    timers = std::move (newTimers);
    // Every timer's ticks reach timerCallback, which tells them apart by id.
    timers->onTick = [this] (int timerId) { timerCallback (timerId); };
}

//==============================================================================
void Browser::refreshPresetList()
{
    // The selected preset is recorded before the catalogue changes, so showRows can find its new
    // row.
    const auto selectedPreset = getPresetPath (table.getSelectedRow());
    // Only the folder and the sub-folder flag decide whether new rows must be read; filter and
    // search changes act on the rows already held.
    const auto sameFolder = catalogue.bankFolder == bankFolder && catalogue.searchSubfolders == searchSubfolders;

    catalogue.bankFolder = bankFolder;
    catalogue.searchSubfolders = searchSubfolders;
    catalogue.categoryFilter = categoryFilter;
    catalogue.searchText = searchBox.getText();

    // Rows still arriving stay: the files are listed again once they have all arrived.
    if (sameFolder && isShowingPartialListing())
        relistWhenDone = true;
    else
        startListing();

    // Filters apply at once to whatever has been read so far.
    catalogue.applyFilters();

    // The empty-result label is judged only on a complete listing of an existing folder.
    if (catalogue.isComplete() && ! catalogue.getLastReport().folderMissing)
        noPresetsLabel.setVisible (catalogue.foundNothingForSearch());

    showRows (selectedPreset);
    refreshStatus();
}

void Browser::startListing()
{
    // This is the relist that any pending request asked for, so the request is settled.
    relistWhenDone = false;

    if (! catalogue.beginListing())
        wantingRow = false;

    // A missing folder needs no walk; the label stays as it was.
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
    {
        listingThread.cancel();
        vesk::library::WalkReport missing;
        missing.folderMissing = true;
        catalogue.finishListing (missing);
        return;
    }

    // The categories of each batch are looked for in the filter text here too: a text of
    // megabytes (from a host state) is then never read on the message thread while rows arrive.
    listingThread.start ([this, request = catalogue.getListingRequest (listingLimits),
                          filter = catalogue.makeListingFilter()] (const vesk::library::WalkThread::Job& job) mutable
    {
        // The walk polls job.shouldStop between its steps, so cancel can end it early.
        const auto report = vesk::library::listBank (request, [&job] { return job.shouldStop(); },
                                                     [this, &job, &filter] (vesk::library::PresetRecords&& batch)
                                                     {
                                                         // Each batch's filter answers are worked out on the
                                                         // listing thread, and only the results reach the
                                                         // message thread.
                                                         auto answers = std::make_shared<vesk::library::CategoryFilter::Answers> (
                                                             PresetCatalogue::filterBatch (filter, batch));
                                                         job.deliver ([this, records = std::make_shared<vesk::library::PresetRecords> (std::move (batch)),
                                                                       answers] { recordsArrived (std::move (*records), *answers); });
                                                     });

        // The allocator gives back what the walk held here, off the message thread: a trim
        // of the whole process's heap can take tens of milliseconds.
        vesk::library::releaseWorkingMemory (report);

        // A stopped walk reports no end; the walk that replaced it reports its own.
        if (! report.stopped)
            job.deliver ([this, report] { listingEnded (report); });
    });
}

void Browser::recordsArrived (vesk::library::PresetRecords&& records, const vesk::library::CategoryFilter::Answers& answers)
{
    // Records are added even in a quiet listing; only the display waits.
    catalogue.addRecords (std::move (records), answers);

    if (catalogue.isListingQuietly())
        return;

    {
        // Rows shifting under a new batch must not count as the person's pick.
        const juce::ScopedValueSetter<bool> quiet (suppressSelectionMessages, true);
        table.updateContent();
    }

    // The preset waiting to be selected may have come with this batch.
    selectWantedRow();
    refreshStatus();
    table.repaint();
}

void Browser::listingEnded (const vesk::library::WalkReport& report)
{
    const auto selectedPreset = getPresetPath (table.getSelectedRow());
    catalogue.finishListing (report);

    if (! report.folderMissing)
        noPresetsLabel.setVisible (catalogue.foundNothingForSearch());

    showRows (selectedPreset);
    selectWantedRow();

    // A row still wanted may come with the listing that follows.
    if (relistWhenDone)
        startListing();
    else
        wantingRow = false;

    refreshStatus();
}

void Browser::showRows (const juce::String& selectedPreset)
{
    {
        // The selection follows its preset rather than its row number: a filtered or re-read
        // list would otherwise highlight another preset, which a click then would not load.
        const juce::ScopedValueSetter<bool> quiet (suppressSelectionMessages, true);
        table.updateContent();

        if (const auto row = rowOfPreset (selectedPreset); row >= 0)
            table.selectRow (row, true, true);
        else
            table.deselectAllRows();
    }

    // The columns are stretched to fill the visible width each time the rows change.
    table.getHeader().setStretchToFitActive (true);
    table.getHeader().resizeAllColumnsToFit (table.getVisibleContentWidth());
    table.repaint();
}

void Browser::selectPresetQuietly (const juce::String& presetPath)
{
    wantedPreset = presetPath;
    wantingFirstRow = false;
    // An empty path wants nothing, so only the deselect takes effect.
    wantingRow = presetPath.isNotEmpty();

    const juce::ScopedValueSetter<bool> quiet (suppressSelectionMessages, true);
    table.deselectAllRows();
    selectWantedRow();

    // With no listing running, a preset not found now cannot arrive later.
    if (! catalogue.isListing())
        wantingRow = false;
}

void Browser::selectFirstRowQuietly()
{
    wantedPreset.clear();
    wantingFirstRow = wantingRow = true;
    selectWantedRow();

    if (! catalogue.isListing())
        wantingRow = false;
}

void Browser::selectWantedRow()
{
    if (! wantingRow)
        return;

    auto row = -1;

    if (wantingFirstRow)
    {
        row = getNumRows() > 0 ? 0 : -1;
    }
    else if (wantedPreset.isNotEmpty())
    {
        // While batches arrive, only the rows added since the last look are searched: a
        // preset that is not in this bank would otherwise cost a search of every row per batch.
        if (wantedSearch.preset != wantedPreset || wantedSearch.generation != catalogue.getRowsGeneration())
            wantedSearch = { wantedPreset, catalogue.getRowsGeneration(), 0 };

        row = catalogue.findRow (wantedPreset, wantedSearch.rowsSearched);
        wantedSearch.rowsSearched = getNumRows();
    }

    if (row < 0)
        return;

    wantingRow = false;
    const juce::ScopedValueSetter<bool> quiet (suppressSelectionMessages, true);
    // selectRow's defaults scroll the row into view, as selectPresetQuietly promises.
    table.selectRow (row);
}

void Browser::refreshStatus()
{
    juce::String status;

    // During a visible listing this shows, for example, "Reading presets... 120 so far". A quiet
    // listing leaves the text empty, so the label hides.
    if (isShowingPartialListing())
        status = "Reading presets... " + juce::String (catalogue.getNumListed()) + " so far";
    else if (! catalogue.isListing())
        status = catalogue.getLastReport().describeLimits (listingLimits, "presets");

    statusLabel.setText (status, juce::dontSendNotification);
    statusLabel.setVisible (status.isNotEmpty());
}

int Browser::getNumRows()
{
    return catalogue.getNumRows();
}

juce::String Browser::getPresetPath (int row) const
{
    return catalogue.getPresetPath (row);
}

juce::String Browser::getRowWaveFile (int slot, int row) const
{
    return catalogue.getRowWaveFile (slot, row);
}

juce::String Browser::getCellText (int columnId, int row) const
{
    return catalogue.getCellText (columnId, row);
}

juce::String Browser::getColumnPropertyName (int columnId)
{
    return PresetCatalogue::getColumnPropertyName (columnId);
}

int Browser::rowOfPreset (const juce::String& presetPath) const
{
    return presetPath.isEmpty() ? -1 : catalogue.findRow (presetPath);
}

//==============================================================================
void Browser::selectedRowsChanged (int)
{
    if (suppressSelectionMessages)
        return;

    // The person's pick wins over a row that was to be selected on its arrival.
    wantingRow = false;

    // Debounce: with 700 ms, a pick at 0 is reported at once, picks at 100 and 300 only set
    // selectionPending, and one report follows when the timer ticks at 700.
    if (timers->isRunning (selectionTimer))
    {
        selectionPending = true;
        return;
    }

    sendChangeMessage();
    selectionPending = false;
    timers->start (selectionTimer, selectionDebounceMs);
}

void Browser::timerCallback (int timerId)
{
    if (timerId == selectionTimer)
    {
        if (std::exchange (selectionPending, false))
            sendChangeMessage();

        // The timer stops at its first tick, so the next pick after that is reported at once.
        timers->stop (selectionTimer);
        return;
    }

    // Timer ids 1 and 2 each belong to one rewrite thread; any other id is ignored.
    auto* thread = timerId == ratingTimer ? &ratingThread : timerId == authorTimer ? &authorThread : nullptr;

    // A thread still writing keeps its timer polling.
    if (thread == nullptr || thread->isThreadRunning())
        return;

    timers->stop (timerId);
    refreshPresetList();

    if (const auto failed = thread->getFailedFiles(); ! failed.isEmpty())
        interaction->showMessage (juce::MessageBoxIconType::WarningIcon,
                                  thread == &ratingThread ? "Problem resetting Ratings" : "Problem setting Author",
                                  "These Presets could not be written and keep their old values:\n" + failed.joinIntoString ("\n"));
}

void Browser::startRewrite (VeskBrowserThread& thread, const juce::StringArray& presetPaths, const juce::String& author)
{
    // The thread's mode, cast to int, is used as its timer id, which timerCallback maps back to
    // ratingTimer or authorTimer. If the thread does not start, no polling begins.
    if (thread.start (presetPaths, author))
        timers->start ((int) thread.getMode(), rewritePollMs);
}

//==============================================================================
void Browser::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &table)
        sendActionMessage ("UpdateBrowserLayout");
}

void Browser::cellClicked (int row, int, const juce::MouseEvent& event)
{
    // Plain clicks are left to the table's own selection handling.
    if (event.mods.isPopupMenu())
        showRightClickMenu (row);
}

void Browser::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    catalogue.sortBy (newSortColumnId, isForwards);
    table.updateContent();
    table.repaint();
}

int Browser::getColumnAutoSizeWidth (int columnId)
{
    // Rating has a fixed auto-size width of 70.
    if (columnId == vesk::library::ratingColumn)
        return 70;

    if (catalogue.getNumRows() == 0)
        return minimumColumnWidth;

    // Every row is measured, so the time grows with the row count. A widest text of 100 pixels
    // gives 108; the floor is 32 + 8 = 40.
    auto widest = 32;

    for (int row = 0; row < catalogue.getNumRows(); ++row)
        widest = juce::jmax (widest, cellFont.getStringWidth (kestra::ShownText::oneLine (getCellText (columnId, row))));

    return widest + 8;
}

void Browser::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchBox)
        return;

    // The label takes the search text before the refresh decides whether to show it; oneLine keeps
    // pasted multi-line text on one line.
    noPresetsLabel.setText (kestra::ShownText::oneLine ("No presets found for: " + searchBox.getText()), juce::dontSendNotification);
    refreshPresetList();
}

void Browser::fillChoices (ComboboxCustomComponent& cell) const
{
    cell.clearItems();

    if (cell.columnId == vesk::library::categoryColumn)
    {
        cell.addItemsInGroups (categoryNames);
        return;
    }

    // The first rating entry is set apart from the rest by a separator.
    const auto entries = vesk::library::ratingMenuEntries();
    cell.addItem (entries[0]);
    cell.addSeparator();

    for (int i = 1; i < entries.size(); ++i)
        cell.addItem (entries[i]);
}

//==============================================================================
void Browser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // For a size of 800×500, the table is 796×463 inside a 800×471 frame, the search box sits at
    // (620, 472), and the status gets 604 pixels, ending 16 before the search box.
    table.setBounds (2, 2, w - 4, h - 37);
    tableFrame.setBounds (0, 0, w, h - 29);
    searchBox.setBounds (w - 180, h - 28, 135, 21);
    searchFrame.setBounds (searchBox.getBounds().translated (0, 1).withHeight (searchBox.getHeight() + 1));
    noPresetsLabel.setBounds (w / 2 - 300, h / 2 - 25, 600, 30);
    statusLabel.setBounds (8, h - 28, juce::jmax (0, w - 196), 21);
}

void Browser::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    LibraryTableCells::paintRowBackground (g, getLookAndFeel(), row, width, height, rowIsSelected);
}

void Browser::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected)
{
    LibraryTableCells::paintCellText (g, getLookAndFeel(), getCellText (columnId, row), cellFont, width, height, rowIsSelected);

    // Separators are drawn only after columns numbered up to modeColumn.
    if (columnId <= vesk::library::modeColumn)
        LibraryTableCells::paintColumnSeparator (g, width, height);
}

juce::Component* Browser::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    // The table hands back only a component it got for this column; one of another kind is ours to delete.
    auto reuse = [existing] (auto* typed, auto make)
    {
        if (typed != nullptr)
            return typed;

        // A component of the wrong kind is deleted before its replacement is made, so it is not
        // leaked.
        delete existing;
        return make();
    };

    switch (columnId)
    {
        case vesk::library::nameColumn:
        case vesk::library::tagsColumn:
        case vesk::library::authorColumn:
        {
            auto* cell = reuse (dynamic_cast<EditableTextCustomComponent*> (existing),
                                [this] { return new EditableTextCustomComponent (*this); });
            cell->row = row;
            cell->columnId = columnId;
            cell->showText (getCellText (columnId, row));
            return cell;
        }

        case vesk::library::categoryColumn:
        case vesk::library::ratingColumn:
        {
            auto* cell = reuse (dynamic_cast<ComboboxCustomComponent*> (existing),
                                [this] { return new ComboboxCustomComponent (*this); });
            cell->row = row;
            cell->columnId = columnId;
            cell->showText (getCellText (columnId, row));

            // Its choices are made when it opens: every visible row's box holding all of a bank's
            // categories would make each refresh build rows x categories items.
            cell->clearItems();
            return cell;
        }

        case vesk::library::irColumn:
        {
            auto* cell = reuse (dynamic_cast<IRCustomComponent*> (existing), [this] { return new IRCustomComponent (*this); });
            cell->row = row;
            cell->columnId = columnId;
            // The count comes from the row's "ir" attribute, while dragFiles holds only the slots
            // whose wave file is not empty.
            cell->countText = catalogue.getRowAttribute (row, "ir");
            cell->dragFiles.clear();

            for (const auto slot : { 0, 1 })
                if (const auto file = getRowWaveFile (slot, row); file.isNotEmpty())
                    cell->dragFiles.add (file);

            cell->repaint();
            return cell;
        }

        default:
            // Columns drawn by paintCell need no component; any component handed back is deleted.
            delete existing;
            return nullptr;
    }
}
