/*
 * Tests library::applyCellEdit, which writes one catalogue cell's text back to that row's preset
 * file. Rating, category, tags and author columns each set one attribute of the preset's
 * "attributes" element and leave the rest of the document as it was. The name column renames the
 * file within its folder. Refused or failed edits return a problem outcome and leave the file's
 * bytes untouched. The fixture's edit helper finds the row by name each time, so every call acts
 * on the current listing.
 */
#include "CatalogueTestSupport.h"
#include "library/LibraryFiles.h"
#include "library/PresetCatalogue.h"
#include "library/PresetEdits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vesk;
using library::PresetCatalogue;

namespace
{
/** A preset as another program might write it: comments, an unusual root, extra elements and
    attributes the library never touches. */
const char* richPresetText = R"(<?xml version="1.0" encoding="UTF-8"?>
<VeskConvolver_SETTINGS Kind="old">
  <STATE Wet="0.5" WaveFile="Samples\Hall.wav" Note="a &amp; b &lt;c&gt;"/>
  <attributes Category="Hall" Rating="2" Custom="keep me"/>
  <EXTRA><CHILD value="1"/>text</EXTRA>
</VeskConvolver_SETTINGS>
)";

struct EditFixture : test::BankCatalogueFixture
{
    // Looks up the row by name on each call, so renames and new presets are found.
    library::Outcome edit (const juce::String& name, int columnId, const juce::String& text)
    {
        return library::applyCellEdit (catalogue, columnId, rowOf (name), text);
    }
};

/** The document with one attribute of the attributes element taken out, as text. */
juce::String withoutAttribute (const juce::File& file, const juce::String& attribute)
{
    // Comparing the document without this attribute before and after an edit shows that nothing
    // else changed. Serialising both through toString means only the content is compared, not the
    // file's own formatting.
    auto root = juce::parseXML (file.loadFileAsString());
    root->getChildByName ("attributes")->removeAttribute (attribute);
    return root->toString();
}
} // namespace

