#include "library/PresetCatalogue.h"

#include "library/LibraryFiles.h"
#include "library/PresetInfo.h"

#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace vesk::library
{
namespace
{
    const juce::StringArray starTexts { "", "*", "* *", "* * *", "* * * *", "* * * * *" };

    bool passesCategoryFilter (const juce::String& filter, const juce::String& category)
    {
        return filter.isEmpty() || category.isEmpty() || filter.containsIgnoreCase (category);
    }

    bool passesSearch (const juce::String& search, const juce::String& name, const PresetInfo& info)
    {
        if (search.isEmpty())
            return true;

        for (const auto* text : { &name, &info.category, &info.tags, &info.author, &info.waveFile, &info.waveFile2 })
            if (text->containsIgnoreCase (search))
                return true;

        return false;
    }

    struct RowOrder
    {
        juce::String attribute;
        int direction;

        int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const
        {
            return direction * compareNamesNaturally (a->getStringAttribute (attribute), b->getStringAttribute (attribute));
        }
    };
} // namespace

/** The records read at the last refresh, each with what identifies the file's content. */
struct PresetCatalogue::ReadCache
{
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {}, changed {};

        bool operator== (const Stamp& other) const noexcept
        {
            return device == other.device && inode == other.inode && size == other.size
                && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
                && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
        }
    };

    struct Entry
    {
        Stamp stamp;
        PresetInfo info;
    };

    std::unordered_map<std::string, Entry> entries;

    static Stamp stampOf (const juce::File& file)
    {
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        return { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
    }

    /** The file's record, parsed again only when the file changed; kept for the next refresh. */
    const PresetInfo& read (const juce::File& file, std::unordered_map<std::string, Entry>& next)
    {
        const auto key = file.getFullPathName().toStdString();
        const auto stamp = stampOf (file);
        const auto previous = entries.find (key);

        if (previous != entries.end() && previous->second.stamp == stamp && stamp.inode != 0)
            return next.insert_or_assign (key, std::move (previous->second)).first->second.info;

        return next.insert_or_assign (key, Entry { stamp, readPresetInfo (file) }).first->second.info;
    }
};

PresetCatalogue::PresetCatalogue()
    : list (std::make_unique<juce::XmlElement> ("VESK2_BANK")),
      readCache (std::make_unique<ReadCache>())
{
}

PresetCatalogue::~PresetCatalogue() = default;

bool PresetCatalogue::refresh()
{
    list = std::make_unique<juce::XmlElement> ("VESK2_BANK");
    numRows = 0;

    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
    {
        readCache->entries.clear();
        return false;
    }

    std::unordered_map<std::string, ReadCache::Entry> stillListed;
    std::vector<std::pair<juce::File, const PresetInfo*>> listed;

    for (const auto& file : findPresetFiles (bankFolder, searchSubfolders))
    {
        const auto& info = readCache->read (file, stillListed);

        if (passesCategoryFilter (categoryFilter, info.category) && passesSearch (searchText, file.getFileNameWithoutExtension(), info))
            listed.emplace_back (file, &info);
    }

    // Appending walks the whole child list each time; prepending from the end does not.
    for (auto entry = listed.rbegin(); entry != listed.rend(); ++entry)
    {
        const auto& [file, info] = *entry;
        auto* item = new juce::XmlElement ("ITEM");
        item->setAttribute ("name", file.getFileNameWithoutExtension());
        item->setAttribute ("category", info->category);
        item->setAttribute ("tags", info->tags);
        item->setAttribute ("rating", info->rating);
        item->setAttribute ("author", info->author);
        item->setAttribute ("mode", info->mode.isEmpty() ? juce::String ("single") : info->mode.toLowerCase());
        item->setAttribute ("ir", juce::String (info->irCount));
        item->setAttribute ("waveFile", existingIrPath (file, info->waveFile));
        item->setAttribute ("waveFile2", existingIrPath (file, info->waveFile2));
        item->setAttribute ("presetPath", file.getFullPathName());
        list->prependChildElement (item);
    }

    readCache->entries = std::move (stillListed);
    numRows = list->getNumChildElements();
    return true;
}

juce::String PresetCatalogue::getRowAttribute (int row, const juce::String& attribute) const
{
    // The framework's child lookup takes a negative index for the first child.
    if (row < 0)
        return {};

    if (const auto* item = list->getChildElement (row))
        return item->getStringAttribute (attribute);

    return {};
}

juce::String PresetCatalogue::getRowWaveFile (int slot, int row) const
{
    return getRowAttribute (row, slot == 1 ? "waveFile2" : "waveFile");
}

juce::String PresetCatalogue::getCellText (int columnId, int row) const
{
    const auto text = getRowAttribute (row, getColumnPropertyName (columnId));
    return columnId == ratingColumn ? ratingStars (text) : text;
}

int PresetCatalogue::findRow (const juce::String& presetPath) const
{
    int row = 0;

    for (const auto* item : list->getChildIterator())
    {
        if (item->getStringAttribute ("presetPath") == presetPath)
            return row;

        ++row;
    }

    return -1;
}

juce::StringArray PresetCatalogue::getListedPresetPaths() const
{
    juce::StringArray paths;

    for (const auto* item : list->getChildIterator())
        paths.add (item->getStringAttribute ("presetPath"));

    return paths;
}

juce::String PresetCatalogue::getColumnPropertyName (int columnId)
{
    for (const auto& column : presetColumns)
        if (column.id == columnId)
            return column.attribute;

    return {};
}

void PresetCatalogue::sortBy (int columnId, bool forwards)
{
    RowOrder order { getColumnPropertyName (columnId), forwards ? 1 : -1 };
    list->sortChildElements (order, true);
}

juce::String ratingStars (const juce::String& storedRating)
{
    const auto value = storedRating.getIntValue();

    if (value == 0)
        return {};

    return juce::isPositiveAndBelow (value, starTexts.size()) ? starTexts[value] : storedRating;
}

juce::String ratingValueFor (const juce::String& menuEntry)
{
    const auto stars = starTexts.indexOf (menuEntry);
    return juce::String (stars > 0 ? stars : 0);
}

juce::StringArray ratingMenuEntries()
{
    auto entries = starTexts;
    entries.set (0, "Reset");
    return entries;
}
} // namespace vesk::library
