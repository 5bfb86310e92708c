/*
 * Paints one header column back to front: highlight, sort arrow (taken out of the caption's
 * width), caption, then the separator lines on top.
 */
#include "TableHeaderColumn.h"

namespace kestra
{
void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName, int columnId,
                            int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags,
                            float captionHeightFactor)
{
    const auto hover = juce::Colour (0xffa6a7a7).brighter (0.2f).withAlpha (0.3f);
    // Two pixels narrower and lower than the column, clamped at zero, so the fill stays off the
    // separators at the right and bottom edges.
    const juce::Rectangle<float> highlight ((float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2));

    // A press takes precedence over hover and is brighter; hover keeps 0.625 of the base alpha
    // (0.3 to about 0.19).
    if (isMouseDown)
    {
        g.setColour (hover.brighter (0.2f));
        g.fillRoundedRectangle (highlight, 1.0f);
    }
    else if (isMouseOver)
    {
        g.setColour (hover.withMultipliedAlpha (0.625f));
        g.fillRoundedRectangle (highlight, 1.0f);
    }

    auto textWidth = juce::jmax (0, width - 8);
    const auto textHeight = juce::jmax (0, height);
    const auto textColour = header.findColour (juce::TableHeaderComponent::textColourId);

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        juce::Path arrow;
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        // The arrow takes a square of side a at the right of the text area: for width 100 and
        // height 24, textWidth is 92 and a is 12, the arrow fits x 86 to 94, and the caption keeps
        // 80.
        const auto a = juce::jmin (textWidth, height / 2);
        const juce::Rectangle<float> arrowArea ((float) (textWidth + 4 - a + 2), 2.0f,
                                                (float) juce::jmax (0, a - 4), (float) juce::jmax (0, textHeight - 4));
        g.setColour (textColour);
        g.fillPath (arrow, arrow.getTransformToScaleToFit (arrowArea, true));
        textWidth -= a;
    }

    g.setColour (textColour);
    g.setFont (juce::Font ((float) height * captionHeightFactor, juce::Font::bold));
    g.drawFittedText (columnName, 4, 0, textWidth, textHeight, juce::Justification::centredLeft, 1);

    const auto w = (float) width;
    const auto h = (float) height;
    // Only column ids up to 6 get a right separator; the vertical lines stop two pixels above the
    // bottom, short of the bottom lines.
    const auto hasRightSeparator = columnId <= 6;

    g.setColour (juce::Colours::black);
    g.drawLine (0.0f, h - 1.0f, w, h - 1.0f);
    if (hasRightSeparator)
        g.drawLine (w - 1.0f, 0.0f, w - 1.0f, h - 2.0f);

    g.setColour (juce::Colour (0xff3c4f5d));
    g.drawLine (0.0f, h, w, h);
    if (hasRightSeparator)
        g.drawLine (w, 0.0f, w, h - 2.0f);
}
} // namespace kestra
