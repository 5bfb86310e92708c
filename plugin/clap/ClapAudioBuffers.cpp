/*
 * Maps a CLAP host's first input and output ports onto one set of channels processed in place.
 * prepare() sizes a scratch buffer and the pointer arrays for a layout. bind() checks each block
 * against that layout and copies the inputs into the channels. slice() and clear() then work on
 * parts of the bound block. Channels with no host output, and inputs staged to avoid shared
 * memory, live in the scratch rows.
 */
#include "plugin/clap/ClapAudioBuffers.h"

#include <cstring>

namespace vesk::clap
{
namespace
{
    // Two runs overlap when each starts before the other ends: with a length of 64, a at 0 and b
    // at 64 do not overlap, but b at 32 does.
    bool overlaps (const float* a, const float* b, uint32_t length) noexcept
    {
        return a < b + length && b < a + length;
    }

    // Only the first port counts. It must have exactly the wanted channel count and no null
    // pointer, and a layout that wants none passes whatever the host sends.
    bool channelsPresent (const clap_audio_buffer_t* buffers, uint32_t count, int wanted) noexcept
    {
        if (wanted == 0)
            return true;

        if (count < 1 || buffers == nullptr || buffers[0].data32 == nullptr || (int) buffers[0].channel_count != wanted)
            return false;

        for (int c = 0; c < wanted; ++c)
            if (buffers[0].data32[c] == nullptr)
                return false;

        return true;
    }
} // namespace

void ClapAudioBuffers::prepare (int numInputs, int numOutputs, uint32_t maxFrames)
{
    inputs = numInputs;
    outputs = numOutputs;
    maxFramesPerBlock = maxFrames;

    const auto numChannels = juce::jmax (inputs, outputs);
    // Rows below inputs hold staged inputs, and the later rows back channels past the outputs: 2
    // inputs and 1 output give 4 rows, and channel 1 uses row 3.
    scratch.setSize (inputs + numChannels, (int) maxFrames, false, true, false);
    channels.assign ((size_t) numChannels, nullptr);
    sliceChannels.assign ((size_t) numChannels, nullptr);
}

bool ClapAudioBuffers::bind (const clap_process_t& process) noexcept
{
    const auto numFrames = process.frames_count;

    // A block larger than prepared would overrun the scratch rows.
    if (numFrames > maxFramesPerBlock || outputs == 0
        || ! channelsPresent (process.audio_outputs, process.audio_outputs_count, outputs)
        || ! channelsPresent (process.audio_inputs, process.audio_inputs_count, inputs))
        return false;

    float* const* hostOutputs = process.audio_outputs[0].data32;
    const float* const* hostInputs = inputs > 0 ? process.audio_inputs[0].data32 : nullptr;
    const auto numChannels = (int) channels.size();

    // Scratch row inputs + c never collides with staging rows 0 to inputs - 1.
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = c < outputs ? hostOutputs[c] : scratch.getWritePointer (inputs + c);

    // An input that shares memory with another channel's output would be overwritten before it
    // is copied: then every input is staged first.
    auto staged = false;

    // Input i may share memory with channel i, because copying it onto itself is skipped below.
    for (int i = 0; i < inputs && ! staged; ++i)
        for (int c = 0; c < numChannels; ++c)
            if (c != i && overlaps (hostInputs[i], channels[(size_t) c], numFrames))
                staged = true;

    if (staged)
        for (int i = 0; i < inputs; ++i)
            scratch.copyFrom (i, 0, hostInputs[i], (int) numFrames);

    for (int i = 0; i < inputs; ++i)
    {
        const float* source = staged ? scratch.getReadPointer (i) : hostInputs[i];

        // memmove handles an input that partly overlaps its own channel.
        if (source != channels[(size_t) i] && numFrames > 0)
            std::memmove (channels[(size_t) i], source, numFrames * sizeof (float));
    }

    // Channels past the inputs start silent rather than holding the last block's samples.
    for (int c = inputs; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (channels[(size_t) c], (int) numFrames);

    // A mask of 0 reports every output channel as not constant, since processing writes them all.
    process.audio_outputs[0].constant_mask = 0;
    return true;
}

juce::AudioBuffer<float>& ClapAudioBuffers::slice (uint32_t start, uint32_t length) noexcept
{
    // Each pointer is offset by start, so the buffer refers to the host's memory without copying;
    // start + length must stay within the bound block.
    for (size_t c = 0; c < channels.size(); ++c)
        sliceChannels[c] = channels[c] + start;

    // Referring to at most a handful of channels uses the buffer's built-in pointer array.
    sliceBuffer.setDataToReferTo (sliceChannels.data(), (int) sliceChannels.size(), (int) length);
    return sliceBuffer;
}

void ClapAudioBuffers::clear (uint32_t start, uint32_t length) noexcept
{
    for (auto* channel : channels)
        juce::FloatVectorOperations::clear (channel + start, (int) length);
}

void ClapAudioBuffers::clearOutputs (const clap_process_t& process) noexcept
{
    // Every port and channel is walked, skipping nulls, so output can be silenced even when bind()
    // refused the layout.
    if (process.audio_outputs == nullptr)
        return;

    for (uint32_t port = 0; port < process.audio_outputs_count; ++port)
    {
        const auto& buffer = process.audio_outputs[port];

        if (buffer.data32 == nullptr)
            continue;

        for (uint32_t c = 0; c < buffer.channel_count; ++c)
            if (buffer.data32[c] != nullptr)
                juce::FloatVectorOperations::clear (buffer.data32[c], (int) process.frames_count);
    }
}
} // namespace vesk::clap
