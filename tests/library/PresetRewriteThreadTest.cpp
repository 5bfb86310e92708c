/*
 * Tests PresetRewriteThread, which runs in one of two modes on its own thread over the list of
 * preset paths given to start: clearRatings empties each file's Rating, and setAuthor sets each
 * file's Author. Files without an "attributes" element keep their bytes. The rewrite works only
 * from the list taken at start, so later changes to the catalogue don't affect it. It shares
 * library::presetFileLock with cell edits, so neither write loses the other's change. It can be
 * asked to stop, started again, and destroyed while running.
 */
#include "CatalogueTestSupport.h"
#include "library/PresetCatalogue.h"
#include "library/PresetEdits.h"
#include "library/PresetRewriteThread.h"

#include <gtest/gtest.h>

using namespace vesk;
using library::PresetRewriteThread;

namespace
{
struct RewriteFixture : test::BankCatalogueFixture
{
    // Rating, Author and Tags are all set, so each test can check that a rewrite touches only its
    // own attribute.
    juce::File writeRated (const juce::String& name, const juce::String& rating = "4")
    {
        test::PresetFields fields;
        fields.attributes = { { "Rating", rating }, { "Author", "Old" }, { "Tags", "t" } };
        return test::writePreset (bank, name, fields);
    }

    juce::StringArray writeRatedPresets (int count)
    {
        juce::StringArray paths;

        for (int i = 0; i < count; ++i)
            paths.add (writeRated ("p" + juce::String (i)).getFullPathName());

        return paths;
    }

    // Asserts that start accepted the paths, then waits for the thread to exit; failures end only
    // this helper.
    static void runToEnd (PresetRewriteThread& thread, const juce::StringArray& paths, const juce::String& author = {})
    {
        ASSERT_TRUE (thread.start (paths, author));
        // A bound that only catches a hang.
        ASSERT_TRUE (thread.waitForThreadToExit (20000));
    }
};
} // namespace

TEST_F (RewriteFixture, rewritesOnlyTheListedPresets)
{
    const auto hall = writeRated ("Hall");
    const auto smallHall = writeRated ("Small Hall");
    const auto plate = writeRated ("Plate");
    test::PresetFields plain;
    plain.hasAttributes = false;
    const auto noAttributes = test::writePreset (bank, "Hall plain", plain);
    const auto plainBytes = noAttributes.loadFileAsString();

    catalogue.searchText = "Hall";
    catalogue.listNow();
    // The search "Hall" lists Hall, Small Hall and Hall plain, but not Plate.
    ASSERT_EQ (catalogue.getNumRows(), 3);

    PresetRewriteThread ratings (PresetRewriteThread::Mode::clearRatings);
    EXPECT_EQ (ratings.getThreadName(), "VeskBrowserThread");
    runToEnd (ratings, catalogue.getListedPresetPaths());

    EXPECT_EQ (test::presetAttribute (hall, "Rating"), "");
    EXPECT_EQ (test::presetAttribute (smallHall, "Rating"), "");
    EXPECT_EQ (test::presetAttribute (plate, "Rating"), "4");
    EXPECT_EQ (test::presetAttribute (hall, "Author"), "Old");
    EXPECT_EQ (noAttributes.loadFileAsString(), plainBytes);
    EXPECT_TRUE (ratings.getFailedFiles().isEmpty());

    PresetRewriteThread authors (PresetRewriteThread::Mode::setAuthor);
    // An empty author still counts as an author to write: the listed presets get an empty Author
    // and Plate keeps "Old".
    runToEnd (authors, catalogue.getListedPresetPaths(), "");
    EXPECT_EQ (test::presetAttribute (hall, "Author"), "");
    EXPECT_EQ (test::presetAttribute (plate, "Author"), "Old");
    EXPECT_EQ (noAttributes.loadFileAsString(), plainBytes);
}

TEST_F (RewriteFixture, aRefreshWhileItRunsDoesNotChangeWhatItRewrites)
{
    const auto paths = writeRatedPresets (60);

    catalogue.listNow();
    PresetRewriteThread authors (PresetRewriteThread::Mode::setAuthor);
    ASSERT_TRUE (authors.start (catalogue.getListedPresetPaths(), "New"));
    // A start made while a rewrite runs is refused.
    EXPECT_FALSE (authors.start ({}, "Other"));

    // Flips the search between "p1" and nothing and lists again for as long as the thread runs, so
    // the catalogue changes under it. All 60 files must still get the author.
    while (authors.isThreadRunning())
    {
        catalogue.searchText = catalogue.searchText.isEmpty() ? "p1" : "";
        catalogue.listNow();
    }

    for (const auto& path : paths)
        EXPECT_EQ (test::presetAttribute (juce::File (path), "Author"), "New") << path;
}

TEST_F (RewriteFixture, cellEditsBesideARewriteLoseNeitherChange)
{
    const auto paths = writeRatedPresets (40);

    PresetRewriteThread authors (PresetRewriteThread::Mode::setAuthor);
    ASSERT_TRUE (authors.start (paths, "New"));

    // Writes Tags while the rewrite sets Author on the same files. Each write must see the other's
    // result, or one of the two values would be lost.
    for (const auto& path : paths)
        ASSERT_EQ (library::writePresetAttribute (juce::File (path), "Tags", "edited"), library::AttributeWrite::written);

    ASSERT_TRUE (authors.waitForThreadToExit (20000));

    for (const auto& path : paths)
    {
        EXPECT_EQ (test::presetAttribute (juce::File (path), "Tags"), "edited") << path;
        EXPECT_EQ (test::presetAttribute (juce::File (path), "Author"), "New") << path;
    }
}

TEST_F (RewriteFixture, aStopRequestEndsItAfterTheFileItIsWriting)
{
    const auto paths = writeRatedPresets (30);

    PresetRewriteThread ratings (PresetRewriteThread::Mode::clearRatings);

    {
        // Holding the file lock keeps the rewrite at (or before) its first file while it is
        // asked to stop.
        const juce::ScopedLock hold (library::presetFileLock());
        ASSERT_TRUE (ratings.start (paths));
        ratings.signalThreadShouldExit();
    }

    ASSERT_TRUE (ratings.waitForThreadToExit (20000));

    int cleared = 0;

    for (const auto& path : paths)
    {
        const auto rating = test::presetAttribute (juce::File (path), "Rating");
        ASSERT_TRUE (rating == "" || rating == "4") << path << ": " << rating;
        cleared += rating.isEmpty() ? 1 : 0;
    }

    // At most one file was cleared, and the folder holds exactly the presets, with nothing left
    // over from the write.
    EXPECT_LE (cleared, 1);
    EXPECT_EQ (bank.findChildFiles (juce::File::findFiles, false, "*").size(), paths.size());

    // It can be started again, and a destructor that meets a running rewrite joins it.
    auto again = std::make_unique<PresetRewriteThread> (PresetRewriteThread::Mode::clearRatings);
    ASSERT_TRUE (again->start (paths));
    // The reset destroys a running rewrite and waits for it. Every file must then still parse, so
    // none was left half written.
    again.reset();

    for (const auto& path : paths)
        ASSERT_TRUE (juce::parseXML (juce::File (path).loadFileAsString()) != nullptr) << path;
}
