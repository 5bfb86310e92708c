#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
/** What a finished write does with something that is already at its target. */
enum class ExistingFile
{
    replace,    // the new content takes its place in one step
    keep        // the write fails and leaves it alone
};

/** The one way the library writes a file that others may read meanwhile: the content goes into
    a hidden temporary file in the target's folder, is flushed to the disk and closed, and only
    then moved onto the target's name in one step. A reader (or a listing) sees the old state or
    the whole new file, never a part of it. A writer that is not committed removes its
    temporary file. [any thread; one thread per writer] */
class AtomicFileWriter
{
public:
    /** Opens a new temporary file in the folder; isOpen() tells whether that worked. */
    explicit AtomicFileWriter (const juce::File& folder);
    ~AtomicFileWriter();

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Appends the bytes; false (and the writer is spoilt) when the disk refused them. */
    bool write (const void* data, size_t numBytes);

    /** Appends exactly numBytes from the stream in blocks, asking shouldStop (when given)
        before each block; false when fewer arrived, reading or writing failed or it was told to
        stop. Whatever more the stream holds is not read. */
    bool writeFrom (juce::InputStream& source, juce::int64 numBytes, const std::function<bool()>& shouldStop = {});

    /** Finishes the content (on the first call) and moves it onto target, which must lie in
        the writer's folder. With ExistingFile::replace an existing regular file keeps its
        permission bits. After a failure the content is still there, so another target may be
        tried; errorCode receives the system's error number (EEXIST: something is there). */
    juce::Result commit (const juce::File& target, ExistingFile, int* errorCode = nullptr);

private:
    bool finishContent();

    juce::String temporaryPath;
    int descriptor = -1;
    bool contentOk = true, finished = false, committed = false;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};

/** The place an entry of that name ends up when written: "stem" + extension for number 1,
    "stem 2" + extension for 2, and so on. */
juce::File numberedFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension, int number);

/** Where a file that must not replace anything went. */
struct PlacedFile
{
    juce::File file;        // the file that holds the content now
    bool created = false;   // a new file was made (false: a file with the same bytes was used)
    juce::String error;     // empty when it worked

    bool succeeded() const noexcept { return error.isEmpty(); }
};

/** Copies source into folder under stem + extension without ever replacing anything: a name
    taken by a file with the same bytes is used as it is; a name taken by anything else moves
    on to the next number ("Hall 2.wav"). The copy appears complete or not at all. shouldStop,
    when given, is asked between blocks; stopping gives an error.

    Only a regular file is copied, and only as many bytes as it held when the copy started: a
    device, a FIFO or a folder is refused before it is opened (a FIFO would block the copy, a
    device would fill the disk), and so is a file that needs more than the folder's free space.
    [any thread] */
PlacedFile copyWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension, const std::function<bool()>& shouldStop = {});

/** Writes the bytes as a new file in folder under stem + extension, never replacing anything:
    a taken name moves on to the next number. [any thread] */
PlacedFile writeWithoutReplacing (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& stem,
                                  const juce::String& extension);

/** Whether the two files are regular files holding the same bytes. */
bool haveSameContent (const juce::File& a, const juce::File& b);
} // namespace vesk::library
