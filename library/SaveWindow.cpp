/*
 * Runs the SAVE PRESET panel: it builds and lays out its editors, choice boxes and toggles from
 * two tables, fills the bank and category boxes, and turns SAVE into a preset file. savePreset
 * checks the inputs and chooses whether an existing file may be replaced, asking first when
 * needed. finishSave then builds the document, hands it to savePresetFile, and only after success
 * updates the processor's current preset state and sets saved. Each bank and category box is
 * paired with the exact names it was filled with through NameBox, so a choice is read back by
 * index, not from the shown text.
 */
#include "library/SaveWindow.h"

#include "library/BankCategories.h"
#include "library/BankFolders.h"
#include "library/LibraryFiles.h"
#include "library/NameCheck.h"
#include "library/PresetSaving.h"
#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/GroupedMenu.h"

using vesk::library::ExistingFile;

namespace
{
const juce::String problemTitle ("Problem saving Preset");
const juce::Colour labelColour (0xffb6babf);
const juce::Colour placeholderColour (0xff9b8251);

// One row of the editor table: a pointer to the SaveWindow member editor, its label text, its
// placeholder and its place. A single table drives creation, labels and layout, so these cannot
// drift apart.
struct Field
{
    kestra::TextField SaveWindow::*editor;
    const char* label;
    const char* placeholder;
    int x, y, width;
};

constexpr int fieldHeight = 24;

// The order matters: resized() walks frames and fieldLabels in this order and then in boxFields
// order. frames holds exactly five plus two entries, so any new row needs a larger frames array.
const Field fields[] {
    { &SaveWindow::nameEditor, "Name:", "Init", 84, 40, 160 },
    { &SaveWindow::tagsEditor, "Tags:", "tag, tag, tag, ...", 84, 75, 160 },
    { &SaveWindow::authorEditor, "Author:", "author", 84, 110, 160 },
    { &SaveWindow::ir1PathEditor, "IR1 Path:", "...", 324, 40, 400 },
    { &SaveWindow::ir2PathEditor, "IR2 Path:", "...", 324, 75, 400 },
};

struct BoxField
{
    kestra::KestraBox SaveWindow::*box;
    const char* label;
    int x, y;
};

// Same role as fields, for the two choice boxes. Their frames and labels follow those of the
// editors.
const BoxField boxFields[] {
    { &SaveWindow::categoryBox, "Category:", 83, 145 },
    { &SaveWindow::bankBox, "Bank:", 83, 180 },
};

constexpr int boxWidth = 160, boxHeight = 22;

void styleFieldFrame (kestra::RoundedBox& frame)
{
    frame.cornerSize = 3;
    frame.fillColour = juce::Colour (0xff18191a);
    frame.outlineColour = juce::Colours::black;
    frame.outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
}
} // namespace

SaveWindow::SaveWindow (VeskConvolver2AudioProcessor* p)
    : processor (p)
{
    addAndMakeVisible (background);
    background.cornerSize = 9;
    background.fillColour = juce::Colour (0xff202c39);
    background.outlineColour = juce::Colours::black;
    background.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);

    for (auto& frame : frames)
    {
        styleFieldFrame (frame);
        addAndMakeVisible (frame);
    }

    for (const auto& field : fields)
    {
        // Resolves the member pointer against this window, picking the real editor member.
        auto& editor = this->*field.editor;
        addAndMakeVisible (editor);
        editor.setFont (juce::Font (14.0f));
        editor.setTextToShowWhenEmpty (field.placeholder, placeholderColour);
    }

    for (const auto& field : boxFields)
    {
        auto& box = this->*field.box;
        addAndMakeVisible (box);
        box.setupForParameter (nullptr, field.x, field.y, boxWidth, boxHeight);
        box.lockEnabled = false;
        box.setArrowVisible (true, -1);
    }

    // Each bank choice refreshes the copy toggle and the category list.
    bankBox.onChange = [this] { bankChanged(); };

    for (auto* button : std::initializer_list<juce::Component*> { &copySamplesToggle, &returnToBrowserToggle, &dontAskToggle,
                                                                  &saveButton, &cancelButton })
        addAndMakeVisible (button);

    // The toggle starts off and is enabled only by updateCopySamplesState.
    copySamplesToggle.setTooltip ("If the samples are outside the Bank folder, they will be copied over.");
    copySamplesToggle.setToggleState (false, juce::dontSendNotification);
    returnToBrowserToggle.setToggleState (true, juce::dontSendNotification);
    dontAskToggle.setToggleState (false, juce::dontSendNotification);
    saveButton.onClick = [this] { savePreset(); };
    cancelButton.onClick = [this] { cancel(); };

    createLabels();
    setAlwaysOnTop (true);
}

