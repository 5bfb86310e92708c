/*
 * Lists, creates, renames and deletes the bank folders under a banks root. BankRows keeps names
 * and folders as parallel arrays, so sorting permutes an index order and rebuilds both, and
 * createTree turns the names into a "BANKS" tree. createBank hands back the folders it made.
 * takeBackNewBank uses them to undo a new bank, but only while it holds nothing but an import's
 * own files and empty folders. BankRename and BankDeletion are planned first, so questions can be
 * asked, and then perform does the move.
 */
#include "library/BankFolders.h"

#include "library/LibraryFiles.h"
#include "library/NameCheck.h"
#include "library/Trash.h"
#include "processor/FolderMaking.h"

#include <cerrno>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::library
{
namespace
{
    const juce::String existingBankMessage ("Another Bank with the same name already exists!");

    /** A step of a bank's deletion on its folder: nothing for a folder gone already, and a
        failure told as "Problem deleting Bank" with its reason. */
    Outcome applyToBankFolder (const juce::File& folder, juce::Result (*step) (const juce::File&))
    {
        // A folder that was never set or is gone already gives done, so deleting a bank removed
        // elsewhere is no problem.
        if (folder == juce::File() || ! somethingExistsAt (folder))
            return Outcome::done();

        if (const auto result = step (folder); result.failed())
            return Outcome::problem ("Problem deleting Bank", result.getErrorMessage());

        return Outcome::done();
    }

    /** The files an import writes into its bank besides presets and copies, and its folders. */
    const juce::StringArray& importedFileNames()
    {
        static const juce::StringArray names { "settings.mvs", "settings.mvs.lock", "settings.mvs.closing.lock" };
        return names;
    }

    const juce::StringArray& importedFolderNames()
    {
        static const juce::StringArray names { "Samples", "Photos" };
        return names;
    }

    /** Whether the entry is a folder (no link) with nothing but such folders below it. */
    bool holdsOnlyEmptyFolders (const juce::File& folder)
    {
        struct stat info {};

        // lstat does not follow links, so a link to a folder counts as something else and stops
        // the take-back.
        if (::lstat (folder.getFullPathName().toByteString().c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        // Any file, link or non-empty folder below makes the whole entry count as holding
        // something.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (! holdsOnlyEmptyFolders (entry.getFile()))
                return false;

        return true;
    }

    /** Removes the folder and the folders below it, deepest first, as far as they are empty. */
    void removeEmptyFolders (const juce::File& folder)
    {
        // rmdir fails on a folder that still holds anything, so such a folder and every folder
        // above it stay. The result is not needed.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            removeEmptyFolders (entry.getFile());

        ::rmdir (folder.getFullPathName().toByteString().c_str());
    }
} // namespace

BankRows BankRows::list (const juce::File& banksRoot, const WalkLimits& limits)
{
    BankRows rows;
    WalkReport report;

    for (const auto& folder : findVisibleSubFolders (banksRoot, &report, limits))
    {
        rows.names.add (folder.getFileName());
        rows.folders.add (folder);
    }

    // The note says whether the walk limits cut the list short.
    rows.limitNote = report.describeLimits (limits, "banks");
    return rows;
}

int BankRows::indexOf (const juce::String& name) const
{
    // true ignores case, so "hall" finds the row "Hall".
    return names.indexOf (name, true);
}

void BankRows::sortByName (bool forwards)
{
    // Indices are sorted instead of the rows, so names and folders move together. The stable sort
    // keeps the order of names that compare equal.
    std::vector<int> order ((size_t) size());
    std::iota (order.begin(), order.end(), 0);
    const auto direction = forwards ? 1 : -1;

    std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
    {
        // With direction -1, a comparison of 1 for ("B", "A") becomes -1, so "B" comes before "A".
        return direction * compareNamesNaturally (names[a], names[b]) < 0;
    });

    BankRows sorted;
    sorted.limitNote = limitNote;

    for (auto index : order)
    {
        sorted.names.add (names[index]);
        sorted.folders.add (folders[index]);
    }

    *this = std::move (sorted);
}

std::unique_ptr<juce::XmlElement> BankRows::createTree() const
{
    auto tree = std::make_unique<juce::XmlElement> ("BANKS");
    const juce::String itemTag ("ITEM");

    // Appending walks the whole list of children each time; prepending from the end does not.
    for (int i = names.size(); --i >= 0;)
    {
        // Going from the last name to the first and prepending each one leaves the children in the
        // order of names.
        auto* item = new juce::XmlElement (itemTag);
        item->setAttribute ("name", names[i]);
        tree->prependChildElement (item);
    }

    return tree;
}

juce::File findBankFolder (const juce::File& banksRoot, const juce::String& bankName)
{
    if (banksRoot == juce::File() || ! banksRoot.isDirectory())
        return {};

    // An empty name is the banks root itself.
    if (bankName.isEmpty())
        return banksRoot;

    // A slash or a leading dot is refused, so a name like ".." or "a/b" never leads outside the
    // root or into a hidden folder.
    if (bankName.containsChar ('/') || bankName.startsWithChar ('.'))
        return {};

    const auto folder = childOf (banksRoot, bankName);
    return folder.isDirectory() ? folder : juce::File();
}

Outcome createBank (const juce::File& banksRoot, const juce::String& name, juce::Array<juce::File>* madeFolders)
{
    const juce::String title ("Problem creating Bank");

    if (const auto nameCheck = checkNameForPath (name, "Bank"); nameCheck.failed())
        return Outcome::problem (title, nameCheck.getErrorMessage());

    const auto folder = childOf (banksRoot, name);

    // Anything at that path refuses the bank, not only a folder.
    if (somethingExistsAt (folder))
        return Outcome::problem (title, existingBankMessage);

    // The banks root may be made on the way too. made.made lists every folder made, for
    // takeBackNewBank.
    const auto made = kestra::makeFolders (folder);

    if (! made.succeeded())
    {
        // The banks root made on the way goes again: a refused bank leaves nothing behind.
        made.takeBack();
        return Outcome::problem (title, "Make sure you have the permissions to create the folder: " + folder.getFullPathName()
                                            + "\n\n" + made.describeFailure());
    }

    if (madeFolders != nullptr)
        *madeFolders = made.made;

    return Outcome::done();
}

void takeBackNewBank (const juce::File& bankFolder, const juce::Array<juce::File>& madeFolders)
{
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return;

    // Any entry that is neither a file the import writes nor one of its folders holding only empty
    // folders means the bank holds something else, and nothing is removed.
    for (const auto& entry : juce::RangedDirectoryIterator (bankFolder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (importedFolderNames().contains (name) ? ! holdsOnlyEmptyFolders (entry.getFile()) : ! importedFileNames().contains (name))
            return;
    }

    for (const auto& name : importedFolderNames())
        removeEmptyFolders (childOf (bankFolder, name));

    for (const auto& name : importedFileNames())
    {
        const auto path = childOf (bankFolder, name).getFullPathName().toByteString();
        struct stat info {};

        // Only regular files are unlinked. lstat leaves a link of that name in place, and the
        // rmdir below then fails.
        if (::lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode))
            ::unlink (path.c_str());
    }

    // If anything is still in the bank folder, the folders made on the way are kept too.
    if (::rmdir (bankFolder.getFullPathName().toByteString().c_str()) != 0)
        return;

    // Walking from the end removes deeper folders before their parents. Each rmdir only removes a
    // folder that is empty.
    for (int i = madeFolders.size(); --i >= 0;)
        if (madeFolders.getReference (i) != bankFolder)
            ::rmdir (madeFolders.getReference (i).getFullPathName().toByteString().c_str());
}

Outcome BankRename::prepare (const juce::File& bankFolder, const juce::String& newName, BankRename& rename)
{
    const juce::String title ("Problem renaming Bank");

    if (const auto nameCheck = checkNameForPath (newName, "Bank"); nameCheck.failed())
        return Outcome::problem (title, nameCheck.getErrorMessage());

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return Outcome::problem (title, "The Bank folder \"" + bankFolder.getFullPathName() + "\" no longer exists.");

    rename.folder = bankFolder;
    rename.newName = newName;
    rename.target = childOf (bankFolder.getParentDirectory(), newName);

    // This early check lets the question be skipped. perform checks again through
    // moveWithoutReplacing, because something may appear at the target meanwhile.
    if (somethingExistsAt (rename.target))
        return Outcome::problem (title, existingBankMessage);

    return Outcome::done();
}

juce::String BankRename::getQuestionText() const
{
    return "The Bank \n\"" + folder.getFullPathName() + "\"\nwill be renamed and moved to:\n\"" + target.getFullPathName()
           + "\"\n\nDo you wish to continue?";
}

Outcome BankRename::perform() const
{
    const juce::String title ("Problem renaming Bank");
    auto error = 0;
    const auto moved = moveWithoutReplacing (folder, target, &error);

    // EEXIST means the target was taken after prepare, and it is told with the same message as
    // prepare's check.
    if (error == EEXIST)
        return Outcome::problem (title, existingBankMessage);

    if (moved.failed())
        return Outcome::problem (title, "\"" + folder.getFileName() + "\" could not be renamed: " + moved.getErrorMessage());

    return Outcome::done();
}

BankDeletion BankDeletion::plan (const BankRows& rows, int row)
{
    // A row out of range gives a deletion with no folder, which applyToBankFolder treats as
    // already done.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};

    return { rows.names[row], rows.folders[row] };
}

juce::String BankDeletion::getFirstQuestionText() const
{
    return "Are you sure you want to delete " + name + "?\n\nThis action will move the entire folder into the trash bin!";
}

juce::String BankDeletion::getSecondQuestionText() const
{
    return "Are you REALLY sure you want to move " + name + " into the trash bin?";
}

Outcome BankDeletion::checkBeforeAsking() const
{
    return applyToBankFolder (folder, checkCanGoToTrash);
}

Outcome BankDeletion::perform() const
{
    return applyToBankFolder (folder, moveToTrash);
}
} // namespace vesk::library
