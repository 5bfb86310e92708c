#pragma once

#include <juce_core/juce_core.h>

namespace vesk::library
{
/** A bulk rewrite of preset files on a thread of its own ("VeskBrowserThread"): clear every
    "Rating", or set every "Author". It works on the copy of paths it was started with (the
    rows listed at that moment), skips files that can't be parsed or have no "ATTRIBUTES",
    and checks between files whether it is asked to stop. Stopping waits for the file being
    written: the thread is always joined, never killed, so no file is left half-written.

    The owner polls isThreadRunning() and refreshes its list once the thread has ended. */
class PresetRewriteThread : public juce::Thread
{
public:
    enum class Mode
    {
        clearRatings = 1,
        setAuthor = 2
    };

    explicit PresetRewriteThread (Mode);

    /** Stops the rewrite after its current file and waits for it. */
    ~PresetRewriteThread() override;

    Mode getMode() const noexcept { return mode; }

    /** Starts rewriting these files (author is used by setAuthor). Returns false, changing
        nothing, while a rewrite still runs. [message thread] */
    bool start (const juce::StringArray& presetPaths, const juce::String& author = {});

    /** Asks the rewrite to stop after the file it is writing and waits until it has.
        [message thread] */
    void stop();

    /** The files of the last rewrite that could not be written or were refused (each keeps
        its old content), one line each: the path, ": " and the reason. Complete once the
        thread has ended. */
    juce::StringArray getFailedFiles() const;

private:
    void run() override;

    const Mode mode;
    juce::StringArray paths;        // set before the thread starts, read by it
    juce::String newAuthor;         // likewise
    mutable juce::CriticalSection failedLock;
    juce::StringArray failed;

    JUCE_DECLARE_NON_COPYABLE (PresetRewriteThread)
};
} // namespace vesk::library
