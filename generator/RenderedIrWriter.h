#pragma once

#include "generator/RenderedIrFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

/** Writes a rendered impulse response as a WAV file (RenderedIrFile: 24-bit integer PCM, clean
    clipping, a complete file or none) on its own thread "IRSpaceSimWriter", so that the message
    thread never waits for the disk, and then announces the outcome on the message thread.

    One write at a time: the caller waits for the announcement before it starts the next (a
    start meanwhile waits for the write before it).
*/
class RenderedIrWriter : private juce::Thread
{
public:
    using Result = RenderedIrFile::Outcome;

    /** [message thread] The thread runs for each write. */
    RenderedIrWriter();

    /** [message thread] Abandons a write that is still encoding; one whose file is already being
        written completes. Nothing is announced any more. */
    ~RenderedIrWriter() override;

    /** [message thread] Writes the audio, which says it was rendered at sampleRate: with no
        target into a new file of its own in the folder, else in place of the target (which the
        caller must be allowed to replace). */
    void start (juce::AudioBuffer<float> audio, double sampleRate, const juce::File& folder, const juce::File& target);

    /** [any thread] True from start() until the thread has finished that write. */
    bool isBusy() const;

    /** Called on the message thread once per write, with the complete, closed file or the
        reason nothing was written (the disk's, memory running out, no thread for the write).
        Assign on the message thread. */
    std::function<void (const Result&)> onFinished;

private:
    void run() override;
    void announce (const Result&);

    // The write's request: set before the thread starts and read by it alone.
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::File newFileFolder, replacedFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RenderedIrWriter)
    JUCE_DECLARE_NON_COPYABLE (RenderedIrWriter)
};
