/*
 * Keeps a bank's category names in step with its settings file. setBankFolder fixes the folder and
 * the file, and reload reads the names or has a missing file made. Every change goes through
 * writeNames, which takes the settings lock, reads the file again, applies an edit to the names on
 * disk and writes only bytes that read back with the same names. add, rename, remove and
 * orderByName go through writeAndReload, so names ends as the file holds it. changeOnTheWorker
 * runs a change on the settings queue with a fresh instance, tries again while the lock is busy,
 * and posts the result to the message thread.
 */
#include "library/BankCategories.h"

#include "library/FoldedNameSet.h"
#include "library/LibraryXml.h"
#include "processor/SettingsFileLock.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/TextLimits.h"

#include <juce_events/juce_events.h>

namespace vesk::library
{
namespace
{
    // The smallest document the reader takes: a root of that name with one "CATEGORIES" child and
    // an empty "CatNames". reload writes it for a missing file, and writeNames edits it when there
    // is no file yet.
    std::unique_ptr<juce::XmlElement> newSettingsDocument (const juce::String& rootName)
    {
        auto root = std::make_unique<juce::XmlElement> (rootName);
        root->createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", juce::String());
        return root;
    }
} // namespace

void BankCategories::setBankFolder (const juce::File& folder)
{
    bankFolder = folder;
    // An empty folder gives an empty settings file, not a child of the empty path, so nothing
    // later reads, locks or writes anywhere.
    settingsFile = folder == juce::File() ? juce::File() : folder.getChildFile ("settings.mvs");
}

Outcome BankCategories::reload (NewFile newFile)
{
    // Cleared first, so every early return leaves no names from an earlier folder or file,
    // including a missing folder and an unreadable file.
    names.clear();

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return Outcome::done();

    if (settingsFile.existsAsFile())
    {
        juce::String why;
        names = readNames (settingsFile, &why);

        // why is only set when the parse failed; the names then stay empty and the file is neither
        // rewritten nor replaced.
        if (why.isNotEmpty())
            return unreadableFile ("Problem reading Categories", settingsFile, why + ". Its Categories are not shown");
    }
    else if (newFile == NewFile::here)
    {
        // Never over a file another instance wrote meanwhile.
        writeLibraryFile (*newSettingsDocument (listRootName), settingsFile, SafeXml::Kind::settings, ExistingFile::keep);
    }
    else
    {
        // The missing file is made on the settings worker by a fresh instance that reloads there
        // with NewFile::here, and this instance returns with no names. The folder is captured by
        // value rather than this, so the job does not depend on this object still being there when
        // it runs.
        kestra::SettingsSaveQueue::run (settingsFile, [folder = bankFolder] (bool)
        {
            BankCategories categories;
            categories.setBankFolder (folder);
            categories.reload();
            return true;
        });
    }

    return Outcome::done();
}

Outcome BankCategories::unreadableFile (const juce::String& title, const juce::File& file, const juce::String& why)
{
    return Outcome::problem (title, "The bank settings file \"" + file.getFullPathName() + "\" can't be read: " + why
                                        + ", and the file is left as it is.");
}

namespace
{
    /** The settings document with these names in "CatNames", as the library would write it:
        nothing (why set) unless the reader takes it back with exactly these names. */
    std::optional<juce::MemoryBlock> bytesWithNames (const juce::XmlElement& document, juce::XmlElement& categories,
                                                     const juce::StringArray& toWrite, int count, juce::int64 replacedBytes,
                                                     juce::String& why)
    {
        // Joins only the first count names, so the same edited array can be tried with shorter and
        // shorter runs while the halving search looks for what fits. Each try overwrites the
        // attribute in document, and only the bytes returned are kept.
        categories.setAttribute ("CatNames", toWrite.joinIntoString (juce::String::charToString (BankCategories::separator), 0, count));
        std::unique_ptr<juce::XmlElement> readBack;
        auto bytes = checkedLibraryBytes (document, SafeXml::Kind::settings, replacedBytes, why, &readBack);

        if (! bytes.has_value())
            return {};

        const auto read = BankCategories::readNames (*readBack);
        // The compare goes in order and exactly. A case-folded duplicate, a blank name or one
        // containing the separator changes the count or an entry. For example, "Hall" and "hall"
        // read back as one name, so 1 is not 2 and the write is refused.
        auto same = read.size() == count;

        for (int i = 0; same && i < count; ++i)
            same = read[i] == toWrite[i];

        if (! same)
        {
            why = "its Categories would not read back as they were written";
            return {};
        }

        return bytes;
    }
} // namespace

Outcome BankCategories::writeNames (const juce::String& title, const std::function<juce::Result (juce::StringArray&)>& edit,
                                   const juce::String& rootOfNewFile, juce::StringArray* leftOut)
{
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return Outcome::problem (title, "The Bank folder \"" + bankFolder.getFullPathName() + "\" does not exist.");

    // Waits at most lockWaitMs for another writer. changeOnTheWorker sets this to 0, so its queue
    // tries again instead of blocking the worker.
    const kestra::SettingsFileLock lock (settingsFile, lockWaitMs);
    // Kept on the instance so that changeOnTheWorker can tell a busy lock apart from every other
    // refusal.
    lockWasBusy = ! lock.mayWrite();

    if (lockWasBusy)
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName()
                                            + "\" is being changed elsewhere, so nothing was changed. Please try again.");

