#pragma once

#include "processor/SettingsFileSave.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kestra
{
/** Where the global settings stores of a process save, so that a store's thread (the host's)
    never waits for the settings lock and no change is lost while the disk can take it.

    Each settings file has one slot in the process, whatever store writes it. A save tries the
    lock once: free, the file is written at once; held by another writer (which may be a
    process that is stopped, and may stay so), the changes wait in the slot, and a worker thread
    of the process tries again, in short and then longer pauses, until the holder lets go. Every
    write takes all that waits in the slot together with the newer changes, newest last, under
    the slot's own guard: an earlier change that waited can never be written after a later one.

    A store that closes (its end, an editor's or a page's) writes what it still owes after a
    short bounded wait for the lock (longer, up to a second, while the file keeps changing: the
    writers before it are getting on), and then without it.

    A write that fails for good (a read-only or immutable folder, a folder where the file should
    be, a link loop) keeps the changes waiting for the next save or the close, and the failure
    is listed once for takeSettingsSaveProblems, with the system's reason; the same file's
    failures are not listed again until one of its writes succeeds.

    The worker runs only while something waits, and ends with the process (or the plug-in's
    library) after a last write of what still waits. [any thread but audio]
*/
class SettingsSaveQueue
{
public:
    enum class Outcome
    {
        written,    // in the file now
        queued,     // waiting for the lock: the worker writes it
        failed      // the file could not be written; the changes wait for the next save
    };

    /** Writes the changes (taken), with whatever waited for the file before them, if the lock
        is free now; queues them for the worker if it is not. Never waits for the lock nor for
        the worker. writtenTree, when given, receives what was written (sorted). */
    static Outcome save (const SettingsFileTarget&, SettingsChanges changes, std::unique_ptr<juce::XmlElement>* writtenTree = nullptr);

    /** The close of a store: writes the changes with whatever waits for the file, after at
        most a short wait for the lock (and for a worker that is writing the file right now),
        then without the lock. */
    static Outcome saveAtClose (const SettingsFileTarget&, SettingsChanges changes);

    /** The changes that wait for the file: a store that reloads applies them, as its own. */
    static SettingsChanges waitingFor (const juce::File& settingsFile);

    /** Whether a change of the key waits for the file, as the person's (not conditional). */
    static bool hasWaitingChangeOf (const juce::File& settingsFile, const juce::String& key);
};

/** A settings file that could not be written, and why, as the system says it. */
struct SettingsSaveProblem
{
    juce::File file;
    juce::String reason;
};

/** The failed settings writes since the last call, each file's once until one of its writes
    succeeds. [any thread] */
std::vector<SettingsSaveProblem> takeSettingsSaveProblems();
} // namespace kestra
