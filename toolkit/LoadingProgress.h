#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A thin progress bar for a background job, hidden once the job is done.

    Owners either call setProgress from a timer with the job's progress scaled to 0..1 (the bar
    then sweeps its marker while the job makes no progress), or write the public numbers
    themselves and repaint. It paints nothing while progress is 1 or more. Takes no mouse clicks.
*/
class LoadingProgress : public juce::Component
{
public:
    LoadingProgress();
    void paint (juce::Graphics&) override;

    /** A new value is stored (limited to 0..1) and shown. The same value again, below 1, moves
        the marker by markerStep instead, reversing it when it passes the progress or falls
        below 0.01, so it sweeps back and forth while the job stands still. Repaints. */
    void setProgress (double value);

    /** The shown fraction of the job, 0..1. */
    double progress = 0.0;
    /** The end of the brighter marker bar, as a fraction of the width. */
    double markerPosition = 0.0;
    /** How far one setProgress call without news moves the marker; its sign is the direction. */
    double markerStep = 0.01;
    /** The owner's stage number; the bar itself never reads it. */
    double stage = 0.0;
};