SaveWindow::~SaveWindow()
{
    // interaction and settings are declared after bankBox, so they are destroyed before it.
    // Clearing the callback keeps a late change from reaching them.
    bankBox.onChange = nullptr;
}

void SaveWindow::createLabels()
{
    // Clearing first makes a repeated call replace the labels instead of adding a second set.
    titleLabels.clear();
    fieldLabels.clear();

    auto* title = titleLabels.add (new juce::Label ({}, "SAVE PRESET"));
    title->setFont (juce::Font (16.0f, juce::Font::bold));
    title->setJustificationType (juce::Justification::centred);
    title->setColour (juce::Label::textColourId, labelColour);
    addAndMakeVisible (title);

    const auto addFieldLabel = [this] (const juce::String& text)
    {
        auto* label = fieldLabels.add (new juce::Label ({}, text));
        label->setFont (juce::Font (14.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, labelColour);
        addAndMakeVisible (label);
    };

    // Labels are added in table order, editors first and then boxes, which is the order resized()
    // consumes them in.
    for (const auto& field : fields)
        addFieldLabel (field.label);

    for (const auto& field : boxFields)
        addFieldLabel (field.label);
}

void SaveWindow::resized()
{
    const auto w = getWidth();
    // The panel background leaves the bottom 29 pixels of the window uncovered.
    background.setBounds (0, 0, w, getHeight() - 29);

    // These two iterators advance in step with the tables below. Both arrays must hold one entry
    // per table row.
    auto frame = frames.begin();
    auto label = fieldLabels.begin();

    for (const auto& field : fields)
    {
        auto& editor = this->*field.editor;
        // Worked example for the Name row: the editor sits at (84, 40) with size 160 x 24, its
        // frame at (83, 41) with width 160 (other editors' frames are 2 wider), and its label at
        // (19, 44).
        editor.setBounds (field.x, field.y, field.width, fieldHeight);
        (frame++)->setBounds (field.x - 1, field.y + 1, field.width + (&editor == &nameEditor ? 0 : 2), fieldHeight);
        (*label++)->setBounds (field.x - 65, field.y + 4, field.width + 8, 18);
    }

    for (const auto& field : boxFields)
    {
        (this->*field.box).setBounds (field.x, field.y, boxWidth, boxHeight);
        (frame++)->setBounds (field.x, field.y, boxWidth, fieldHeight);
        (*label++)->setBounds (field.x - 65, field.y + 2, boxWidth + 8, 18);
    }

    saveButton.setBounds (w - 125, 145, 90, 30);
    cancelButton.setBounds (w - 125, 185, 90, 30);
    copySamplesToggle.setBounds (418, 130, 200, 20);
    returnToBrowserToggle.setBounds (418, 160, 200, 20);
    dontAskToggle.setBounds (418, 190, 200, 20);

    // Depends on createLabels() having run, so that titleLabels has a first entry.
    titleLabels.getFirst()->setBounds (0, 8, w, 14);
}

//==============================================================================
void SaveWindow::NameBox::fill (const juce::StringArray& newNames, const juce::String& selected)
{
    // Items are cleared without a notification, so refilling does not fire bankChanged.
    box.clearItems (juce::dontSendNotification);
    // The names are copied before the items are added. Item id i then means names[i - 1], which is
    // what chosen() relies on.
    names = newNames;

    // In groups when there are many: a bank may hold 130,000 categories, and an open list makes
    // a component for every item of its window.
    kestra::addItemsInGroups (*box.getRootMenu(), names, 1);
    select (selected);
}

// indexOf gives -1 for a name not listed, which becomes id 0 and so selects nothing. For example,
// "B" in {"A", "B"} gets id 2.
void SaveWindow::NameBox::select (const juce::String& name)
{
    // By the name itself: the box shows a long one cut, and two may look alike when cut.
    box.setSelectedId (names.indexOf (name) + 1, juce::dontSendNotification);
}

juce::String SaveWindow::NameBox::chosen() const
{
    const auto id = box.getSelectedId();
    // For example, id 2 maps back to names[1]. Id 0 (nothing selected) gives an empty string.
    return id > 0 ? names[id - 1] : juce::String();
}

juce::String SaveWindow::getChosenBank() const
{
    return bankChoice.chosen();
}

juce::String SaveWindow::getChosenCategory() const
{
    return categoryChoice.chosen();
}

void SaveWindow::refreshBoxes()
{
    // The current choice is read before fill() clears the box, so a name that is still listed
    // comes back selected.
    bankChoice.fill (bankNames, getChosenBank());
    categoryChoice.fill (categoryNames, getChosenCategory());
}

void SaveWindow::selectBank (const juce::String& name)
{
    // bankName is stored even when the box does not list the name and therefore selects nothing.
    bankName = name;
    bankChoice.select (name);
}

void SaveWindow::selectCategory (const juce::String& name)
{
    categoryName = name;
    categoryChoice.select (name);
}

void SaveWindow::setPresetFile (const juce::String& path)
{
    // A text longer than any path names no preset: the name stays as it was.
    if (path != "Init" && TextLimits::isPath (path))
    {
        const auto file = PresetDocument::fileAt (path);
        // The folder is stored as a full path, and the name loses its extension: "/x/Hall.mvp"
        // gives folder "/x" and name "Hall".
        presetFolder = file.getParentDirectory().getFullPathName();
        presetName = file.getFileNameWithoutExtension();
    }

    // Runs for every path, so "Init" or an over-long text still resets the field to the last
    // preset name.
    nameEditor.setText (presetName, false);
}

juce::File SaveWindow::getTargetFile (const juce::String& name, const juce::String& bank)
{
    // An empty bank or a name that fails the preset name check gives the empty File, which
    // savePreset treats as a bank that does not exist.
    if (bank.isEmpty() || vesk::library::checkNameForPath (name, "Preset", ".mvp").failed())
        return {};

    // The bank is looked up by name under the samples folder from settings, and it must exist as a
    // directory.
    const auto bankFolder = vesk::library::findBankFolder (kestra::getSamplesFolder (settings), bank);

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return {};

    // Name "Hall" in a found bank gives that bank folder / "Hall.mvp".
    return vesk::library::childOf (bankFolder, name + ".mvp");
}

void SaveWindow::updateCopySamplesState()
{
    const auto bankFolder = vesk::library::findBankFolder (kestra::getSamplesFolder (settings), getChosenBank());
    auto anyOutside = false;

    // Texts that are not paths are skipped. A single IR outside the chosen bank is enough to
    // enable the toggle.
    for (auto* editor : { &ir1PathEditor, &ir2PathEditor })
        if (const auto path = editor->getText(); TextLimits::isPath (path))
            anyOutside = anyOutside || vesk::library::irFileOutsideBank (path, bankFolder) != juce::File();

    // Only the enabled state changes. finishSave copies samples only when the toggle is both
    // enabled and on.
    copySamplesToggle.setEnabled (anyOutside);
}

void SaveWindow::bankChanged()
{
    updateCopySamplesState();
    // Cleared first, so a bank without a readable settings file leaves categoryNames empty, while
    // the box, which is not refilled, still shows the old items.
    categoryNames.clear();

    const auto bankFolder = vesk::library::findBankFolder (kestra::getSamplesFolder (settings), getChosenBank());
    const auto settingsFile = vesk::library::childOf (bankFolder, "settings.mvs");

    if (bankFolder == juce::File() || ! settingsFile.existsAsFile())
        return;

    juce::String why;
    // Whatever names were read are still offered; a non-empty why is reported on top of them.
    categoryNames = vesk::library::BankCategories::readNames (settingsFile, &why);
    categoryChoice.fill (categoryNames, {});

    if (why.isNotEmpty())
        interaction->report (vesk::library::BankCategories::unreadableFile ("Problem reading Categories", settingsFile,
                                                                            why + ". The Bank's Categories can't be offered"));
}

//==============================================================================
void SaveWindow::refuse (const juce::String& message)
{
    // Uses the same title as the problems savePresetFile returns, so every save problem looks
    // alike.
    interaction->showMessage (juce::MessageBoxIconType::WarningIcon, problemTitle, message);
}

void SaveWindow::savePreset()
{
    // Reset first, so a refused save, or one still waiting for the overwrite answer, reads as not
    // saved.
    saved = false;

    const auto name = nameEditor.getText();
    const auto bank = getChosenBank();

    if (name.isEmpty())
        return refuse ("Please insert a name for the Preset");

    // Checked before the bank, so a bad name gets its own message rather than "does not exist".
    if (const auto check = vesk::library::checkNameForPath (name, "Preset", ".mvp"); check.failed())
        return refuse (check.getErrorMessage());

    if (bank.isEmpty())
        return refuse ("Please choose a Bank for the Preset.");

    // The texts a preset keeps are one-line texts of the system's length: a longer one (a state
    // may bring megabytes of tags) is not cut here behind the person's back.
    for (const auto& [what, editor] : { std::pair<const char*, const kestra::TextField*> { "Tags", &tagsEditor },
                                        std::pair<const char*, const kestra::TextField*> { "Author", &authorEditor } })
        if (editor->getText().length() > TextLimits::maximumTextChars)
            return refuse ("The " + juce::String (what) + " may have at most " + juce::String (TextLimits::maximumTextChars)
                           + " characters; please shorten them. Nothing was saved.");

    // The category is limited by the same length as the other preset texts, since it is written
    // into the same attributes.
    if (getChosenCategory().length() > TextLimits::maximumTextChars)
        return refuse ("The Category may have at most " + juce::String (TextLimits::maximumTextChars)
                       + " characters; please choose another one. Nothing was saved.");

    const auto target = getTargetFile (name, bank);

    // By this point the name has passed its check, so an empty target can only mean the bank's
    // folder was not found.
    if (target == juce::File())
        return refuse ("The Bank \"" + bank + "\" does not exist.");

    // keep is used even here: if a file appears at the target before the write, savePresetFile
    // refuses to replace it.
    if (! vesk::library::somethingExistsAt (target))
        return finishSave (target, ExistingFile::keep);

    if (dontAskToggle.getToggleState())
        return finishSave (target, ExistingFile::replace);

    // The answer arrives later. The SafePointer drops it if the window is gone by then, and target
    // is captured by value so the answer uses the file that was checked.
    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Overwrite", "Are you sure you want to overwrite " + name + "?",
                              [panel = juce::Component::SafePointer<SaveWindow> (this), target] (bool ok)
                              {
                                  if (panel != nullptr && ok)
                                      panel->finishSave (target, ExistingFile::replace);
                              });
}

