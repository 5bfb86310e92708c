#include "library/BankCategories.h"

#include "library/LibraryXml.h"
#include "processor/SettingsFileLock.h"

#include <cstdint>
#include <vector>

namespace vesk::library
{
namespace
{
    /** The names kept so far, found by a hash of their upper-case form: a name equal to one of
        them ignoring case (as the framework compares, a character at a time) is no new name.
        Names stay in the caller's list; the set holds their hashes and indices only, so that a
        file of a hundred thousand names costs no allocation per name. */
    class FoldedNameSet
    {
    public:
        explicit FoldedNameSet (size_t expectedNames)
        {
            size_t size = 64;

            while (size < expectedNames * 2)
                size *= 2;

            slots.assign (size, {});
        }

        /** Whether name is new; if so it is taken as the next entry of kept, which the caller
            adds it to. */
        bool insertIfNew (const juce::String& name, const juce::StringArray& kept)
        {
            if (count * 2 >= slots.size())
                grow();

            const auto hash = foldedHash (name);
            const auto mask = slots.size() - 1;

            for (auto slot = (size_t) hash & mask;; slot = (slot + 1) & mask)
            {
                if (slots[slot].index < 0)
                {
                    slots[slot] = { hash, kept.size() };
                    ++count;
                    return true;
                }

                if (slots[slot].hash == hash && kept[slots[slot].index].equalsIgnoreCase (name))
                    return false;
            }
        }

    private:
        struct Slot
        {
            std::uint64_t hash = 0;
            int index = -1;
        };

        static std::uint64_t foldedHash (const juce::String& name)
        {
            std::uint64_t hash = 14695981039346656037ull;

            for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
                hash = (hash ^ (std::uint64_t) juce::CharacterFunctions::toUpperCase (*c)) * 1099511628211ull;

            return hash ^ (hash >> 29);
        }

        void grow()
        {
            auto old = std::move (slots);
            slots.assign (old.size() * 2, {});
            const auto mask = slots.size() - 1;

            for (const auto& entry : old)
            {
                if (entry.index < 0)
                    continue;

                auto slot = (size_t) entry.hash & mask;

                while (slots[slot].index >= 0)
                    slot = (slot + 1) & mask;

                slots[slot] = entry;
            }
        }

        std::vector<Slot> slots;
        size_t count = 0;
    };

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
    settingsFile = folder == juce::File() ? juce::File() : folder.getChildFile ("settings.mvs");
}

void BankCategories::reload()
{
    names.clear();

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return;

    if (settingsFile.existsAsFile())
        names = readNames (settingsFile);
    else
        // Never over a file another instance wrote meanwhile.
        writeLibraryFile (*newSettingsDocument (listRootName), settingsFile, ExistingFile::keep);
}

Outcome BankCategories::writeNames (const juce::String& title, const std::function<juce::Result (juce::StringArray&)>& edit,
                                   const juce::String& rootOfNewFile)
{
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return Outcome::problem (title, "The Bank folder \"" + bankFolder.getFullPathName() + "\" does not exist.");

    const kestra::SettingsFileLock lock (settingsFile);

    if (! lock.mayWrite())
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName()
                                            + "\" is being changed elsewhere, or can't be locked here, so nothing was changed. Please try again.");

    auto content = lock.read (SafeXml::Kind::settings);
    auto document = content.exists ? std::move (content.document) : newSettingsDocument (rootOfNewFile);

    if (document == nullptr)
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName()
                                            + "\" can't be read, so it was left as it is.");

    auto edited = readNames (*document);

    if (const auto result = edit (edited); result.failed())
    {
        names = edited;
        return Outcome::problem (title, result.getErrorMessage());
    }

    auto* categories = document->getChildByName ("CATEGORIES");

    if (categories == nullptr)
        categories = document->createNewChildElement ("CATEGORIES");

    categories->setAttribute ("CatNames", edited.joinIntoString (juce::String::charToString (separator)));

    if (! writeLibraryFile (*document, settingsFile))
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName() + "\" could not be written.");

    names = edited;
    return Outcome::done();
}

Outcome BankCategories::save()
{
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
    if (newName == oldName && names.contains (oldName))
        return Outcome::done();

    return writeAndReload ("Problem renaming Category", [&] (juce::StringArray& current)
    {
        const auto index = current.indexOf (oldName);

        if (index < 0)
            return juce::Result::fail ("The Category \"" + oldName + "\" no longer exists.");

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

Outcome BankCategories::addImported (const juce::StringArray& importedNames)
{
    return writeNames ("Problem saving Categories", [&importedNames] (juce::StringArray& current)
    {
        // An import of a tree of folders may bring as many names as the file holds: one set of
        // them, not a look through all the others for each.
        juce::StringArray merged;
        merged.ensureStorageAllocated (current.size() + importedNames.size());
        FoldedNameSet seen ((size_t) (current.size() + importedNames.size()));

        const auto addNew = [&] (const juce::StringArray& names)
        {
            for (const auto& name : names)
                if (name.containsNonWhitespaceChars() && ! name.containsChar (separator) && seen.insertIfNew (name, merged))
                    merged.add (name);
        };

        addNew (current);
        addNew (importedNames);
        current = std::move (merged);
        return juce::Result::ok();
    }, importRootName);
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

        if (name.containsNonWhitespaceChars() && seen.insertIfNew (name, result))
            result.add (std::move (name));
    });

    return result;
}

juce::StringArray BankCategories::readNames (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    const auto root = parseLibraryFile (file);
    return root != nullptr ? readNames (*root) : juce::StringArray();
}

juce::Result BankCategories::checkName (const juce::StringArray& existing, const juce::String& name, const juce::String& replaced)
{
    if (name.trim().isEmpty())
        return juce::Result::fail ("The Category name is empty.");

    if (name.containsChar (separator))
        return juce::Result::fail ("A Category name must not contain \"" + juce::String::charToString (separator) + "\".");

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
