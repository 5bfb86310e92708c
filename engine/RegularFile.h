#pragma once

#include "engine/RegularFileInputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kestra
{
/** Whether a regular file is at the path now, after following links: for questions such as
    "does the IR still exist" or "is this name taken". Never a licence to open the path
    afterwards: whatever reads a file opens it with openRegularFile(), which checks the opened
    descriptor itself. [any thread but audio]
*/
bool isRegularFile (const juce::File& file);

/** Why the path names no regular file now (links followed), in a sentence for the user; empty
    when it does name one. Only looks: for reporting what a walk passes over (a device, a pipe,
    a folder, a path too long to look at). [any thread but audio] */
juce::String whyNotARegularFile (const juce::File& file);

/** The system's reason why the path can't even be looked at (a folder on the way that the user
    may not enter, a loop of links, an input or output error), as "Permission denied"; empty when
    it can be, or when nothing is there. A file out of reach is no missing file: it is there, and
    the person is told why it can't be read. [any thread but audio] */
juce::String whyOutOfReach (const juce::File& file);

/** The one way this system opens a file from outside for reading (an IR, a preset, a state, a
    settings file, a picture): once, without blocking, refusing anything but a regular file
    (see RegularFileInputStream). Null when refused, with the reason in whyNot when given.
    [any thread but audio] */
std::unique_ptr<RegularFileInputStream> openRegularFile (const juce::File& file, juce::String* whyNot = nullptr);

/** Reads the whole file into data when it is a regular file of at most maxBytes. Anything else
    (a FIFO, a device, a folder, a missing or larger file, one that grows past maxBytes while it
    is read) gives false and leaves data empty, having read at most maxBytes + 1 bytes, so that
    no path can make the caller wait or fill its memory. A file cut short while it is read gives
    false too. Opens through openRegularFile().
    [any thread but audio] */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);
} // namespace kestra