void SaveWindow::finishSave (const juce::File& target, ExistingFile existing)
{
    // The fields are read at the moment of the write, after any overwrite question, so edits made
    // while it was open are saved.
    const auto tags = tagsEditor.getText();
    const auto author = authorEditor.getText();
    const auto bank = getChosenBank();
    const auto category = getChosenCategory();

    // The processor builds the document for this target. The ATTRIBUTES element is created when
    // the document lacks one.
    auto document = processor->getPresetXMLFor (target);
    auto* attributes = document->getChildByName ("ATTRIBUTES");

    if (attributes == nullptr)
        attributes = document->createNewChildElement ("ATTRIBUTES");

    attributes->setAttribute ("Category", category);
    attributes->setAttribute ("Tags", tags);
    attributes->setAttribute ("Author", author);

    vesk::library::PresetSave save;
    // getTargetFile placed the target directly inside the bank folder, so its parent is the bank.
    save.bankFolder = target.getParentDirectory();
    save.target = target;
    save.existing = existing;
    // Full IR paths from the processor, from which savePresetFile decides which files lie outside
    // the bank.
    save.irPaths = { processor->getIrPath (0), processor->getIrPath (1) };
    save.copySamples = copySamplesToggle.isEnabled() && copySamplesToggle.getToggleState();
    // GENERATOR and SPACE SIM render into Renders; renders of earlier versions may lie in Temp.
    save.renderedIrFolders = { kestra::getRendersFolder (settings), kestra::getUserTempFolder (settings) };

    // On failure the problem is reported and the processor keeps its previous preset state, so
    // saved stays false.
    if (const auto outcome = vesk::library::savePresetFile (*document, save); outcome.isProblem())
    {
        interaction->report (outcome);
        return;
    }

    // These are set only after a successful write.
    processor->currentPresetPath = target.getFullPathName();
    processor->currentPresetFile = target;
    processor->presetTags = tags;
    processor->presetAuthor = author;
    processor->bankName = bank;
    processor->categoryName = category;
    saved = true;

    // With the toggle off, the panel stays open and sends no change message, even though saved is
    // true.
    if (returnToBrowserToggle.getToggleState())
    {
        setVisible (false);
        sendChangeMessage();
    }
}

// Hides the panel and tells the listener, with saved false so the browser knows nothing was
// written.
void SaveWindow::cancel()
{
    saved = false;
    setVisible (false);
    sendChangeMessage();
}
