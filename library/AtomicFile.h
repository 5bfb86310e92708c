#pragma once

#include "processor/AtomicFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
/** The system's one atomic writer (processor/AtomicFileWriter.h), under the library's names. */
using kestra::AtomicFileWriter;
using kestra::ExistingFile;

/** The place an entry of that name ends up when written: "stem" + extension for number 1,
    "stem 2" + extension for 2, and so on. */
juce::File numberedFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension, int number);

/** Free space every copy leaves on its disk: 32 MiB. A copy that would leave less is not made,
    and one that finds less left while it runs (something else filled the disk) stops. Enough
    for what must still fit once the copying is done: the host saving its project with this
    plug-in's state (at most 16 MB), a rendered IR (a few MB), presets and settings
    (kilobytes); the system never fills a disk the host and the other programs work on. */
constexpr juce::int64 freeSpaceMarginBytes = (juce::int64) 32 << 20;

/** No limit on what copyWithoutReplacing copies but the free space. */
constexpr juce::int64 anySize = -1;

/** Where a file that must not replace anything went. */
struct PlacedFile
{
    juce::File file;        // the file that holds the content now
    bool created = false;   // a new file was made (false: a file with the same bytes was used)
    juce::String error;     // empty when it worked
    bool noRoom = false;    // it failed because the disk would keep less than freeSpaceMarginBytes

    bool succeeded() const noexcept { return error.isEmpty(); }
};

/** Copies source into folder under stem + extension without ever replacing anything: a name
    taken by a file with the same bytes is used as it is; a name taken by anything else moves
    on to the next number ("Hall 2.wav"). The copy appears complete or not at all. shouldStop,
    when given, is asked between blocks (of the copy, and of the comparison with a taken
    name); stopping gives an error.

    Only a regular file is copied, and only as many bytes as it held when the copy started: a
    device, a FIFO or a folder is refused before it is opened (a FIFO would block the copy, a
    device would fill the disk), and so is a file larger than maximumBytes (anySize: no such
    limit). A file cut short while it is copied gives no copy and says why. No copy leaves less
    than freeSpaceMarginBytes free on the folder's disk: one that would is refused at once, and
    one that finds that little left while it runs stops; both say so and set noRoom. [any thread] */
PlacedFile copyWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension, const std::function<bool()>& shouldStop = {},
                                 juce::int64 maximumBytes = anySize);

/** Writes the bytes as a new file in folder under stem + extension, never replacing anything:
    a taken name moves on to the next number. [any thread] */
PlacedFile writeWithoutReplacing (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& stem,
                                  const juce::String& extension);

/** Whether the two files are regular files holding the same bytes, each read whole: a file
    that can't be read, or is cut short while it is compared, holds nothing the same. shouldStop,
    when given, is asked between blocks; stopping gives false. */
bool haveSameContent (const juce::File& a, const juce::File& b, const std::function<bool()>& shouldStop = {});
} // namespace vesk::library
