#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Decoding of PNG and JPEG images from data of any origin.

    The framework's loaders let the image libraries carry on after a fatal error, which ends the
    process on malformed data. These decoders leave the library on every error instead, so
    malformed data only gives an invalid image. A compressed image of a few kilobytes can claim
    gigabytes of pixels, so every caller says which sizes it takes: the check runs once the
    header is read, before a single pixel is decoded or reserved. [any thread]
*/
namespace ImageDecoding
{
/** Whether an image of that width and height should be decoded. */
using SizeCheck = std::function<bool (int width, int height)>;

/** The PNG or JPEG image at data (the format is told by its signature); an invalid image when
    the data is neither, does not decode, or its size is refused. */
juce::Image decode (const void* data, size_t size, const SizeCheck& accept);

/** The same, taking images of at most maxPixels pixels. */
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels);
} // namespace ImageDecoding
