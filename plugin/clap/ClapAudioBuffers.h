#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vesk::clap
{
/** Presents a host's CLAP audio buffers as the processor's juce::AudioBuffer.

    The processor works in place on max (inputs, outputs) channels: its first channels are the
    host's output channels, filled with the host's input first; channels the host has no output
    for live in a scratch buffer. bind() validates what the host passed and copies the inputs
    over, staging them when an input shares memory with another channel's output.
*/
class ClapAudioBuffers
{
public:
    /** Sizes everything for a layout and the host's largest block. [main thread] */
    void prepare (int numInputs, int numOutputs, uint32_t maxFrames);

    /** False when the host's buffers do not match the prepared layout or block size; the
        processor's channels are then not set up. [audio thread] */
    bool bind (const clap_process_t& process) noexcept;

    /** The processor's channels for frames [start, start + length) of the bound block. [audio thread] */
    juce::AudioBuffer<float>& slice (uint32_t start, uint32_t length) noexcept;

    /** Silences frames [start, start + length) of the bound block. [audio thread] */
    void clear (uint32_t start, uint32_t length) noexcept;

    /** Silences every output channel the host passed, whatever its layout. [audio thread] */
    static void clearOutputs (const clap_process_t& process) noexcept;

private:
    int inputs = 0;
    int outputs = 0;
    uint32_t maxFramesPerBlock = 0;
    juce::AudioBuffer<float> scratch;          // staged inputs, then the channels without an output
    std::vector<float*> channels;              // the processor's channels for the whole block
    std::vector<float*> sliceChannels;         // the same, moved to the current slice
    juce::AudioBuffer<float> sliceBuffer;
};
} // namespace vesk::clap
