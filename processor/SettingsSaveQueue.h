#pragma once

#include "processor/SettingsFileSave.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kestra
{
/** Where the settings files of a process are written: one worker thread, so that a store's
    thread (the host's) never syncs, never opens a file for writing and never waits for the
    settings lock or the disk, and no change is lost while the disk can take it.

    Each global settings file has one slot in the process, whatever store saves it. A save hands
    its changes to the slot and returns; the worker reads, merges and writes the file under the
    settings lock. Held by another writer (which may be a process that is stopped, and may stay
    so), the worker tries again, in short and then longer pauses, until the holder lets go. Every
    write takes all that waits in the slot, newest last, so an earlier change can never be written
    after a later one, and a store that reloads still sees what waits as changed.

    A store that closes (its end, an editor's or a page's) hands over what it still owes and waits
    a short while at most (SettingsFileLock::closingWaitMs) for the write that takes it. The worker
    writes a closing store's changes after a short bounded wait for the lock (longer, up to a
    second, while the file keeps changing: the writers before it are getting on), and then without
    it.

    A write that fails (a read-only or immutable folder, a folder where the file should be, a link
    loop) keeps its changes waiting: the next save of any settings file tries them again, and so
    does the process's end. The failure is listed once for takeSettingsSaveProblems, with the
    system's reason; the same file's failures are not listed again until one of its writes
    succeeds.

    Other writes of settings files (a bank's category edits) run on the same worker as work items,
    in the order they are handed over.

    Whatever a write or a work item throws (memory that ran out for a value of tens of MB, an
    error of the code it runs) fails that write as any failure of the disk does: its changes, or
    the work item, wait for the next save and the process's end, the failure is listed with its
    reason, and the worker goes on.

    The worker runs only while something waits, and ends with the process (or the plug-in's
    library) after a last round that writes what still waits, without waiting for the lock.
    [any thread but audio]
*/
class SettingsSaveQueue
{
public:
    enum class Outcome
    {
        written,    // in the file now
        queued,     // handed to the worker, which writes it
        failed      // the file's writes fail: the changes wait for one that can succeed
    };

    /** Hands the changes (taken) to the worker, which writes them with whatever waited for the
        file before them. Never waits for the lock, the disk or the worker: queued, or failed
        while the file's last write failed and none has succeeded since. */
    static Outcome save (const SettingsFileTarget&, SettingsChanges changes);

    /** The close of a store: hands the changes over as save does (with nothing to add, what the
        store handed over before), and waits at most SettingsFileLock::closingWaitMs for the
        write that takes them; the worker goes on with it after that. */
    static Outcome saveAtClose (const SettingsFileTarget&, SettingsChanges changes);

    /** The changes that wait for the file. */
    static SettingsChanges waitingFor (const juce::File& settingsFile);

    /** What a store that reloads applies to what it read, as its own: runs read (of the file)
        and gives the changes that wait for the file as one view with it. A write the worker
        ends meanwhile has the read made again, so that the changes never miss what the file
        read does not hold yet. */
    static SettingsChanges waitingAlongWith (const juce::File& settingsFile, const std::function<void()>& read);

    /** Work on a settings file, run by the worker in the order work is handed over. It returns
        true when it is done, false to be run again after the worker's next pause (a lock that is
        busy); lastTry is true in the round at the process's end, when it must be done. Work that
        throws is a failed write of the file: listed as one, and run again (with the work after
        it) once the next save is handed over. */
    using Work = std::function<bool (bool lastTry)>;
    static void run (const juce::File& settingsFile, Work work);

    /** Waits at most timeoutMs until the worker has nothing left to do but writes that failed
        (they wait for the next save); true when so. For tests and benchmarks that read what the
        worker writes. */
    static bool waitUntilIdle (int timeoutMs);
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
