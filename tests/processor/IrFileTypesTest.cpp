/*
 * Tests the single list of IR file types. Acceptance goes by the last name ending in any letter
 * case. Every chooser pattern, once its "*" is stripped, must give an accepted name, and each
 * extension must appear in both lower and upper case.
 */
#include "processor/IrFileTypes.h"

#include <gtest/gtest.h>

// The one list of IR file types: what a drop, a chooser and a drag test take.

TEST (IrFileTypes, acceptsByTheNameEndingInAnyLetterCase)
{
    struct Case { const char* path; bool accepted; };
    // Only the final ending counts: "x.aiff.wav" passes while "x.flac.txt", a trailing space,
    // "wave" and a bare "wav" without a dot fail; ".wav" alone passes.
    const Case cases[] {
        { "/irs/Hall.wav", true },      { "/irs/IR.WAV", true },       { "/irs/ir.Aiff", true },
        { "/irs/x.aif", true },         { "/irs/x.FLAC", true },       { "/irs/x.flac", true },
        { "/irs/x.wave", false },       { "/irs/x.flac.txt", false },  { "/irs/x.wav ", false },
        { "/irs/notes.txt", false },    { "/irs/photo.png", false },   { "", false },
        { ".wav", true },               { "/irs/wav", false },         { "/irs/x.aiff.wav", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IrFileTypes::isAccepted (c.path), c.accepted) << c.path;
}

TEST (IrFileTypes, chooserPatternsCoverEveryTypeInBothCases)
{
    juce::StringArray patterns;
    patterns.addTokens (IrFileTypes::getChooserPatterns(), ";", {});

    for (const auto& extension : { ".wav", ".aif", ".aiff", ".flac" })
    {
        EXPECT_TRUE (patterns.contains (juce::String ("*") + extension)) << extension;
        EXPECT_TRUE (patterns.contains (juce::String ("*") + juce::String (extension).toUpperCase())) << extension;
    }

    // Removing the leading "*" and appending the rest to a name turns "*.FLAC" into
    // "/irs/Hall.FLAC", which isAccepted must take.
    for (const auto& pattern : patterns)
        EXPECT_TRUE (IrFileTypes::isAccepted ("/irs/Hall" + pattern.fromFirstOccurrenceOf ("*", false, false))) << pattern;

    // With both case forms of each extension found above, this size leaves no room for any other
    // pattern unless one repeats.
    EXPECT_EQ (patterns.size(), 2 * IrFileTypes::getExtensions().size());
}