    auto content = lock.read (SafeXml::Kind::settings);
    // The document is read under the lock, so the edit applies to the names on disk now. With no
    // file yet, it starts from a new document with the given root.
    auto document = content.exists ? std::move (content.document) : newSettingsDocument (rootOfNewFile);

    if (document == nullptr)
    {
        juce::String why;

        // The locked read gave nothing for an existing file, so the file is parsed again to get
        // the reason. If that parse now works or gives no reason, the file changed between the two
        // reads.
        if (parseLibraryFile (settingsFile, SafeXml::Kind::settings, &why) != nullptr || why.isEmpty())
            why = "it changed while it was read";

        return unreadableFile (title, settingsFile, why);
    }

    const auto onDisk = readNames (*document);
    auto edited = onDisk;

    if (const auto result = edit (edited); result.failed())
    {
        // names is reset to what the file holds, so the caller shows the disk's names even though
        // the edit was refused.
        names = onDisk;
        return Outcome::problem (title, result.getErrorMessage());
    }

    auto* categories = document->getChildByName ("CATEGORIES");

    // A document without the child gets one appended, and all other content is kept.
    if (categories == nullptr)
        categories = document->createNewChildElement ("CATEGORIES");

    // What the write replaces: a file already at the edge of its size may still shrink.
    const auto replacedBytes = content.exists ? replacedBytesAt (settingsFile) : 0;
    juce::String why;
    auto bytes = bytesWithNames (*document, *categories, edited, edited.size(), replacedBytes, why);

    // The longest run of the appended names that fits: both the size and the reader's cost
    // only grow with every name added, so halving finds it in a few tries.
    if (! bytes.has_value() && leftOut != nullptr && edited.size() > onDisk.size())
    {
        auto fits = onDisk.size(), tooMany = edited.size();
        juce::String ignored;
        // The first try uses only the names already on disk. If even those fail, the loop does not
        // run and fitting stays empty. Example: with 10 names on disk and 30 edited, middle 20
        // fails, then 15 fits, then 17, and so on, until tooMany is fits plus one.
        auto fitting = bytesWithNames (*document, *categories, edited, fits, replacedBytes, ignored);

        while (fitting.has_value() && tooMany - fits > 1)
        {
            const auto middle = fits + (tooMany - fits) / 2;

            if (auto tried = bytesWithNames (*document, *categories, edited, middle, replacedBytes, ignored); tried.has_value())
            {
                fits = middle;
                fitting = std::move (tried);
            }
            else
            {
                tooMany = middle;
            }
        }

        // The names from fits on are appended to leftOut in their order, after anything it already
        // held.
        for (int i = fits; i < edited.size(); ++i)
            leftOut->add (edited[i]);

        edited.removeRange (fits, edited.size() - fits);

        // Nothing new fits into a file that is there: it stays as it is.
        if (content.exists && fits == onDisk.size())
        {
            names = onDisk;
            return Outcome::done();
        }

        // fitting is empty when even the names on disk do not fit a new file. The problem below
        // then gives why from the try with all the names.
        bytes = std::move (fitting);
    }

