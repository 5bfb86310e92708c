#include "processor/GlobalSettings.h"

#include "engine/RegularFile.h"
#include "library/AtomicFile.h"
#include "processor/AtomicFileWriter.h"
#include "processor/SafeXml.h"
#include "processor/SettingsFileLock.h"
#include "processor/TextLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
namespace
{
    const juce::String productDisplayName { "Vesk Convolver 2" };
    const juce::String makerDisplayName { "Merrowvale" };
    const juce::String makerFileName { "Merrowvale.mvs" };
    const juce::String makerRootName { "MERROWVALE_GLOBAL_SETTINGS" };
    const juce::String presetsSubFolder { "/Presets/" };
    const juce::String samplesSubFolder { "/Samples/" };

    juce::File resolveLink (const juce::File& f)
    {
        return f.isSymbolicLink() ? f.getLinkedTarget() : f;
    }

    juce::File createdFolder (const juce::String& path)
    {
        auto folder = resolveLink (juce::File (path));

        if (! folder.isDirectory())
            folder.createDirectory();

        return folder;
    }

    /** A folder only its user may enter: made with mode 0700 in one step, so that it is never
        open to others, not even for a moment; an existing one of this user (not a link) loses
        any access of others. A link is followed as createdFolder follows it. */
    juce::File createdPrivateFolder (const juce::String& path)
    {
        const auto bytes = path.toByteString();
        const auto* rawPath = bytes.c_str();

        if (::mkdir (rawPath, S_IRWXU) != 0 && errno == EEXIST)
        {
            struct stat status {};

            if (::lstat (rawPath, &status) == 0 && S_ISDIR (status.st_mode) && status.st_uid == ::getuid()
                && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
                ::chmod (rawPath, S_IRWXU);
        }

        return createdFolder (path);
    }

    juce::String environmentValue (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    /** The text with the root's attributes of these names set to these values: those it has
        are changed where they stand (every one of a repeated name), the others added at the end
        of its start tag. Nothing when the text has no complete start tag. */
    std::optional<juce::String> withRootAttributesSet (const juce::String& text, const std::map<juce::String, juce::String>& values)
    {
        const auto tag = SafeXml::findRootStartTag (text);

        if (! tag.has_value())
            return {};

        struct Edit
        {
            int start, end;
            juce::String replacement;
        };

        std::vector<Edit> edits;
        juce::String added;

        for (const auto& [name, value] : values)
        {
            // The framework's own escaping of an attribute value, which fits either quote.
            juce::XmlElement scratch ("x");
            scratch.setAttribute ("v", value);
            const auto escaped = scratch.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                     .fromFirstOccurrenceOf ("v=\"", false, false)
                                     .upToLastOccurrenceOf ("\"", false, false);
            auto found = false;

            for (const auto& attribute : tag->attributes)
            {
                if (attribute.name == name)
                {
                    edits.push_back ({ attribute.valueStart, attribute.valueEnd, escaped });
                    found = true;
                }
            }

            if (! found)
                added << " " << name << "=\"" << escaped << "\"";
        }

        if (added.isNotEmpty())
            edits.push_back ({ tag->end, tag->end, added });

        // From the end backwards, so that every edit's place is still where the tag was read.
        std::sort (edits.begin(), edits.end(), [] (const Edit& a, const Edit& b) { return a.start > b.start; });
        auto result = text;

        for (const auto& edit : edits)
            result = result.substring (0, edit.start) + edit.replacement + result.substring (edit.end);

        return result;
    }

    juce::CriticalSection setAsideLock;
    std::vector<SetAsideSettingsFile> setAsideFiles;

    /** A file set aside before that holds the same bytes: the damaged content is kept there
        already. Only files of the same size are compared, and none larger than a damaged
        settings file is worth reading again. */
    bool isSetAsideAlready (const juce::File& file)
    {
        constexpr juce::int64 largestCompared = 64 * SafeXml::maximumSettingsBytes;
        const auto size = file.getSize();

        if (size > largestCompared)
            return false;

        for (const auto& kept : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".unreadable-*",
                                                                          juce::File::FollowSymlinks::no))
            if (kept.getSize() == size && vesk::library::haveSameContent (file, kept))
                return true;

        return false;
    }

    /** Renames the file beside itself with the time and, when that name is taken, a number;
        never replaces anything. A content set aside before is not kept twice, so that a file
        damaged again and again in the same way leaves one copy. False when it could not be
        renamed. */
    bool setAside (const juce::File& file)
    {
        if (isSetAsideAlready (file))
            return true;

        auto why = juce::Result::ok();
        SafeXml::parseFile (file, SafeXml::Kind::settings, &why);
        const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

        for (int number = 1; number <= 100; ++number)
        {
            const auto target = file.getSiblingFile (number == 1 ? stem : stem + "-" + juce::String (number));
            int error = 0;

            if (kestra::moveWithoutReplacing (file, target, &error).wasOk())
            {
                const juce::ScopedLock lock (setAsideLock);
                setAsideFiles.push_back ({ file, target, why.getErrorMessage() });
                return true;
            }

            if (error != EEXIST)
                return false;
        }

        return false;
    }

    std::unique_ptr<juce::XmlElement> sortedCopy (const juce::XmlElement& tree)
    {
        struct Attribute { juce::String name, value; };
        std::vector<Attribute> attributes;

        for (int i = 0; i < tree.getNumAttributes(); ++i)
            attributes.push_back ({ tree.getAttributeName (i), tree.getAttributeValue (i) });

        std::stable_sort (attributes.begin(), attributes.end(), [] (const Attribute& a, const Attribute& b)
                          { return a.name.compareIgnoreCase (b.name) < 0; });

        auto sorted = std::make_unique<juce::XmlElement> (tree.getTagName());

        for (const auto& a : attributes)
            sorted->setAttribute (a.name, a.value);

        return sorted;
    }
} // namespace

//==============================================================================
int parseSettingInt (const juce::String& text)
{
    // The leading number held to the range of an int: a longer one must not wrap round to any
    // value at all.
    constexpr auto largest = (juce::int64) std::numeric_limits<int>::max() + 1;
    auto c = text.getCharPointer();

    while (c.isWhitespace())
        ++c;

    const auto negative = *c == '-';

    if (*c == '-' || *c == '+')
        ++c;

    juce::int64 magnitude = 0;

    for (; c.isDigit(); ++c)
        magnitude = std::min (largest, magnitude * 10 + (juce::int64) (*c - '0'));

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                               negative ? -magnitude : magnitude);
}

