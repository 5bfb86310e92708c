#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The single-colour SVG icons among the embedded resources (one black shape each). */
namespace EmbeddedIcons
{
/** Parses an embedded icon (BinaryData::xxx_svg and its size) and paints its black in the
    given colour. Returns null when the data is not a drawable. */
std::unique_ptr<juce::Drawable> create (const char* svgData, int svgSize, juce::Colour colourForBlack);
} // namespace EmbeddedIcons
} // namespace kestra
