#pragma once

#include "library/Outcome.h"
#include "processor/ListSplitter.h"
#include "processor/SettingsFileLock.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
/** The categories of one bank and its settings file "settings.mvs": an XML document whose
    first "CATEGORIES" child holds "CatNames", the names joined by "|". The root's name is
    never looked at and every rewrite keeps the root and all other content of the file.

    Reading splits "CatNames" at every "|", drops later duplicates (case ignored), empty names
    and names of blanks only, and keeps the rest exactly as written, in file order; in time
    proportional to the text, however many names it holds. Names are only accepted when they
    read back the same: not empty, no "|", no other category of the same name in any case, and
    no longer than TextLimits::maximumTextChars.

    A write is made only when the system's reader takes the file back with the very names
    written (checkedLibraryBytes: within the size of a settings file less the library's margin,
    and no value that costs the reader too much): otherwise it is refused with the reason and
    the file is left as it was. A file that can't be read (larger than a settings file may be,
    no XML document, no regular file) is never written over.

    Several instances may show the same bank, and an import may be writing it: every change
    (add, rename, remove, order, save, an import's categories) reads the file again and writes
    it under the settings lock (kestra::SettingsFileLock), through the system's one atomic
    writer, so a change applies to the names as they are on disk then and keeps what another
    instance changed before it. The category list's changes are made on the settings worker
    (changeOnTheWorker), so that the host's thread never waits for that lock or the disk.

    [one thread at a time: the category list's on the message thread (reading) and on the
    settings worker (changing), an import's own on the import's thread] */
class BankCategories
{
public:
    /** The bank folder, from findBankFolder: no file (a bank that does not exist) means
        nothing is read, created or written anywhere. */
    void setBankFolder (const juce::File& bankFolder);
    const juce::File& getBankFolder() const noexcept { return bankFolder; }
    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    /** The bank's category names in file order; what save() writes. */
    juce::StringArray names;

    /** Where reload makes a missing settings file: on the calling thread, or on the settings
        worker (the host's thread writes nothing). */
    enum class NewFile { here, byTheWorker };

    /** Reads the names from the settings file without rewriting it. An existing bank folder
        without the file gets a new one ("VeskConvolver_GENERAL_SETTINGS" with an empty
        "CatNames"). A file that can't be read gives no names, is left alone, and comes back as
        the problem "Problem reading Categories" that says why. */
    Outcome reload (NewFile = NewFile::here);

    /** Writes names into "CatNames" of the settings file, keeping everything else in it. A
        file that exists but can't be parsed is not replaced: that is reported. */
    Outcome save();

    /** Each changes the names the file holds now, saves and reloads; a refused name or a
        failed save comes back as a problem ("Problem creating Category", "Problem renaming
        Category", ...). */
    Outcome add (const juce::String& name);
    Outcome rename (const juce::String& oldName, const juce::String& newName);
    Outcome remove (const juce::String& name);      // every entry equal to name, case kept
    Outcome orderByName();                          // natural order, case ignored

    /** Adds every name of importedNames that the file does not hold yet (case ignored) after
        the names it holds, keeping everything else in it; how an import lists the categories
        of the presets it wrote into a new bank, which another instance may have shown or
        changed meanwhile. A file made now has the import's root
        "VeskConvolver2_GENERAL_SETTINGS". names is not reloaded.

        When the file has no room for all of them, the first ones that fit are added and the
        others go to leftOut (when given; the outcome is then done): the presets of an import
        are written by then, and keep their categories whether the list names them or not. */
    Outcome addImported (const juce::StringArray& importedNames, juce::StringArray* leftOut = nullptr);

    /** A change made on categories of their own for the bank folder, read from its file first. */
    using Change = std::function<Outcome (BankCategories&)>;
    /** What a change came to, and the names the file holds after it. */
    using Told = std::function<void (const Outcome&, const juce::StringArray& namesAfter)>;

    /** Hands the change to the settings worker (kestra::SettingsSaveQueue) and returns, so that
        the calling thread (the host's) neither waits for the bank's lock nor writes. While
        another writer holds the lock the worker tries again, in its pauses, for up to
        lockPatienceMs; then the change is refused with the reason and nothing is changed. told
        runs on the message thread once the outcome is known. [message thread] */
    static void changeOnTheWorker (const juce::File& bankFolder, Change change, Told told);

    /** How long a change handed to the worker waits for another writer of the file. */
    static constexpr int lockPatienceMs = 5000;

    /** The names a settings document holds, by the reading rule above. */
    static juce::StringArray readNames (const juce::XmlElement& settingsRoot);
    /** The names a settings file holds: none when it is missing or can't be read, and then
        whyUnreadable (when given) says why, as a clause ("it holds 1,048,683 bytes, ..."); it
        stays empty for a missing file. */
    static juce::StringArray readNames (const juce::File& settingsFile, juce::String* whyUnreadable = nullptr);

    /** What the person is told of a settings file that can't be read, why being the reader's
        reason. */
    static Outcome unreadableFile (const juce::String& title, const juce::File& settingsFile, const juce::String& why);

    /** Whether name may join existing (leaving out the entry replaced, for a rename); the
        error message says why not. */
    static juce::Result checkName (const juce::StringArray& existing, const juce::String& name, const juce::String& replaced = {});

    /** The character that separates the names in "CatNames". */
    static constexpr char separator = '|';
    static constexpr kestra::ListSplitter nameList { separator };

    /** A name that comes from elsewhere (an imported folder's) as a name that reads back as
        one: every separator replaced by "-". */
    static juce::String withoutSeparator (const juce::String& name);

private:
    /** The root of a settings file the category list makes, and of one an import makes. */
    static constexpr const char* listRootName = "VeskConvolver_GENERAL_SETTINGS";
    static constexpr const char* importRootName = "VeskConvolver2_GENERAL_SETTINGS";

    /** Under the settings lock: reads the names the file holds now (those of a new document
        with that root when there is no file), lets edit change them (a failed result is the
        problem's message and nothing is written), writes them once the reader is known to take
        them back as they are, and makes them names. With leftOut, names edit appended that the
        file has no room for are left out (from the last one back) and listed there. */
    Outcome writeNames (const juce::String& problemTitle, const std::function<juce::Result (juce::StringArray&)>& edit,
                        const juce::String& rootOfNewFile = listRootName, juce::StringArray* leftOut = nullptr);
    Outcome writeAndReload (const juce::String& problemTitle, const std::function<juce::Result (juce::StringArray&)>& edit);

    juce::File bankFolder, settingsFile;
    int lockWaitMs = kestra::SettingsFileLock::defaultWaitMs;   // how long a change waits for another writer
    bool lockWasBusy = false;   // the last change was refused because another writer held the lock
};
} // namespace vesk::library
