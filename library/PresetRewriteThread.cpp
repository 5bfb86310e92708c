/*
 * Rewrites one attribute of many preset files on its own thread: either clearing "Rating" or
 * setting "Author", depending on the mode fixed at construction. start copies the paths and author
 * before the thread runs, so run() reads them without a lock. Only the list of failures is shared
 * with the caller, and it is always accessed under failedLock.
 */
#include "library/PresetRewriteThread.h"

#include "library/PresetEdits.h"

namespace vesk::library
{
PresetRewriteThread::PresetRewriteThread (Mode m)
    : juce::Thread ("VeskBrowserThread"), mode (m)
{
}

PresetRewriteThread::~PresetRewriteThread()
{
    stop();
}

bool PresetRewriteThread::start (const juce::StringArray& presetPaths, const juce::String& author)
{
    // A running rewrite still reads paths and newAuthor, so they must not be replaced under it.
    if (isThreadRunning())
        return false;

    paths = presetPaths;
    newAuthor = author;

    {
        const juce::ScopedLock scope (failedLock);
        // Cleared here so getFailedFiles reports only this rewrite.
        failed.clear();
    }

    return startThread();
}

void PresetRewriteThread::stop()
{
    // A negative time-out waits as long as the current file takes: never a forced kill.
    stopThread (-1);
}

juce::StringArray PresetRewriteThread::getFailedFiles() const
{
    const juce::ScopedLock scope (failedLock);
    return failed;
}

void PresetRewriteThread::run()
{
    const auto attribute = mode == Mode::clearRatings ? juce::String ("Rating") : juce::String ("Author");
    // Clearing a rating writes an empty value, so newAuthor is ignored in that mode.
    const auto value = mode == Mode::clearRatings ? juce::String() : newAuthor;

    for (const auto& path : paths)
    {
        if (threadShouldExit())
            return;

        juce::String why;
        const auto written = writePresetAttribute (juce::File (path), attribute, value, &why);

        // Only these two results count as failures; any other result of writePresetAttribute is
        // not recorded.
        if (written == AttributeWrite::failed || written == AttributeWrite::refused)
        {
            const juce::ScopedLock scope (failedLock);
            failed.add (path + ": " + why);
        }
    }
}
} // namespace vesk::library
