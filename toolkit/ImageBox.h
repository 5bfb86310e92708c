#pragma once

#include "toolkit/EntrySelector.h"

namespace kestra
{
/** A selector that shows a picture per entry (unless keepImage holds the current one); its
    menus open over itself. Offers no lock commands until lockEnabled is set. [message thread] */
class ImageBox : public EntrySelector
{
public:
    ImageBox();

    /** One picture per entry; shows the selected one. */
    void setEntryImages (const juce::Array<juce::Image>&);

    void resized() override;

    juce::Array<juce::Image> entryImages;
    /** Fills the selector; takes no clicks. */
    juce::ImageComponent imageView;
    /** The picture does not follow the selection. */
    bool keepImage = false;

private:
    void showSelection() override;
    juce::Component& menuTargetComponent() override { return *this; }
};
} // namespace kestra