    if (! bytes.has_value())
    {
        names = onDisk;
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName() + "\" was left as it is: " + why + ".");
    }

    // The lock is still held here, since it lives until this method returns, so no other writer
    // can come between the check and the write.
    if (const auto written = kestra::writeWholeFile (settingsFile, *bytes); written.failed())
    {
        names = onDisk;
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName() + "\" could not be written: "
                                            + written.getErrorMessage());
    }

    // names becomes exactly what was written, including a run shortened for leftOut.
    names = edited;
    return Outcome::done();
}

Outcome BankCategories::save()
{
    // This copy replaces the file's names wholesale with this instance's names, whatever another
    // instance wrote meanwhile.
    const auto toWrite = names;
    return writeNames ("Problem saving Categories", [&toWrite] (juce::StringArray& edited)
    {
        edited = toWrite;
        return juce::Result::ok();
    });
}

Outcome BankCategories::writeAndReload (const juce::String& problemTitle, const std::function<juce::Result (juce::StringArray&)>& edit)
{
    auto outcome = writeNames (problemTitle, edit);
    // The reload runs after a failed write too, so names shows the file. The reload's own outcome
    // is dropped and the write's outcome is returned.
    reload();
    return outcome;
}

Outcome BankCategories::add (const juce::String& name)
{
    return writeAndReload ("Problem creating Category", [&name] (juce::StringArray& current)
    {
        if (const auto check = checkName (current, name); check.failed())
            return check;

        current.add (name);
        return juce::Result::ok();
    });
}

Outcome BankCategories::rename (const juce::String& oldName, const juce::String& newName)
{
    // Renaming a known name to itself changes nothing, so the file is not touched. An unknown name
    // goes on to the write, which reports that it is gone.
    if (newName == oldName && names.contains (oldName))
        return Outcome::done();

    return writeAndReload ("Problem renaming Category", [&] (juce::StringArray& current)
    {
        const auto index = current.indexOf (oldName);

        if (index < 0)
            return juce::Result::fail ("The Category \"" + oldName + "\" no longer exists.");

        // oldName is passed as the replaced entry, so the renamed entry does not count as a
        // duplicate of itself. This lets "hall" become "Hall".
        if (const auto check = checkName (current, newName, oldName); check.failed())
            return check;

        current.set (index, newName);
        return juce::Result::ok();
    });
}

Outcome BankCategories::remove (const juce::String& name)
{
    return writeAndReload ("Problem deleting Category", [&name] (juce::StringArray& current)
    {
        current.removeString (name);
        return juce::Result::ok();
    });
}

Outcome BankCategories::orderByName()
{
    return writeAndReload ("Problem saving Categories", [] (juce::StringArray& current)
    {
        current.sortNatural();
        return juce::Result::ok();
    });
}

Outcome BankCategories::addImported (const juce::StringArray& importedNames, juce::StringArray* leftOut)
{
    return writeNames ("Problem saving Categories", [&importedNames] (juce::StringArray& current)
    {
        // An import of a tree of folders may bring as many names as the file holds: one set of
        // them, not a look through all the others for each.
        juce::StringArray merged;
        // Names already in the file come first, so their order is kept and imported names are
        // appended. writeNames' halving relies on that when it trims from the end. Blank names and
        // names containing the separator are dropped, because they would not read back as one
        // name.
        merged.ensureStorageAllocated (current.size() + importedNames.size());
        FoldedNameSet seen ((size_t) (current.size() + importedNames.size()));

        const auto addNew = [&] (const juce::StringArray& toAdd)
        {
            for (const auto& name : toAdd)
                if (name.containsNonWhitespaceChars() && ! name.containsChar (separator) && seen.insertIfNew (name, merged))
                    merged.add (name);
        };

        addNew (current);
        addNew (importedNames);
        current = std::move (merged);
        return juce::Result::ok();
    }, importRootName, leftOut);
}

