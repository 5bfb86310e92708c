#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VeskConvolver2AudioProcessor;

struct EqPicture
{
    bool enabled = true;
    double hostRate = 0.0;  // the rate the processor is prepared at; 0 for none (44.1 kHz)
    bool topPeak = false;   // one narrow peak at 18.5 kHz instead of the shaped curve
};

/** Slot 1's EQ editor (412 x 216) with a shaped curve, one band highlighted and a spectrum of
    noise and a sine fed through the slot's feed; dimmed when not enabled. */
std::unique_ptr<juce::Component> makeEqEditorPicture (VeskConvolver2AudioProcessor&, const EqPicture&);

/** The top bar's right end (1100 x 190) with the notification panel open over it: three notices
    (an update, a status note and news) and the unread badge beneath the dimming. */
std::unique_ptr<juce::Component> makeNotificationPicture (VeskConvolver2AudioProcessor&);
