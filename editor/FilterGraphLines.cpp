#include "editor/FilterGraphLines.h"

#include "editor/FilterGraph.h"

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
    // On the graph's own axis, so that a curve's peak at a grid line's frequency sits on it.
    const auto span = w - FilterGraph::axisEndInset - FilterGraph::axisStart;
    kestra::FrequencyGrid (lowFrequency, highFrequency).drawVerticalLines (g, FilterGraph::axisStart, span, 2.5f, h - 2.5f);
}