void BankCategories::changeOnTheWorker (const juce::File& folder, Change change, Told told)
{
    // The deadline is fixed at hand-off, so every try on the worker counts against the same
    // lockPatienceMs.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + lockPatienceMs;
    // This instance exists only to give the queue the settings file's path.
    BankCategories bank;
    bank.setBankFolder (folder);

    kestra::SettingsSaveQueue::run (bank.getSettingsFile(), [folder, change = std::move (change), told = std::move (told), giveUpAt] (bool lastTry)
    {
        BankCategories categories;
        categories.setBankFolder (folder);
        // The lock is tried once per run, and the queue repeats the run in its pauses instead of
        // waiting.
        categories.lockWaitMs = 0;
        // The reload runs on each try, so the change sees the file as it is then; with the default
        // NewFile::here, it may make a missing file.
        categories.reload();
        const auto outcome = change (categories);

        // While the lock is busy, time is left and the queue offers another try, false asks to be
        // run again. Otherwise the outcome, which may be the busy refusal, is reported.
        if (categories.lockWasBusy && ! lastTry && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
            return false;

        // told, the outcome and the names are copied into the call, because this instance is gone
        // by the time the message thread runs it.
        juce::MessageManager::callAsync ([told, outcome, names = categories.names] { told (outcome, names); });
        return true;
    });
}

juce::StringArray BankCategories::readNames (const juce::XmlElement& settingsRoot)
{
    juce::StringArray result;
    const auto* categories = settingsRoot.getChildByName ("CATEGORIES");

    if (categories == nullptr)
        return result;

    const auto text = categories->getStringAttribute ("CatNames");
    FoldedNameSet seen (text.getNumBytesAsUTF8() / 4);

    nameList.forEachEntry (text, [&] (const kestra::ListSplitter::Entry& entry)
    {
        auto name = entry.toString();

        // A later name equal to an earlier one apart from case is not added, so the first one
        // written wins.
        if (name.containsNonWhitespaceChars() && seen.insertIfNew (name, result))
            result.add (std::move (name));
    });

    return result;
}

juce::StringArray BankCategories::readNames (const juce::File& file, juce::String* whyUnreadable)
{
    // For a missing file, whyUnreadable is left untouched, so callers can tell a missing file from
    // an unreadable one.
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    juce::String why;
    const auto root = parseLibraryFile (file, SafeXml::Kind::settings, &why);

    if (root == nullptr && whyUnreadable != nullptr)
        *whyUnreadable = why.isNotEmpty() ? why : juce::String ("it is no XML document");

    return root != nullptr ? readNames (*root) : juce::StringArray();
}

juce::Result BankCategories::checkName (const juce::StringArray& existing, const juce::String& name, const juce::String& replaced)
{
    // Names of blanks only are refused, because readNames would drop them.
    if (name.trim().isEmpty())
        return juce::Result::fail ("The Category name is empty.");

    if (name.containsChar (separator))
        return juce::Result::fail ("A Category name must not contain \"" + juce::String::charToString (separator) + "\".");

    if (name.length() > TextLimits::maximumTextChars)
        return juce::Result::fail ("A Category name may have at most " + juce::String (TextLimits::maximumTextChars) + " characters.");

    // Case is ignored when matching names, but the replaced entry is skipped only when it matches
    // exactly.
    for (const auto& other : existing)
        if (other != replaced && other.equalsIgnoreCase (name))
            return juce::Result::fail ("Another Category with the same name already exists!");

    return juce::Result::ok();
}

juce::String BankCategories::withoutSeparator (const juce::String& name)
{
    return name.replaceCharacter (separator, '-');
}
} // namespace vesk::library