juce::String settingDoubleText (double value)
{
    juce::XmlElement scratch ("x");
    scratch.setAttribute ("v", value);
    return scratch.getStringAttribute ("v");
}

double parseSettingDouble (const juce::String& text)
{
    return text.getDoubleValue();
}

bool parseSettingBool (const juce::String& text)
{
    const auto first = text.trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

//==============================================================================
GlobalSettings::GlobalSettings()
    : productName (productDisplayName.removeCharacters (" ")),
      makerName (makerDisplayName.removeCharacters (" "))
{
}

GlobalSettings::~GlobalSettings()
{
    // A save that was asked for and could not be made then gets one more try, so that the
    // person's changes do not go with the store.
    if (product.saveOwed && ! product.unsaved.empty())
        saveProductSettings();

    if (maker.saveOwed && ! maker.unsaved.empty())
        saveMakerSettings();
}

juce::File GlobalSettings::getProductFile() const { return juce::File (getProductSettingsFile (*this)); }
juce::File GlobalSettings::getMakerFile() const { return juce::File (getSettingsFolder (*this).getFullPathName() + "/" + makerFileName); }
juce::String GlobalSettings::getProductRootName() const { return productName + "_GLOBAL_SETTINGS"; }

std::vector<SetAsideSettingsFile> takeSetAsideSettingsFiles()
{
    const juce::ScopedLock lock (setAsideLock);
    return std::exchange (setAsideFiles, {});
}

void GlobalSettings::applyChanges (juce::XmlElement& tree, const std::map<juce::String, Change>& changes)
{
    for (const auto& [key, change] : changes)
    {
        if (change.conditional)
        {
            const auto current = tree.hasAttribute (key) ? std::optional<juce::String> (tree.getStringAttribute (key)) : std::nullopt;

            if (current != change.expected)
                continue;
        }

        tree.setAttribute (key, change.value);
    }
}

juce::XmlElement* GlobalSettings::load (SettingsFile& settings, const juce::File& file, const juce::String& rootName,
                                        bool sortAttributes)
{
    if (settings.whenMissing == MissingFile::createEmpty && ! file.existsAsFile())
        file.create();

    // A file of another root name is still taken as the settings element; an empty, unreadable
    // or malformed one reads as a file without settings.
    auto tree = SettingsFileLock::readOnce (file, SafeXml::Kind::settings).document;

    if (tree == nullptr)
        tree = std::make_unique<juce::XmlElement> (rootName);

    // What this store changed and has not saved yet wins over what the file holds.
    applyChanges (*tree, settings.unsaved);

    settings.tree = sortAttributes ? sortedCopy (*tree) : std::move (tree);
    return settings.tree.get();
}

bool GlobalSettings::save (SettingsFile& settings, const juce::File& file, const juce::String& rootName,
                           UnreadableFile whenUnreadable)
{
    // Until this save is made, it is owed.
    settings.saveOwed = true;

    // Every writer of the file takes this lock around its read, merge and write, so that this
    // save merges onto whatever others saved before it and nothing slips in between.
    const SettingsFileLock lock (file);

    if (! lock.mayWrite())
        return false;

    auto content = lock.read (SafeXml::Kind::settings);

    // Another program is rewriting the file in place right now: whatever it is writing would be
    // lost under a new file. The changes go with the next save.
    if (content.stillChanging)
        return false;

    if (content.isUnreadable())
    {
        if (whenUnreadable == UnreadableFile::updateInPlace && content.text.has_value())
        {
            // A file this reader refuses cannot tell what a conditional change expects: every
            // change goes in.
            std::map<juce::String, juce::String> values;

            for (const auto& [key, change] : settings.unsaved)
                values[key] = change.value;

            if (const auto updated = withRootAttributesSet (*content.text, values))
            {
                // Line ends and all else as they were.
                if (writeWholeFile (file, updated->toRawUTF8(), updated->getNumBytesAsUTF8()).failed())
                    return false;

                settings.unsaved.clear();
                settings.saveOwed = false;
                return true;
            }
        }

        if (! setAside (file))
            return false;

        content.document.reset();
    }

    // Merged onto the file as it is now, so that keys saved by others since our last load survive.
    auto tree = content.document != nullptr ? std::move (content.document) : std::make_unique<juce::XmlElement> (rootName);
    applyChanges (*tree, settings.unsaved);
    settings.tree = sortedCopy (*tree);

    // Through the atomic writer: a crash never leaves half a file.
    juce::MemoryOutputStream text;
    settings.tree->writeTo (text);

    if (writeWholeFile (file, text.getData(), text.getDataSize()).failed())
        return false;

    settings.unsaved.clear();
    settings.saveOwed = false;
    return true;
}

juce::XmlElement& GlobalSettings::treeOf (SettingsFile& settings, const juce::File& file, const juce::String& rootName)
{
    if (settings.tree == nullptr)
        load (settings, file, rootName, true);

    return *settings.tree;
}

void GlobalSettings::set (SettingsFile& settings, const juce::File& file, const juce::String& rootName,
                          const juce::String& key, Change change)
{
    auto& tree = treeOf (settings, file, rootName);

    // A change of the person's still waiting to be saved is never made conditional.
    if (const auto pending = settings.unsaved.find (key); pending != settings.unsaved.end() && ! pending->second.conditional)
        change.conditional = false;

    settings.unsaved[key] = change;

    // The tree in memory is what the file held when read, so a conditional change applies there
    // as it would then.
    applyChanges (tree, { { key, std::move (change) } });
}

//==============================================================================
juce::XmlElement* GlobalSettings::loadProductSettings (bool sortAttributes)
{
    return load (product, getProductFile(), getProductRootName(), sortAttributes);
}

bool GlobalSettings::saveProductSettings()
{
    return save (product, getProductFile(), getProductRootName(), UnreadableFile::setAside);
}

juce::String GlobalSettings::getProductString (const juce::String& key, const juce::String& defaultValue)
{
    return treeOf (product, getProductFile(), getProductRootName()).getStringAttribute (key, defaultValue);
}

bool GlobalSettings::getProductBool (const juce::String& key, bool defaultValue)
{
    auto& tree = treeOf (product, getProductFile(), getProductRootName());
    return tree.hasAttribute (key) ? parseSettingBool (tree.getStringAttribute (key)) : defaultValue;
}

int GlobalSettings::getProductInt (const juce::String& key, int defaultValue)
{
    auto& tree = treeOf (product, getProductFile(), getProductRootName());
    return tree.hasAttribute (key) ? parseSettingInt (tree.getStringAttribute (key)) : defaultValue;
}

double GlobalSettings::getProductDouble (const juce::String& key, double defaultValue)
{
    auto& tree = treeOf (product, getProductFile(), getProductRootName());
    return tree.hasAttribute (key) ? parseSettingDouble (tree.getStringAttribute (key)) : defaultValue;
}

void GlobalSettings::setProductString (const juce::String& key, const juce::String& value, bool saveNow)
{
    set (product, getProductFile(), getProductRootName(), key, { value });

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductStringIfUnchanged (const juce::String& key, const juce::String& value, const std::optional<juce::String>& expected)
{
    set (product, getProductFile(), getProductRootName(), key, { value, true, expected });
}

void GlobalSettings::setProductInt (const juce::String& key, int value, bool saveNow)
{
    setProductString (key, juce::String (value), saveNow);
}

void GlobalSettings::setProductDouble (const juce::String& key, double value, bool saveNow)
{
    setProductString (key, settingDoubleText (value), saveNow);
}

//==============================================================================
juce::XmlElement* GlobalSettings::loadMakerSettings (bool sortAttributes)
{
    return load (maker, getMakerFile(), makerRootName, sortAttributes);
}

void GlobalSettings::saveMakerSettings()
{
    // Other products share this file and may write it in forms this reader refuses.
    save (maker, getMakerFile(), makerRootName, UnreadableFile::updateInPlace);
}

juce::String GlobalSettings::getMakerString (const juce::String& key, const juce::String& defaultValue)
{
    return treeOf (maker, getMakerFile(), makerRootName).getStringAttribute (key, defaultValue);
}

bool GlobalSettings::getMakerBool (const juce::String& key, bool defaultValue)
{
    auto& tree = treeOf (maker, getMakerFile(), makerRootName);
    return tree.hasAttribute (key) ? parseSettingBool (tree.getStringAttribute (key)) : defaultValue;
}

int GlobalSettings::getMakerInt (const juce::String& key, int defaultValue)
{
    auto& tree = treeOf (maker, getMakerFile(), makerRootName);
    return tree.hasAttribute (key) ? parseSettingInt (tree.getStringAttribute (key)) : defaultValue;
}

double GlobalSettings::getMakerDouble (const juce::String& key, double defaultValue)
{
    auto& tree = treeOf (maker, getMakerFile(), makerRootName);
    return tree.hasAttribute (key) ? parseSettingDouble (tree.getStringAttribute (key)) : defaultValue;
}

void GlobalSettings::setMakerString (const juce::String& key, const juce::String& value, bool saveNow)
{
    set (maker, getMakerFile(), makerRootName, key, { value });

    if (saveNow)
        saveMakerSettings();
}

void GlobalSettings::setMakerInt (const juce::String& key, int value, bool saveNow)
{
    setMakerString (key, juce::String (value), saveNow);
}

void GlobalSettings::setMakerDouble (const juce::String& key, double value, bool saveNow)
{
    setMakerString (key, settingDoubleText (value), saveNow);
}

//==============================================================================
juce::String getDataHomePath()
{
    // A relative value would put the data under whatever folder the host runs in.
    const auto xdg = environmentValue ("XDG_DATA_HOME");
    if (xdg.startsWithChar ('/'))
        return xdg;

    const auto home = environmentValue ("HOME");
    if (home.trim().isNotEmpty())
        return home + "/.local/share";

    return "~/.local/share";
}

juce::String getUserDataFolderPath (const GlobalSettings& settings)
{
    return getDataHomePath() + "/" + settings.getMakerName();
}

juce::File getUserDataFolder (const GlobalSettings& settings)
{
    return createdFolder (getUserDataFolderPath (settings));
}

juce::File getSettingsFolder (const GlobalSettings& settings)
{
    return createdFolder (getUserDataFolder (settings).getFullPathName() + "/Settings");
}

juce::File getTempFolder (const GlobalSettings& settings)
{
    return getUserTempFolder (settings);
}

juce::File getUserTempFolder (const GlobalSettings& settings)
{
    return createdPrivateFolder (getUserDataFolder (settings).getFullPathName() + "/Temp");
}

juce::File getRendersFolder (const GlobalSettings& settings)
{
    return createdPrivateFolder (getUserDataFolder (settings).getFullPathName() + "/Renders");
}

juce::File getNewsFolder (const GlobalSettings& settings)
{
    return createdPrivateFolder (getTempFolder (settings).getFullPathName() + "/News");
}

juce::String getNewsFile (const GlobalSettings& settings)
{
    return getNewsFolder (settings).getFullPathName() + "/" + settings.getProductName() + ".mvn";
}

juce::File getPresetsFolder (const GlobalSettings& settings)
{
    return createdFolder (getUserDataFolder (settings).getFullPathName() + presetsSubFolder + settings.getProductName());
}

juce::String getDefaultSamplesFolder (const GlobalSettings& settings)
{
    return getUserDataFolder (settings).getFullPathName() + samplesSubFolder + settings.getProductName();
}

juce::String getCustomSamplesPath (GlobalSettings& settings)
{
    settings.loadProductSettings (true);
    auto path = settings.getProductString ("CustomSamplesPath", {});

    if (path.contains ("||"))
    {
        path = path.upToFirstOccurrenceOf ("||", false, false);
        settings.setProductString ("CustomSamplesPath", path, true);
    }

    // A text longer than any path names no folder: the default samples folder serves instead.
    return TextLimits::pathOrEmpty (path);
}

juce::File getSamplesFolder (GlobalSettings& settings)
{
    const auto custom = getCustomSamplesPath (settings);

    if (custom.isNotEmpty())
        return resolveLink (juce::File (custom));

    return createdFolder (getDefaultSamplesFolder (settings));
}

juce::String getProductSettingsFile (const GlobalSettings& settings)
{
    return getSettingsFolder (settings).getFullPathName() + "/" + settings.getProductName() + ".mvs";
}

juce::File getLanguagesFolder (const GlobalSettings& settings, bool perProduct)
{
    const auto base = getUserDataFolder (settings).getFullPathName() + "/Languages/";
    return createdFolder (perProduct ? base + settings.getProductName() : base);
}
} // namespace kestra
