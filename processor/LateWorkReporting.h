#pragma once

#include <juce_core/juce_core.h>

/** A processor that tells when an offline render stopped waiting for work of its own threads: a
    load that held the render past its bound, after which the render went on without it. Clients
    of formats whose hosts keep a log pass the line on.
*/
class LateWorkReporting
{
public:
    virtual ~LateWorkReporting() = default;

    /** Whether a report waits to be taken. [any thread, the audio thread included: lock-free] */
    virtual bool hasLateWorkReport() const noexcept = 0;

    /** The waiting report as one line for a log, or empty; each report is taken once.
        [any thread but the audio thread] */
    virtual juce::String takeLateWorkReport() = 0;
};
