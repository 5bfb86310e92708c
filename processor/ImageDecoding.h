#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decoding of PNG and JPEG images from data of any origin.

    The framework's loaders let the image libraries carry on after a fatal error, which ends the
    process on malformed data. These decoders leave the library on every error instead, so
    malformed data only gives an invalid image, and they refuse images whose header claims more
    than maxDecodedPixels, so that a few bytes cannot claim gigabytes. [any thread]
*/
namespace ImageDecoding
{
constexpr juce::int64 maxDecodedPixels = (juce::int64) 8192 * 8192;

/** The PNG or JPEG image at data (the format is told by its signature); an invalid image when
    the data is neither or does not decode. */
juce::Image decode (const void* data, size_t size);
} // namespace ImageDecoding
