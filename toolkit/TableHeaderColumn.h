#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** A column of a table header as the list and navigation styles draw it: a faint hover or
    press highlight, the sort arrow, the caption in a bold font of captionHeightFactor times the
    header height (the framework's default typeface), and separator lines along the bottom and,
    for column ids up to 6, along the right edge. */
void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                            int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags,
                            float captionHeightFactor);
} // namespace kestra
