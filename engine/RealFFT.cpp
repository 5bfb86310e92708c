/*
 * Each call is forwarded to the AudioFFTImpl made at construction; the wrapper adds ownership and
 * adds no checks.
 */
#include "engine/RealFFT.h"

namespace kestra
{
RealFFT::RealFFT() : impl (details::createAudioFFTImpl()) {}

RealFFT::~RealFFT() = default;

void RealFFT::init (size_t size) { impl->init (size); }

void RealFFT::fft (const float* data, float* re, float* im) { impl->fft (data, re, im); }

void RealFFT::ifft (float* data, const float* re, const float* im) { impl->ifft (data, re, im); }
} // namespace kestra
