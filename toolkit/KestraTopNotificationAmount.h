#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The small red badge with the unread count on the notifications button. It draws nothing
    while the count is 0 and lets every click through to the button beneath. The owner sets
    count and repaints. [message thread] */
class KestraTopNotificationAmount : public juce::Component
{
public:
    KestraTopNotificationAmount();

    void paint (juce::Graphics&) override;

    int cornerSize = 1;
    int count = 0;
    juce::Colour backgroundColour { 0xffe74f47 };
    juce::Colour textColour { juce::Colours::white.darker (0.05f) };
};
} // namespace kestra
