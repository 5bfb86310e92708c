#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestra
{
/** A stream over a regular file that this object opened itself, for the reading of every file
    that comes from outside (IRs, presets, settings, pictures, states).

    open() opens the path once without blocking and without making a terminal the caller's
    (O_NONBLOCK, O_NOCTTY, O_CLOEXEC), asks the open descriptor what it is, and refuses anything
    but a regular file: a FIFO, a device or a socket would make a blocking open or read wait for
    ever, a folder is no file. Only then is the descriptor switched to blocking reads. The check
    and every read use that one descriptor, so a path swapped for a pipe between a check and the
    open can't make anything wait.

    The length is the file's size when it was opened; reads stop there, so a file that grows
    meanwhile gives no more than it held, and one that shrinks reads as zeros up to it. Positions past the end may be set and read nothing, as
    the framework's file stream does. [any thread but audio; one thread at a time]
*/
class RegularFileInputStream : public juce::InputStream
{
public:
    /** The stream, or null with the reason in whyNot (when given): missing, not readable, or no
        regular file. */
    static std::unique_ptr<RegularFileInputStream> open (const juce::File& file, juce::String* whyNot = nullptr);

    ~RegularFileInputStream() override;

    const juce::File& getFile() const noexcept { return file; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileInputStream (const juce::File& file, int descriptor, juce::int64 length) noexcept;

    const juce::File file;
    const int descriptor;
    const juce::int64 length;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputStream)
};
} // namespace kestra
