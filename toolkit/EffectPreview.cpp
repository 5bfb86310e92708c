/*
 * Draws one filled dot for each set corner flag, placed by the inset fields. The painting is
 * cached as an image, which setCorners and resized refresh by repainting.
 */
#include "EffectPreview.h"

EffectPreview::EffectPreview()
{
    setBufferedToImage (true);
}

void EffectPreview::paint (juce::Graphics& g)
{
    const auto nearSide = (float) nearInset;
    // With a width of 20 and farInset 6, the right dots start at x 14 and, with dotSize 4, end 2
    // px from the edge.
    const auto right = (float) (getWidth() - farInset);
    const auto bottom = (float) (getHeight() - farInset);
    const auto size = (float) dotSize;

    g.setColour (juce::Colour (0xff557b9f));

    for (const auto& [on, x, y] : { std::tuple { topLeft, nearSide, nearSide }, std::tuple { topRight, right, nearSide },
                                    std::tuple { bottomLeft, nearSide, bottom }, std::tuple { bottomRight, right, bottom } })
        if (on)
            g.fillEllipse (x, y, size, size);
}

void EffectPreview::resized()
{
    repaint();
}

void EffectPreview::setCorners (bool newTopLeft, bool newTopRight, bool newBottomLeft, bool newBottomRight)
{
    // An unchanged update returns early, so the cached image is not redrawn.
    if (newTopLeft == topLeft && newTopRight == topRight && newBottomLeft == bottomLeft && newBottomRight == bottomRight)
        return;

    topLeft = newTopLeft;
    topRight = newTopRight;
    bottomLeft = newBottomLeft;
    bottomRight = newBottomRight;
    repaint();
}
