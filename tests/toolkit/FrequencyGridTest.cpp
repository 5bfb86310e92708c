/*
 * Checks the grid's lines, labels, emphasis weights and its log mapping from a frequency to a 0..1
 * proportion, on the default 20 Hz to 20 kHz axis and on a narrower one.
 */
#include "toolkit/FrequencyGrid.h"

#include <gtest/gtest.h>

// The frequency axis shared by the filter displays.

TEST (FrequencyGrid, defaultAxisLinesAndLabels)
{
    const kestra::FrequencyGrid grid;
    const auto& lines = grid.getLines();

    // The expected lines are 30 to 90 in the first decade, then 100 to 900 and 1000 to 9000 in
    // steps of one, then 10000, 26 in all; 20 Hz itself gets no line.
    std::vector<double> expected;
    for (const auto decade : { 10.0, 100.0, 1000.0 })
        for (int i = decade == 10.0 ? 3 : 1; i <= 9; ++i)
            expected.push_back (i * decade);
    expected.push_back (10000.0);

    ASSERT_EQ (lines.size(), expected.size());
    juce::StringArray labels;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (lines[i].frequencyHz, expected[i]);
        if (lines[i].label.isNotEmpty())
            labels.add (lines[i].label + "@" + juce::String ((int) lines[i].frequencyHz));
    }

    EXPECT_EQ (labels.joinIntoString (" "), "30@30 100@100 300@300 1k@1000 3k@3000 10k@10000");
}

TEST (FrequencyGrid, decadesStandOut)
{
    const kestra::FrequencyGrid grid;
    // Returns -1 when no line lies within 1e-6 Hz of the frequency, which no case expects, so a
    // missing line fails as well.
    const auto emphasisAt = [&grid] (double hz) {
        for (const auto& line : grid.getLines())
            if (std::abs (line.frequencyHz - hz) < 1.0e-6)
                return line.emphasis;
        return -1.0f;
    };

    const struct
    {
        double hz;
        float emphasis;
    } cases[] { { 30, 0.42f }, { 90, 0.78f }, { 100, 0.84f }, { 200, 0.36f }, { 300, 0.42f },
                { 1000, 0.84f }, { 2000, 0.36f }, { 10000, 0.84f } };

    for (const auto& c : cases)
        EXPECT_NEAR (emphasisAt (c.hz), c.emphasis, 1.0e-5f) << c.hz;
}

TEST (FrequencyGrid, logarithmicPositions)
{
    const kestra::FrequencyGrid grid;
    EXPECT_DOUBLE_EQ (grid.proportionOf (20.0), 0.0);
    EXPECT_DOUBLE_EQ (grid.proportionOf (20000.0), 1.0);
    // 632.4555 is the geometric mean of 20 and 20000 (the square root of 400000), so it lands
    // halfway along the log axis.
    EXPECT_NEAR (grid.proportionOf (632.4555), 0.5, 1.0e-6);

    // 50 and 5000 fall on the 1-to-9 steps, yet they get no line: the ends of the range are left
    // out, so the lines run from 60 to 4000.
    const kestra::FrequencyGrid narrow (50.0, 5000.0);
    EXPECT_DOUBLE_EQ (narrow.getLines().front().frequencyHz, 60.0);
    EXPECT_DOUBLE_EQ (narrow.getLines().back().frequencyHz, 4000.0);
}
