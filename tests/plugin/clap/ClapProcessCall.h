#pragma once

#include <clap/process.h>

namespace vesk::test
{
/** A process call over one input and one output bus (either may be null), as a host builds it. */
inline clap_process_t makeProcessCall (uint32_t numFrames, const clap_audio_buffer_t* inputs,
                                       clap_audio_buffer_t* outputs, const clap_input_events_t* in,
                                       const clap_output_events_t* out,
                                       const clap_event_transport_t* transport = nullptr)
{
    clap_process_t process {};
    process.steady_time = -1;
    process.frames_count = numFrames;
    process.transport = transport;
    process.audio_inputs = inputs;
    process.audio_inputs_count = inputs != nullptr ? 1 : 0;
    process.audio_outputs = outputs;
    process.audio_outputs_count = outputs != nullptr ? 1 : 0;
    process.in_events = in;
    process.out_events = out;
    return process;
}
} // namespace vesk::test
