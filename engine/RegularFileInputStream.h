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
    meanwhile gives no more than it held. A read that gets less than the file held (it was cut
    short meanwhile, or the disk failed) is a failure, never filled in: that read returns what
    arrived, the stream counts as exhausted from then on, and getStatus() says why. Readers that
    fill what a stream did not give (the framework's audio readers pad with silence) can't tell
    on their own, so whoever takes a whole file from this stream asks getStatus() when done.
    Positions past the end may be set and read nothing, as the framework's file stream does.
    [any thread but audio; one thread at a time]
*/
class RegularFileInputStream : public juce::InputStream
{
public:
    /** The stream, or null with the reason in whyNot (when given): missing, not readable, or no
        regular file. */
    static std::unique_ptr<RegularFileInputStream> open (const juce::File& file, juce::String* whyNot = nullptr);

    /** The reason a path that names something other than a regular file is refused with. */
    static juce::String whyNotRegular (bool isFolder);

    ~RegularFileInputStream() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Failed once a read got less than the file held when it was opened, with the reason (the
        file became shorter, or the system's error); ok until then. */
    juce::Result getStatus() const { return status; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length || status.failed(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileInputStream (const juce::File& file, int descriptor, juce::int64 length) noexcept;

    const juce::File file;
    const int descriptor;
    const juce::int64 length;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputStream)
};
} // namespace kestra
