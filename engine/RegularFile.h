#pragma once

#include <juce_core/juce_core.h>

namespace kestra
{
/** Whether the file is one this system may open: a regular file, after following links.

    Every path that comes from outside (a preset, the host state, a file chooser, a picture
    beside an IR) is checked with this before it is opened or taken as found. A FIFO or a device
    would block the opening thread until something writes to it, and a folder is no file; the
    framework's existsAsFile() accepts all of them but the folder. [any thread but audio]
*/
bool isRegularFile (const juce::File& file);

/** Reads the whole file into data when it is a regular file of at most maxBytes. Anything else
    (a FIFO, a device, a folder, a missing or larger file, one that grows past maxBytes while it
    is read) gives false and leaves data empty, having read at most maxBytes + 1 bytes, so that
    no path can make the caller wait or fill its memory. [any thread but audio] */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);
} // namespace kestra
