#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VeskConvolver2AudioProcessor;

/** The EQ area's pieces as the EQ editor stacks them (412 x 216): the grid, a spectrum of
    noise and a sine fed through slot 1's feed, and the filter graph with a shaped curve and one
    band highlighted. */
std::unique_ptr<juce::Component> makeFilterGraphPicture (VeskConvolver2AudioProcessor&);

/** The top bar's right end (1100 x 190) with the notification panel open over it: three notices
    (an update, a status note and news) and the unread badge beneath the dimming. */
std::unique_ptr<juce::Component> makeNotificationPicture (VeskConvolver2AudioProcessor&);
