#include "BrowserPageTestSupport.h"
#include "OptionsPageTestSupport.h"

#include "library/Settings.h"
#include "processor/TextLimits.h"
#include "toolkit/ShownText.h"
#include "toolkit/ToolkitTestHelpers.h"

// Texts of any length and any bytes from outside, held by the processor (an old state, a preset,
// a settings file): the save panel, the SETTINGS page, the import panel and the preset table
// open and draw with them, show them bounded with what can't be drawn marked, and keep them
// whole, so that opening a panel, or saving something else, changes nothing stored.

using namespace vesk::test;

namespace
{
juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** The bytes as a name read from the file system holds them. */
juce::String fromBytes (const char* bytes)
{
    return juce::String::fromUTF8 (bytes);
}

/** What a field shows, as drawn. */
juce::String shownIn (juce::TextEditor& field)
{
    return field.juce::TextEditor::getText();
}

const auto mark = juce::String::charToString (kestra::ShownText::replacementMark);

struct LongTextsPage : BrowserPageFixture
{
    LongTextsPage() { makePage(); }

    /** The processor's texts that the save panel shows. */
    juce::StringArray stored() const
    {
        return { processor->presetTags, processor->presetAuthor, processor->categoryName, processor->currentPresetPath,
                 processor->getIrPath (0), processor->getIrPath (1) };
    }
};
} // namespace