TEST_F (EditFixture, cellEditsWriteTheirAttributeAndKeepAllOtherContent)
{
    const auto preset = test::writeFile (bank, "Rich.mvp", richPresetText);

    struct Case { int column; juce::String text, attribute, stored; };
    // The rating text "* * *" is stored as "3", and "Reset" as "0". Tags are stored exactly as
    // typed, spaces and XML-special characters included, and an empty author is stored as an empty
    // attribute rather than being dropped.
    const Case cases[] {
        { library::ratingColumn, "* * *", "Rating", "3" },
        { library::ratingColumn, "Reset", "Rating", "0" },
        { library::categoryColumn, "Small Room", "Category", "Small Room" },
        { library::tagsColumn, " wide,  <dark> & \"new\" ", "Tags", " wide,  <dark> & \"new\" " },
        { library::authorColumn, "", "Author", "" },
        { library::authorColumn, juce::String::fromUTF8 ("\xc3\x85sa"), "Author", juce::String::fromUTF8 ("\xc3\x85sa") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Taken again for each case, because the previous case changed another attribute.
        const auto before = withoutAttribute (preset, c.attribute);
        ASSERT_TRUE (edit ("Rich", c.column, c.text).wasDone());

        const auto root = juce::parseXML (preset.loadFileAsString());
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getChildByName ("attributes")->getStringAttribute (c.attribute, "<missing>"), c.stored);
        EXPECT_EQ (withoutAttribute (preset, c.attribute), before);
    }

    const auto root = juce::parseXML (preset.loadFileAsString());
    EXPECT_EQ (root->getTagName(), "VeskConvolver_SETTINGS");
    EXPECT_EQ (root->getChildByName ("STATE")->getStringAttribute ("WaveFile"), "Samples\\Hall.wav");
    EXPECT_EQ (root->getChildByName ("attributes")->getStringAttribute ("Custom"), "keep me");
    EXPECT_EQ (root->getChildByName ("EXTRA")->getAllSubText(), "text");

    // Nothing but the preset itself is left in the folder (no temporary files).
    EXPECT_EQ (bank.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (EditFixture, aFileWithoutAttributesKeepsEveryByteThroughEveryEdit)
{
    test::PresetFields fields;
    fields.hasAttributes = false;
    // Ends in CRLF and a comment after the root, so any rewrite of the file would change its
    // bytes.
    const auto original = test::presetText (fields) + "\r\n<!-- trailing -->\n";
    auto preset = test::writeFile (bank, "Plain.mvp", original);

    for (const auto column : { library::ratingColumn, library::categoryColumn, library::tagsColumn, library::authorColumn })
    {
        // With no "attributes" element, each attribute column refuses the edit rather than adding
        // the element.
        const auto outcome = edit ("Plain", column, "* *");
        EXPECT_TRUE (outcome.isProblem());
        EXPECT_EQ (outcome.title, "Problem editing Preset");
        EXPECT_EQ (preset.loadFileAsString(), original);
    }

    // Renaming moves the file without rewriting it, so even this file keeps every byte.
    ASSERT_TRUE (edit ("Plain", library::nameColumn, "Renamed").wasDone());
    preset = bank.getChildFile ("Renamed.mvp");
    EXPECT_EQ (preset.loadFileAsString(), original);
    EXPECT_FALSE (bank.getChildFile ("Plain.mvp").exists());

    // Columns without a file write change nothing.
    EXPECT_TRUE (edit ("Renamed", library::modeColumn, "x").wasDone());
    EXPECT_TRUE (edit ("Renamed", library::irColumn, "x").wasDone());
    EXPECT_EQ (preset.loadFileAsString(), original);
}

TEST_F (EditFixture, renameRefusesTakenAndBadNamesAndKeepsSubFolders)
{
    const auto hallA = test::writePreset (bank, "Hall A");
    const auto hallB = test::writeFile (bank, "Hall B.mvp", "other preset");
    test::makeFolder (bank, "Folder.mvp");

    // Each pair is a refused name and part of the message it must give. A folder named
    // "Folder.mvp" blocks the name "Folder" just as a preset does, and "../../escape" is refused
    // for its "/".
    test::expectRefusals ({ { "Hall B", "Another Preset with the same name already exists!" },
                            { "Folder", "Another Preset with the same name already exists!" },
                            { "", "empty" },
                            { "../../escape", "\"/\"" },
                            { ".hidden", "begin with \".\"" },
                            { "two\nlines", "control characters" } },
                          "Problem renaming Preset",
                          [&] (const juce::String& name) { return edit ("Hall A", library::nameColumn, name); });

    EXPECT_TRUE (hallA.existsAsFile());
    EXPECT_EQ (hallB.loadFileAsString(), "other preset");

    // A leading "~" is allowed; library::childOf finds the file by taking the name as it stands.
    ASSERT_TRUE (edit ("Hall A", library::nameColumn, "~root").wasDone());
    EXPECT_FALSE (hallA.exists());
    EXPECT_TRUE (library::childOf (bank, "~root.mvp").existsAsFile());

    catalogue.searchSubfolders = true;
    const auto sub = test::makeFolder (bank, "Sub");
    test::writePreset (sub, "Deep");
    // The renamed file stays in its own sub-folder, not in the bank's top folder.
    ASSERT_TRUE (edit ("Deep", library::nameColumn, "Deeper").wasDone());
    EXPECT_TRUE (sub.getChildFile ("Deeper.mvp").existsAsFile());
    EXPECT_FALSE (bank.getChildFile ("Deeper.mvp").exists());
}

TEST_F (EditFixture, editsOfAPresetThatIsGoneAreReported)
{
    const auto preset = test::writePreset (bank, "Gone");
    // The row is taken while the preset still exists, and is used after it is gone.
    const auto row = rowOf ("Gone");
    preset.deleteFile();

    for (const auto column : { library::nameColumn, library::ratingColumn })
    {
        const auto outcome = library::applyCellEdit (catalogue, column, row, "* *");
        EXPECT_TRUE (outcome.isProblem());
        EXPECT_TRUE (outcome.message.contains ("no longer exists")) << outcome.message;
    }

    EXPECT_FALSE (preset.exists());
    // Row 99 does not exist, and the edit reports a problem.
    EXPECT_TRUE (library::applyCellEdit (catalogue, library::ratingColumn, 99, "*").isProblem());
}

TEST_F (EditFixture, writesGoThroughALinkToTheLinkedFileAndKeepItsPermissions)
{
    const auto elsewhere = test::makeFolder (work.get(), "Elsewhere");
    const auto real = test::writeFile (elsewhere, "Real.mvp", test::presetText ({}));
    ASSERT_TRUE (real.setReadOnly (true));
    // The bank holds only a link named Linked.mvp; the read-only preset it points to lies outside
    // the bank.
    test::makeLink (bank.getChildFile ("Linked.mvp"), real.getFullPathName());

    ASSERT_TRUE (edit ("Linked", library::authorColumn, "Ida").wasDone());
    // The edit writes the linked file, and the link stays a link.
    EXPECT_TRUE (bank.getChildFile ("Linked.mvp").isSymbolicLink());
    EXPECT_EQ (test::presetAttribute (real, "Author"), "Ida");
    struct stat info {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    // The 0222 mask is the write bits for owner, group and others; none are set, so the file is
    // still read-only after the write.
    EXPECT_EQ (info.st_mode & 0222, 0u);
}
