#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>

namespace kestra
{
/** A key a settings store changed and has not saved yet. */
struct SettingsChange
{
    juce::String value;
    bool conditional = false;                // goes in only where the file holds expected
    std::optional<juce::String> expected {}; // nothing: the key is missing
};

using SettingsChanges = std::map<juce::String, SettingsChange>;

/** Puts newer changes over older ones, key by key, as if the older ones were applied first: a
    newer change that is not conditional wins; a conditional one is compared with the older
    one's value (an older change of another store, or one of this process still waiting for the
    lock, is what it meets in the file). */
void addNewerChanges (SettingsChanges& older, SettingsChanges newer);

/** Sets the changes on a tree read from the file, conditional ones only where it still holds
    what they expect. */
void applySettingsChanges (juce::XmlElement& tree, const SettingsChanges& changes);

/** The tree's element with its attributes sorted by name, case ignored; no children. */
std::unique_ptr<juce::XmlElement> sortedSettingsCopy (const juce::XmlElement& tree);

/** How a settings file is read. */
enum class SettingsReading
{
    // The whole file as one document, through the guarded reader: at most a settings file's size.
    document,

    // Its root's start tag alone, which must end within a settings file's size of its start: a
    // file other programs share, which may be of any size and hold what the guarded reader
    // refuses. The in-place writer reads it so too, so the two never disagree.
    rootStartTag
};

/** One global settings file: where it is, its root's name for a new file, and how a write
    changes a file that is there. */
struct SettingsFileTarget
{
    enum class Update
    {
        // Written anew from the settings it holds, sorted; one the reader refuses is first renamed
        // aside ("VeskConvolver2.mvs.unreadable-20261214-101500").
        rewrite,

        // The changed keys set in its root's start tag, every other byte kept, whatever the file
        // holds past the tag and however large it is: a file other products share, read by its
        // root's start tag (SettingsReading::rootStartTag). One whose start tag can't be found is
        // renamed aside and written anew.
        inPlace
    };

    juce::File file;
    juce::String rootName;
    Update update = Update::rewrite;

    SettingsReading reading() const noexcept { return update == Update::inPlace ? SettingsReading::rootStartTag : SettingsReading::document; }
};

/** What one read, merge and write of a settings file came to. */
struct SettingsFileWrite
{
    enum class Status
    {
        written,    // the changes are in the file
        later,      // another writer holds the lock, or another program is rewriting the file in place
        failed      // the file could not be written: problem says why
    };

    Status status = Status::later;
    juce::String problem;                       // the system's reason, when failed
};

/** How a write takes the settings lock. */
enum class SettingsLockUse
{
    tryOnce,                // a busy lock makes it "later"
    waitThenWriteUnlocked   // a closing store's: a short wait, then the write goes ahead regardless
};

/** Reads the file, merges the changes onto it as it is now (keys others saved are kept) and
    replaces it through the atomic writer, under the settings lock. A file that is there but
    cannot be read is dealt with as the target says. A file that the reader would refuse once
    the changes are in is not written: the write fails, saying why, and the file is left as it
    is. [any thread but audio] */
SettingsFileWrite writeSettingsChanges (const SettingsFileTarget&, const SettingsChanges&, SettingsLockUse);
} // namespace kestra
