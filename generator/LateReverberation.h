#pragma once

#include "generator/RoomSimulationSettings.h"
#include "generator/RoomTables.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

/** The late part of a simulated room's impulse response and the final decoding.

    All functions run on the rendering thread; the settings must already be limited to their
    ranges (room sizes from 1 m, materials 0..10, a positive sample rate).
*/

/** Sabine absorption area per octave band, square metres: each wall's area times its material's
    absorption coefficient, taken as at least 1e-5 so that the area is never zero. */
std::array<float, RoomTables::numBands> roomBandAbsorption (const RoomSimulationSettings&);

/** Sabine reverberation time per octave band, seconds: 0.161 V / A. */
std::array<float, RoomTables::numBands> roomBandReverbTimes (const RoomSimulationSettings&);

/** Lengthens the early response by the longest reverberation time and adds the output of an
    eight-band feedback delay network fed with its first channel: line j feeds channel j for every
    channel the buffer has. shouldStop is asked after every block of 512 samples; when it answers
    true the function returns false and the buffer's content is undefined. Throws std::bad_alloc
    when memory runs out. */
bool addLateReverberation (juce::AudioBuffer<float>& response, const RoomSimulationSettings&,
                           const std::function<bool()>& shouldStop = {});

/** Decodes four directional channels (omnidirectional, y, z, x) to stereo from the x axis, the
    room's left-right axis as the position plane draws it (+x right), and scales the result to a
    peak of exactly 1. A one-channel buffer is only scaled. Returns false, leaving the samples
    unscaled, when the response is silent or not finite. */
bool decodeAndNormalise (juce::AudioBuffer<float>& response);
