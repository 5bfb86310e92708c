#include "CatalogueTestSupport.h"
#include "library/PresetCatalogue.h"
#include "library/PresetEdits.h"
#include "library/PresetRewriteThread.h"
#include "library/PresetSaving.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

#include <gtest/gtest.h>

// Preset files the library writes (cell edits, the bulk rewrites, a save) read back: a text
// longer than the system keeps, or a document the reader would refuse, is refused with the
// reason and the file keeps every byte.

using namespace vesk;

namespace
{
struct PresetWriteLimits : test::BankCatalogueFixture
{
    /** A preset whose "STATE" holds a filler that makes its file that many bytes long. */
    juce::File presetOfSize (const juce::String& name, int bytes, const std::map<juce::String, juce::String>& attributes = {})
    {
        test::PresetFields fields;
        fields.attributes = attributes;
        auto fillerBytes = bytes;

        // Twice: the writer breaks lines after a long attribute differently.
        for (int pass = 0; pass < 2; ++pass)
        {
            fields.state = { { "Filler", juce::String::repeatedString ("f", fillerBytes) } };
            fillerBytes += bytes - (int) test::presetText (fields).getNumBytesAsUTF8();
        }

        fields.state = { { "Filler", juce::String::repeatedString ("f", fillerBytes) } };
        const auto file = test::writePreset (bank, name, fields);
        EXPECT_EQ (file.getSize(), bytes);
        return file;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    static bool readsAsPreset (const juce::File& file) { return SafeXml::parseFile (file, SafeXml::Kind::preset) != nullptr; }
};

const auto eAcute = juce::String::charToString (0xe9);
} // namespace

// Near the size a preset may have (1 MiB), a 1,040,000-byte preset takes no longer text, and a
// small one no text beyond the longest the system keeps, nor one whose character references
// would cost the reader more than it allows (4,096 "é" are 24,576 characters in 4,096 pieces).
TEST_F (PresetWriteLimits, cellEditsThatWouldNotReadBackAreRefusedAndLeaveTheFile)
{
    const auto small = test::writePreset (bank, "Small", { { { "Tags", "t" }, { "Author", "a" } }, {} });
    const auto large = presetOfSize ("Large", 1040000, { { "Tags", juce::String::repeatedString ("t", 3000) }, { "Author", "a" } });

    struct Case
    {
        const char* what;
        juce::String preset;
        int column;
        juce::String text, messagePart;
    };

    const Case refusals[] {
        { "tags one longer than the longest text", "Small", library::tagsColumn,
          juce::String::repeatedString ("w", TextLimits::maximumTextChars + 1), "at most 4096 characters" },
        { "an author that takes the large preset over its size", "Large", library::authorColumn,
          juce::String::repeatedString ("W", TextLimits::maximumTextChars), "1,044," },
        { "a category that takes it over its size", "Large", library::categoryColumn, juce::String::repeatedString ("c", 4000), "bytes" },
    };

    for (const auto& c : refusals)
    {
        SCOPED_TRACE (c.what);
        const auto file = bank.getChildFile (c.preset + ".mvp");
        const auto before = bytesOf (file);
        const auto outcome = library::applyCellEdit (catalogue, c.column, rowOf (c.preset), c.text);

        EXPECT_EQ (outcome.title, "Problem editing Preset");
        EXPECT_TRUE (outcome.message.contains (c.messagePart)) << outcome.message;
        EXPECT_TRUE (bytesOf (file) == before);
        EXPECT_TRUE (readsAsPreset (file));
    }

    // The longest text, of plain letters or of characters written as references, fits a small
    // preset; a shorter one a large preset.
    const auto longest = juce::String::repeatedString ("W", TextLimits::maximumTextChars);
    ASSERT_TRUE (library::applyCellEdit (catalogue, library::tagsColumn, rowOf ("Small"), longest).wasDone());
    EXPECT_EQ (test::presetAttribute (small, "Tags"), longest);
    const auto longestAccented = juce::String::repeatedString (eAcute, TextLimits::maximumTextChars);
    ASSERT_TRUE (library::applyCellEdit (catalogue, library::authorColumn, rowOf ("Small"), longestAccented).wasDone());
    EXPECT_EQ (test::presetAttribute (small, "Author"), longestAccented);
    ASSERT_TRUE (library::applyCellEdit (catalogue, library::tagsColumn, rowOf ("Large"), "short").wasDone());
    EXPECT_EQ (test::presetAttribute (large, "Tags"), "short");
    EXPECT_TRUE (readsAsPreset (large));
}

// The bulk rewrites take each file on its own: one that would not read back with the new value
// is left as it was and listed with the reason; the others are written.
TEST_F (PresetWriteLimits, aBulkRewriteLeavesWhatWouldNotReadBackAndSaysWhy)
{
    const auto small = test::writePreset (bank, "Small", { { { "Author", "Old" }, { "Rating", "4" } }, {} });
    const auto large = presetOfSize ("Large", 1046000, { { "Author", "Old" }, { "Rating", "4" } });
    const auto largeBefore = bytesOf (large);
    const auto author = juce::String::repeatedString ("W", 3000);

    library::PresetRewriteThread authors (library::PresetRewriteThread::Mode::setAuthor);
    ASSERT_TRUE (authors.start ({ small.getFullPathName(), large.getFullPathName() }, author));
    ASSERT_TRUE (authors.waitForThreadToExit (20000));

    EXPECT_EQ (test::presetAttribute (small, "Author"), author);
    EXPECT_TRUE (bytesOf (large) == largeBefore);
    const auto failed = authors.getFailedFiles();
    ASSERT_EQ (failed.size(), 1);
    EXPECT_TRUE (failed[0].startsWith (large.getFullPathName() + ": ")) << failed[0];
    EXPECT_TRUE (failed[0].contains ("bytes")) << failed[0];

    // Clearing a rating makes a file smaller: that goes through however large it is.
    library::PresetRewriteThread ratings (library::PresetRewriteThread::Mode::clearRatings);
    ASSERT_TRUE (ratings.start ({ small.getFullPathName(), large.getFullPathName() }));
    ASSERT_TRUE (ratings.waitForThreadToExit (20000));
    EXPECT_TRUE (ratings.getFailedFiles().isEmpty()) << ratings.getFailedFiles().joinIntoString ("\n");
    EXPECT_EQ (test::presetAttribute (large, "Rating"), "");
    EXPECT_TRUE (readsAsPreset (large));
}

// A save of a document larger than a preset may be is refused before anything is left behind:
// no preset file, and no copy of its IR in the bank.
TEST_F (PresetWriteLimits, aSaveTooLargeToReadBackWritesNothing)
{
    const auto outside = test::makeFolder (work.get(), "Outside");
    const auto ir = test::writeFile (outside, "Hall.wav", "RIFF");

    juce::XmlElement document ("VeskConvolver2_SETTINGS");
    auto* state = document.createNewChildElement ("STATE");
    state->setAttribute ("WaveFile", ir.getFullPathName());
    state->setAttribute ("Filler", juce::String::repeatedString ("f", (int) SafeXml::maximumPresetBytes));
    document.createNewChildElement ("ATTRIBUTES")->setAttribute ("Tags", "t");

    library::PresetSave save;
    save.bankFolder = bank;
    save.target = bank.getChildFile ("Huge.mvp");
    save.irPaths = { ir.getFullPathName(), {} };
    save.copySamples = true;

    const auto outcome = library::savePresetFile (document, save);
    EXPECT_EQ (outcome.title, "Problem saving Preset");
    EXPECT_TRUE (outcome.message.contains ("was not saved")) << outcome.message;
    EXPECT_TRUE (outcome.message.contains ("bytes")) << outcome.message;
    EXPECT_FALSE (save.target.exists());
    EXPECT_FALSE (bank.getChildFile ("Samples").exists());
}
