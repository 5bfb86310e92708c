#pragma once

#include "processor/SafeXml.h"
#include "processor/SettingsBeyondElement.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace kestra
{
/** What a settings file held when it was read. */
struct SettingsFileContent
{
    // The settings element: the document's root, or (read by its root's start tag) an element of
    // the root's attributes; null when the file holds none the reader takes (problem says why).
    std::unique_ptr<juce::XmlElement> document;
    SettingsBeyondElement beyondDocument;         // read by its root's start tag: the root's settings past the element's
    juce::String problem;

    // The file's bytes, or (read by its root's start tag) its head: a settings file's size at most.
    // Nothing when there is no regular file or it could not be read.
    std::optional<juce::MemoryBlock> bytes;
    std::optional<SafeXml::RootStartTag> rootStartTag;  // read by its root's start tag: where the tag lies in bytes
    std::unique_ptr<RegularFileInputStream> rest;       // read by its root's start tag: the file, open, placed after bytes

    bool exists = false;                          // a regular file is at the path
    bool blank = false;                           // it was read whole, and holds nothing but blanks
    bool stillChanging = false;                   // it kept changing while it was read: another program writes it in place
    juce::int64 modifiedNs = -1;                  // its modification time; -1 when it changed during the read

    bool isBlank() const { return blank; }

    /** A file is there but holds no document: neither blank nor taken by the reader. */
    bool isUnreadable() const { return exists && document == nullptr && ! isBlank(); }
};

/** The one lock that every writer of a settings file shared between processes takes around
    its read, merge and write: the global settings files (every store, of every instance and
    every product of the maker) and a bank's "settings.mvs" (every category list of every
    instance). Hosts that run each plug-in in a process of its own make several writers of one
    file the normal case; without the lock, one instance's newer value is overwritten by
    another's older one.

    It is an advisory lock (flock) on a file beside the settings file, named after it with
    ".lock" appended ("VeskConvolver2.mvs.lock"). The lock file is made on first use and never
    removed: removing it would let two writers lock two different files. Readers take no lock,
    since a write replaces the file in one step.

    Taking it waits at most maximumWaitMs, in short sleeps (0: it is tried once; the host's
    thread never waits for it, since a holder may be a process that is stopped). When another
    writer holds it all that time, the state is busy and mayWrite() is false: the caller writes
    later. Anything else that keeps the lock from being taken means the file is written
    unlocked, as on a file system that offers no locks (a network share without a lock
    service): a lock file that can't serve as one (a folder, a FIFO, a link, dangling or not,
    no permission to open it, a folder where none can be made) must not keep the person's
    settings off the disk for good; a folder that can't take the settings file either makes
    the write itself fail, which says why.

    A lock file that can only be opened for reading (another user's, or immutable) still
    locks where the file system lets a reader lock. Where it doesn't (a network share emulates
    the lock with a byte-range lock, whose exclusive form needs a file opened for writing and
    fails with EBADF), the lock is taken shared: that still keeps out, and waits for, every
    writer that locks exclusively, which is every writer that may write the lock file; only
    writers that can merely read it, as this one, are not kept from each other.

    The lock belongs to this object: two objects of one process exclude each other like two
    processes do. [any thread but audio]
*/
class SettingsFileLock
{
public:
    /** The longest wait of a thread that may wait: one that is not the host's. */
    static constexpr int defaultWaitMs = 1000;

    /** How long a store that is closing waits for the lock, while the file does not change,
        before it writes without it: a holder that works is done within milliseconds, one that
        is stopped may never be. */
    static constexpr int closingWaitMs = 250;

    enum class State
    {
        exclusive,  // held: no other writer reads, merges or writes meanwhile
        shared,     // held shared, the most a lock file opened only for reading gives on some shares
        unlocked,   // no lock to take here: the file is written without one
        busy        // another writer held it all the time the caller waited
    };

    /** Which lock of the file: the one every writer takes, or the one stores that close take
        among themselves once a holder of the first has kept them waiting (one that is stopped
        may keep it for good): those still merge in turn rather than overwrite each other. */
    enum class Purpose { writing, closing };

    explicit SettingsFileLock (const juce::File& settingsFile, int maximumWaitMs = defaultWaitMs, Purpose = Purpose::writing);
    ~SettingsFileLock();

    State getState() const noexcept { return state; }
    bool isLocked() const noexcept { return state == State::exclusive || state == State::shared; }

    /** The lock is held, or there is none to take: the caller may read, merge and write. */
    bool mayWrite() const noexcept { return state != State::busy; }

    /** Reads the settings file for a write (under the lock, or regardless of it when a closing
        store can wait no longer). A file that is there but holds no document, or is blank, and
        has just been changed, is read again after a short pause until it reads the same,
        unchanged, twice: a file that another program is rewriting in place right now (no lock
        of ours keeps it out) must not be taken for a damaged or an empty one. When it keeps
        changing for longer, stillChanging says so. A file last changed a while ago is taken as
        it reads. */
    SettingsFileContent read (SafeXml::Kind kind, SettingsReading reading = SettingsReading::document) const;

    /** The same single read without the lock and without waiting. */
    static SettingsFileContent readOnce (const juce::File& settingsFile, SafeXml::Kind kind,
                                         SettingsReading reading = SettingsReading::document);

    /** The lock file of a settings file ("VeskConvolver2.mvs.lock"; the closing stores' is
        "VeskConvolver2.mvs.closing.lock"). */
    static juce::File lockFileFor (const juce::File& settingsFile, Purpose = Purpose::writing);

private:
    juce::File settingsFile;
    int descriptor = -1;
    State state = State::unlocked;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace kestra
