#include "library/BankCategories.h"

#include "library/LibraryXml.h"

namespace vesk::library
{
namespace
{
    std::unique_ptr<juce::XmlElement> newSettingsDocument()
    {
        auto root = std::make_unique<juce::XmlElement> ("VeskConvolver_GENERAL_SETTINGS");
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
        writeLibraryFile (*newSettingsDocument(), settingsFile);
}

Outcome BankCategories::save()
{
    const juce::String title ("Problem saving Categories");

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return Outcome::problem (title, "The Bank folder \"" + bankFolder.getFullPathName() + "\" does not exist.");

    auto document = settingsFile.existsAsFile() ? parseLibraryFile (settingsFile) : newSettingsDocument();

    if (document == nullptr)
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName()
                                            + "\" can't be read, so it was left as it is.");

    auto* categories = document->getChildByName ("CATEGORIES");

    if (categories == nullptr)
        categories = document->createNewChildElement ("CATEGORIES");

    categories->setAttribute ("CatNames", names.joinIntoString ("|"));

    if (! writeLibraryFile (*document, settingsFile))
        return Outcome::problem (title, "The bank settings file \"" + settingsFile.getFullPathName() + "\" could not be written.");

    return Outcome::done();
}

Outcome BankCategories::saveAndReload (const juce::String& problemTitle)
{
    auto saved = save();
    reload();

    if (saved.isProblem())
        saved.title = problemTitle;

    return saved;
}

Outcome BankCategories::add (const juce::String& name)
{
    const juce::String title ("Problem creating Category");

    if (const auto check = checkName (names, name); check.failed())
        return Outcome::problem (title, check.getErrorMessage());

    names.add (name);
    return saveAndReload (title);
}

Outcome BankCategories::rename (const juce::String& oldName, const juce::String& newName)
{
    const juce::String title ("Problem renaming Category");
    const auto index = names.indexOf (oldName);

    if (index < 0)
        return Outcome::problem (title, "The Category \"" + oldName + "\" no longer exists.");

    if (newName == oldName)
        return Outcome::done();

    if (const auto check = checkName (names, newName, oldName); check.failed())
        return Outcome::problem (title, check.getErrorMessage());

    names.set (index, newName);
    return saveAndReload (title);
}

Outcome BankCategories::remove (const juce::String& name)
{
    names.removeString (name);
    return saveAndReload ("Problem deleting Category");
}

Outcome BankCategories::orderByName()
{
    names.sortNatural();
    return saveAndReload ("Problem saving Categories");
}

juce::StringArray BankCategories::readNames (const juce::XmlElement& settingsRoot)
{
    juce::StringArray result;

    if (const auto* categories = settingsRoot.getChildByName ("CATEGORIES"))
        for (const auto& name : juce::StringArray::fromTokens (categories->getStringAttribute ("CatNames"), "|", {}))
            if (name.trim().isNotEmpty() && ! result.contains (name, true))
                result.add (name);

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
