#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/RelaxedAtomic.h"

#include <array>
#include <atomic>

/** The hand-over of one IR slot's audio to the spectroscope that shows it.

    The audio thread collects the slot's mid signal, (left + right) / 2, into frames of
    frameSize samples. A full frame is published when the display has taken the previous one;
    otherwise it is dropped, so the display always gets the newest whole frame it can and
    nothing queues up. One atomic flag is the only synchronisation: the audio side writes the
    published frame only while the flag is clear, the display reads it only while the flag is
    set. The audio side never waits, locks or allocates, and does nothing while no display runs.

    The processor owns one feed per slot for its whole life, so a display may come and go with
    the editor while the audio thread keeps a valid object to write to.
*/
class SpectroscopeFeed
{
public:
    static constexpr int frameSize = 4096;

    /** Adds the first numSamples of channels 0 and 1 as their mean. A buffer with fewer than two
        channels adds nothing; a count beyond the buffer is cut to its length. Returns at once
        while no display runs. [audio thread] */
    void pushSamples (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Copies the published frame (frameSize samples) into destination and frees the slot for
        the next one; false, copying nothing, when no frame waits. [display thread] */
    bool takeFrame (float* destination) noexcept;

    /** Whether a display takes frames; while not, pushSamples ignores its input. A stale answer
        on the audio thread only costs or skips one block. [display thread] */
    void setDisplayRunning (bool running) noexcept  { displayRunning.store (running); }
    bool isDisplayRunning() const noexcept          { return displayRunning.load(); }

    /** The rate of the pushed samples, for the display's frequency axis; 44100 until the
        processor's preparation sets the host rate. [preparation; read by the display] */
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept           { return sampleRate.load(); }

private:
    std::array<float, frameSize> fifo {};       // the frame being collected [audio thread]
    int fifoIndex = 0;                          // samples in fifo [audio thread]
    std::array<float, frameSize> published {};  // written while frameReady is clear, read while set
    std::atomic<bool> frameReady { false };

    RelaxedAtomic<bool> displayRunning { false };
    RelaxedAtomic<double> sampleRate { 44100.0 };
};
