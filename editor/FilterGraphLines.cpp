#include "editor/FilterGraphLines.h"

#include "toolkit/FrequencyGrid.h"

FilterGraphLines::FilterGraphLines (int lines, float low, float high)
    : numLines (lines), lowFrequency (low), highFrequency (high)
{
}

void FilterGraphLines::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    kestra::FrequencyGrid::drawHorizontalLines (g, w, h, numLines);
    kestra::FrequencyGrid (lowFrequency, highFrequency).drawVerticalLines (g, 2.5f, w - 7.0f, 2.5f, h - 2.5f);
}
