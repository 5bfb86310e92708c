/*
 * Keeps an image view over the whole selector and sets it to the selected entry's picture whenever
 * the selection is shown or the pictures change, unless keepImage is set; an index outside the
 * pictures shows an empty image.
 */
#include "ImageBox.h"

namespace kestra
{
ImageBox::ImageBox() : EntrySelector (0.01, false, 24)
{
    imageView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (imageView);
}

void ImageBox::setEntryImages (const juce::Array<juce::Image>& images)
{
    entryImages = images;
    showSelection();
}

void ImageBox::resized()
{
    imageView.setBounds (getLocalBounds());
}

void ImageBox::showSelection()
{
    if (! keepImage)
        imageView.setImage (juce::isPositiveAndBelow (selectedIndex, entryImages.size()) ? entryImages.getReference (selectedIndex)
                                                                                      : juce::Image());
}
} // namespace kestra
