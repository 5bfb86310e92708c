#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes an image as an indexed-colour PNG of at most 256 colours.

    Film strips stack many frames of the same picture. Stored with one byte a pixel, a frame of
    the big knobs fits into the deflate window, so each frame is coded against the one above it
    and a strip takes a fraction of the room of the framework's four-byte-a-pixel files.
    Fully transparent pixels keep their own palette entry; the other colours are reduced to 255
    by median cut when there are more.
*/
namespace PalettePng
{
/** The PNG file's bytes, or an empty block when libpng fails. */
juce::MemoryBlock encode (const juce::Image&);
} // namespace PalettePng
