#pragma once

#include "engine/Ramps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace kestra
{
/** Plays a slot's processed IR through the output, for auditioning.

    The message thread never touches material the audio thread may be reading: start() wraps
    the new material in a fresh record and posts its pointer; the audio thread adopts it in
    beginBlock() and posts the record it dropped back, which the message thread frees at its
    next start() or at destruction. A new start waits until the dropped record has been
    collected, so nothing is ever freed on the audio thread.

    Thread contract: start(), stop() on the message thread; setHostSampleRate() while no block
    runs; beginBlock() and getNextSample() on the audio thread.
*/
class Playback
{
public:
    Playback() = default;
    ~Playback();

    /** Adapts to a new output rate; both ramps snap to their targets. */
    void setHostSampleRate (double rate) noexcept;

    /** Plays the material (kept alive by the player) from its beginning, from the next block. */
    void start (std::shared_ptr<const juce::AudioBuffer<float>> material, double materialRate);

    /** Silences the player from the next block; a start not yet taken over is dropped. */
    void stop() noexcept;

    /** Takes over a new start or a stop; call before the block's reads. [audio thread] */
    void beginBlock() noexcept;

    /** While playing, adds one interpolated frame to left and right (mono material to both)
        and advances; sets the end flag when the next frame would lie past the material. */
    void getNextSample (float& left, float& right) noexcept;

    bool hasReachedEnd() const noexcept { return reachedEnd.load(); }
    bool isPlaying() const noexcept { return playing.load(); }

    /** Where the preview stood at the start of the latest block, in samples of the material;
        0 once a stop or a new start was asked for, until a block plays again. [any thread] */
    double getReadPosition() const noexcept { return stopRequested.load() ? 0.0 : shownPosition.load (std::memory_order_relaxed); }

    LinearRamp gain { 44100.0, 1.0f, 1.0f, 0.0f, -1, 441 };
    LinearRamp balance { 44100.0, 0.5f, 0.5f, 0.0f, -1, 441 }; // 0 left, 0.5 centre, 1 right

private:
    struct Material
    {
        std::shared_ptr<const juce::AudioBuffer<float>> buffer;
        double rate = 44100.0;
    };

    void collectRetired() noexcept;
    /** Makes a posted start current, from its first frame. [audio thread] */
    void adopt (Material*) noexcept;

    std::atomic<Material*> incoming { nullptr }; // posted by start(), taken by beginBlock()
    std::atomic<Material*> retired { nullptr };  // dropped by beginBlock(), freed by start()
    Material* current = nullptr;                 // [audio thread]
    std::atomic<bool> stopRequested { false };
    std::atomic<double> shownPosition { 0.0 };   // readPosition as each block began

    double readPosition = 0.0;
    double increment = 1.0;
    double outputRate = 44100.0;
    double sourceRate = 44100.0;
    double rateRatio = 1.0;
    int numChannels = 0;
    int numSamples = 0;
    std::atomic<bool> reachedEnd { false };
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE (Playback)
};
} // namespace kestra
