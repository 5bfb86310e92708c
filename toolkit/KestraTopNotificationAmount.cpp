/*
 * Paints the unread badge as a rounded rectangle with the count centred in it, and paints nothing
 * when the count is zero or negative.
 */
#include "toolkit/KestraTopNotificationAmount.h"

#include "toolkit/EmbeddedFonts.h"

namespace kestra
{
KestraTopNotificationAmount::KestraTopNotificationAmount()
{
    setInterceptsMouseClicks (false, false);
}

void KestraTopNotificationAmount::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;

    g.setColour (backgroundColour);
    // The fill is inset 1 pixel and the number 2 pixels, so the digits keep clear of the rounded
    // edge.
    g.fillRoundedRectangle (getLocalBounds().reduced (1).toFloat(), (float) cornerSize);

    g.setColour (textColour);
    g.setFont (EmbeddedFonts::regular (12.0f));
    g.drawFittedText (juce::String (count), getLocalBounds().reduced (2), juce::Justification::centred, 1);
}
} // namespace kestra
