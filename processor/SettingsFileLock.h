#pragma once

#include "processor/SafeXml.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace kestra
{
/** What a settings file held when it was read. */
struct SettingsFileContent
{
    std::unique_ptr<juce::XmlElement> document;   // null when it holds no document the guarded reader takes
    std::optional<juce::String> text;             // nothing when there is no regular file or it could not be read
    bool exists = false;                          // a regular file is at the path
    bool stillChanging = false;                   // it kept changing while it was read: another program writes it in place
    juce::int64 modifiedNs = -1;                  // its modification time; -1 when it changed during the read

    bool isBlank() const { return text.has_value() && text->trim().isEmpty(); }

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

    Taking it waits at most maximumWaitMs, in short sleeps: a holder only reads and writes one
    small file. When it cannot be had in time (a writer that hangs, a folder where no lock file
    can be made, something other than a regular file at its name), mayWrite() is false; the
    caller then writes nothing and keeps its changes for its next write, so nothing of the
    person's is lost. On a file system that offers no lock at all the file is written unlocked:
    mayWrite() is true, isLocked() false. The lock belongs to this object: two objects of one process exclude each
    other like two processes do. [any thread but audio]
*/
class SettingsFileLock
{
public:
    static constexpr int defaultWaitMs = 1000;

    explicit SettingsFileLock (const juce::File& settingsFile, int maximumWaitMs = defaultWaitMs);
    ~SettingsFileLock();

    bool isLocked() const noexcept { return descriptor >= 0; }

    /** The lock is held, or the file system has no locks to take: the caller may read, merge
        and write. */
    bool mayWrite() const noexcept { return isLocked() || unlockable; }

    /** Reads the settings file while the caller may write it. A file that is there but holds no
        document, or is blank, and has just been changed, is read again after a short pause
        until it reads the same, unchanged, twice: a file that another program is rewriting in
        place right now (no lock of ours keeps it out) must not be taken for a damaged or an
        empty one. When it keeps changing for longer, stillChanging says so. A file last
        changed a while ago is taken as it reads. */
    SettingsFileContent read (SafeXml::Kind kind) const;

    /** The same single read without the lock and without waiting. */
    static SettingsFileContent readOnce (const juce::File& settingsFile, SafeXml::Kind kind);

    /** The lock file of a settings file. */
    static juce::File lockFileFor (const juce::File& settingsFile);

private:
    juce::File settingsFile;
    int descriptor = -1;
    bool unlockable = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace kestra