TEST_F (LongTextsPage, theSavePanelOpensWithTextsOfAnyLengthAndChangesNothingStored)
{
    const auto megabytes = [] (double mb) { return repeated ("W", juce::roundToInt (mb * 1000000)); };

    struct Case
    {
        const char* what;
        std::function<void (VeskConvolver2AudioProcessor&)> set;
    };

    const Case cases[] {
        { "a preset's 1,040,000 W of tags", [&] (auto& p) { p.presetTags = repeated ("W", 1040000); } },
        { "2 MB of tags", [&] (auto& p) { p.presetTags = megabytes (2); } },
        { "3 MB of tags", [&] (auto& p) { p.presetTags = megabytes (3); } },
        { "4 MB of tags", [&] (auto& p) { p.presetTags = megabytes (4); } },
        { "9 MB of tags", [&] (auto& p) { p.presetTags = megabytes (9); } },
        { "4 MB of author", [&] (auto& p) { p.presetAuthor = megabytes (4); } },
        { "a preset path of 4 MB", [&] (auto& p) { p.currentPresetPath = "/presets/" + megabytes (4) + ".mvp"; } },
        { "IR paths of 2 MB", [&] (auto& p) { p.setIrPath (0, "/irs/" + megabytes (2)); p.setIrPath (1, "/irs/" + megabytes (2)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set (*processor);
        const auto before = stored();

        page->openSaveWindow();
        snapshot (*page);

        auto& panel = page->saveWindow;

        for (auto* field : { &panel.tagsEditor, &panel.authorEditor, &panel.nameEditor, &panel.ir1PathEditor, &panel.ir2PathEditor })
            EXPECT_LE (shownIn (*field).length(), TextLimits::maximumTextChars);

        EXPECT_EQ (panel.tagsEditor.getText(), processor->presetTags);
        EXPECT_EQ (panel.authorEditor.getText(), processor->presetAuthor);
        EXPECT_EQ (panel.ir1PathEditor.getText(), processor->getIrPath (0));

        page->openSaveWindow(); // closes it
        EXPECT_EQ (stored(), before) << "opening the panel changed what the processor holds";

        processor->presetTags = processor->presetAuthor = {};
        processor->currentPresetPath = "Init";
        processor->setIrPath (0, {});
        processor->setIrPath (1, {});
    }
}

// A save never cuts a text behind the person's back: a text the panel shows cut (longer than a
// preset keeps) is refused whole, and one shown with marks is saved byte for byte.
TEST_F (LongTextsPage, theSavePanelNeverSavesAShownFormInPlaceOfTheText)
{
    const auto tags = repeated ("t", TextLimits::maximumTextChars) + " and more";
    const auto author = fromBytes ("Jo\xebl \x80 Kerr");
    const auto category = repeated ("c", TextLimits::maximumTextChars);
    processor->presetTags = tags;
    processor->presetAuthor = author;

    page->openSaveWindow();
    auto& panel = page->saveWindow;
    panel.categoryNames = { "Plates", category };
    panel.refreshBoxes();
    panel.selectCategory (category);
    snapshot (panel);

    EXPECT_EQ (shownIn (panel.authorEditor), "Jo" + mark + "l " + mark + " Kerr");
    EXPECT_EQ (shownIn (panel.tagsEditor), kestra::ShownText::oneLine (tags));
    EXPECT_EQ (panel.categoryBox.getText(), kestra::ShownText::oneLine (category));

    panel.nameEditor.setText ("Kept", false);
    panel.savePreset();

    const auto preset = bank.getChildFile ("Kept.mvp");
    EXPECT_FALSE (preset.exists());
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_TRUE (interaction->messages[0].text.contains ("Tags")) << interaction->messages[0].text;
    EXPECT_EQ (processor->presetTags, tags);

    const auto keptTags = repeated ("t", TextLimits::maximumTextChars);
    panel.tagsEditor.setText (keptTags, false);
    panel.savePreset();

    ASSERT_TRUE (preset.existsAsFile());
    EXPECT_EQ (presetAttribute (preset, "Tags"), keptTags);
    EXPECT_EQ (presetAttribute (preset, "Author").toByteString(), author.toByteString());
    EXPECT_EQ (presetAttribute (preset, "Category"), category);
    EXPECT_EQ (processor->presetAuthor.toByteString(), author.toByteString());
    EXPECT_EQ (processor->categoryName, category);
}

TEST_F (LongTextsPage, thePresetTableShowsLongCellsBoundedAndAnUneditedCellWritesNothing)
{
    const auto tags = repeated ("W", 1000000);
    const auto preset = writePreset (bank, "Wide", presetWith ({ { "Tags", tags }, { "Author", fromBytes ("A\tB\xff") } }));
    page->browser.refreshPresetList();
    waitForListing (page->browser);
    const auto before = preset.loadFileAsString();

    snapshot (page->browser);

    const auto row = rowOf ("Wide");
    ASSERT_GE (row, 0);
    auto* tagsCell = dynamic_cast<juce::Label*> (page->browser.table.getCellComponent (vesk::library::tagsColumn, row));
    auto* authorCell = dynamic_cast<juce::Label*> (page->browser.table.getCellComponent (vesk::library::authorColumn, row));
    ASSERT_NE (tagsCell, nullptr);
    ASSERT_NE (authorCell, nullptr);
    EXPECT_EQ (tagsCell->getText(), kestra::ShownText::oneLine (tags));
    EXPECT_EQ (authorCell->getText(), "A" + mark + "B" + mark);
    EXPECT_EQ (page->browser.getColumnAutoSizeWidth (vesk::library::tagsColumn),
               page->browser.cellFont.getStringWidth (kestra::ShownText::oneLine (tags)) + 8);

    // Editing and leaving the text as it was shown writes nothing; typing stops at the bound.
    tagsCell->showEditor();
    auto* editor = tagsCell->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->moveCaretToEnd();
    editor->insertTextAtCaret ("more");
    EXPECT_EQ (editor->getText().length(), TextLimits::maximumTextChars);
    tagsCell->hideEditor (false);
    pumpPending();
    EXPECT_EQ (preset.loadFileAsString(), before);
}

// The field a table cell edits in looks as the label's own editor would: the page's colours
// for a text being edited, not the dark text of the plug-in's other fields.
TEST_F (LongTextsPage, aTableCellsEditorIsDressedAsTheCell)
{
    writePreset (bank, "Hall", presetWith ({ { "Author", "me" } }));
    page->browser.refreshPresetList();
    waitForListing (page->browser);

    auto* cell = dynamic_cast<juce::Label*> (page->browser.table.getCellComponent (vesk::library::authorColumn, 0));
    ASSERT_NE (cell, nullptr);
    cell->showEditor();
    auto* editor = cell->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), cell->findColour (juce::Label::textWhenEditingColourId));
    EXPECT_EQ (editor->getFont(), cell->getLookAndFeel().getLabelFont (*cell));
    cell->hideEditor (true);
}

TEST_F (LongTextsPage, theImportPanelShowsASourceWithAnyBytesAndImportsFromItWhole)
{
    const auto source = makeFolder (work.get(), fromBytes ("Caf\xe9 IRs"));
    writeFile (source, "room.wav", "RIFF");

    auto& panel = page->importWindow;
    panel.sourceEditor.setText (source.getFullPathName(), true);
    panel.nameEditor.setText ("Imported", true);
    snapshot (panel);

    EXPECT_TRUE (shownIn (panel.sourceEditor).endsWith ("Caf" + mark + " IRs"));
    EXPECT_EQ (panel.sourceEditor.getText().toByteString(), source.getFullPathName().toByteString());

    panel.sourceEditor.setText ("/" + repeated ("s", 1000000), true);
    snapshot (panel);
    EXPECT_EQ (panel.sourceEditor.getText().length(), 1000001);
}

//==============================================================================
namespace
{
struct LongPathsSettingsPage : ::testing::Test, ProcessorFixture
{
    std::shared_ptr<FakeInteraction> interaction = std::make_shared<FakeInteraction>();
    std::unique_ptr<Settings> page;

    void makePage()
    {
        page = std::make_unique<Settings> (*processor);
        page->interaction = interaction;
        page->setBounds (0, 0, 1079, 254);
    }

    juce::TextEditor& row (int customRow) { return page->pathRows[(size_t) customRow + 1].entry; }
};
} // namespace

TEST_F (LongPathsSettingsPage, theSettingsPageOpensWithAMillionCharacterPathAndKeepsEveryPathWhole)
{
    const auto million = "/" + repeated ("W", 1000000);
    const auto latin1 = makeFolder (folder.get(), fromBytes ("Caf\xe9"));
    const auto overlong = makeFolder (folder.get(), fromBytes ("\xc0\x80 Hall"));
    const auto longest = "/" + repeated ("q", (int) TextLimits::maximumPathBytes);
    const juce::String paths[] { million, latin1.getFullPathName(), overlong.getFullPathName(), longest, {} };

    for (size_t i = 0; i < std::size (paths); ++i)
        processor->customSearchPaths[i] = paths[i];

    makePage();
    page->resized();
    snapshot (*page);

    for (int i = 0; i < 5; ++i)
        EXPECT_LE (shownIn (row (i)).length(), TextLimits::maximumTextChars) << i;

    EXPECT_TRUE (shownIn (row (1)).endsWith ("/Caf" + mark));
    EXPECT_TRUE (shownIn (row (2)).endsWith ("/" + mark + mark + " Hall"));

    // Leaving an unedited entry commits nothing; an option applies every path whole.
    for (int i = 0; i < 5; ++i)
        row (i).onFocusLost();

    EXPECT_TRUE (interaction->messages.empty());
    page->toggles[Settings::softClipOption].triggerClick();
    pumpPending();

    for (size_t i = 0; i < std::size (paths); ++i)
        EXPECT_EQ (processor->customSearchPaths[i].toByteString(), paths[i].toByteString()) << i;
}
