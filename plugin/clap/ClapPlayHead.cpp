/*
 * Turns the host's CLAP transport into the framework's play-head position. setTransport records
 * the position at the start of a block together with the sample rate. setBlockOffset then moves a
 * copy forward for a slice that starts later in the block, and getPosition answers with that copy.
 * Without a transport, getPosition returns an empty optional.
 */
#include "plugin/clap/ClapPlayHead.h"

namespace vesk::clap
{
namespace
{
    // CLAP keeps beats and seconds as fixed-point integers scaled by these factors; dividing gives
    // plain doubles.
    double beats (clap_beattime time) noexcept { return (double) time / (double) CLAP_BEATTIME_FACTOR; }
    double seconds (clap_sectime time) noexcept { return (double) time / (double) CLAP_SECTIME_FACTOR; }
} // namespace

void ClapPlayHead::setTransport (const clap_event_transport_t* transport, double sampleRate) noexcept
{
    // A non-positive rate falls back to 44100, so the later divisions and products with rate stay
    // finite.
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    hasTransport = transport != nullptr;
    // Resetting means fields the host did not flag this block are absent rather than stale.
    blockStart = {};

    if (transport != nullptr)
    {
        const auto flags = transport->flags;

        if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
            blockStart.setBpm (transport->tempo);

        // A zero numerator or denominator leaves the time signature unset.
        if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport->tsig_num > 0 && transport->tsig_denom > 0)
            blockStart.setTimeSignature (juce::AudioPlayHead::TimeSignature { transport->tsig_num, transport->tsig_denom });

        if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
        {
            blockStart.setPpqPosition (beats (transport->song_pos_beats));
            blockStart.setPpqPositionOfLastBarStart (beats (transport->bar_start));
            blockStart.setBarCount (transport->bar_number);

            if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
                blockStart.setLoopPoints (juce::AudioPlayHead::LoopPoints { beats (transport->loop_start_beats),
                                                                            beats (transport->loop_end_beats) });
        }

        if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        {
            const auto time = seconds (transport->song_pos_seconds);
            blockStart.setTimeInSeconds (time);
            // The sample position is derived from the seconds, for example 2.5 s at 48000 Hz gives
            // 120000.
            blockStart.setTimeInSamples ((juce::int64) std::llround (time * rate));
        }

        blockStart.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
        blockStart.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
        blockStart.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    }

    // Before any offset is applied, getPosition reports the block start.
    current = blockStart;
}

void ClapPlayHead::setBlockOffset (juce::int64 samples) noexcept
{
    // The copy always restarts from blockStart, so offsets count from the block start and do not
    // add up.
    current = blockStart;

    // A stopped transport stays where it is; a running one has moved on by the slice's offset.
    if (! hasTransport || samples <= 0 || ! blockStart.getIsPlaying())
        return;

    // For example, 240 samples at 48000 Hz is 0.005 s, and at 120 bpm the ppq position advances by
    // 0.005 × 120 / 60 = 0.01.
    const auto elapsed = (double) samples / rate;

    if (auto time = blockStart.getTimeInSeconds())
        current.setTimeInSeconds (*time + elapsed);

    if (auto time = blockStart.getTimeInSamples())
        current.setTimeInSamples (*time + samples);

    // The bar start and the loop points stay as they were at the block start.
    if (auto ppq = blockStart.getPpqPosition())
        if (auto bpm = blockStart.getBpm())
            current.setPpqPosition (*ppq + elapsed * *bpm / 60.0);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    // An empty optional tells the processor that the host gave no position.
    if (! hasTransport)
        return {};

    return current;
}
} // namespace vesk::clap
