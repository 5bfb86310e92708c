/*
 * Parses SVG resource data into a drawable and recolours its black, returning null when parsing
 * fails.
 */
#include "EmbeddedIcons.h"

namespace kestra::EmbeddedIcons
{
std::unique_ptr<juce::Drawable> create (const char* svgData, int svgSize, juce::Colour colourForBlack)
{
    auto icon = juce::Drawable::createFromImageData (svgData, (size_t) svgSize);

    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colourForBlack);

    return icon;
}
} // namespace kestra::EmbeddedIcons
