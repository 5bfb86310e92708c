#include "processor/GlobalSettings.h"

#include "processor/SafeXml.h"
#include "processor/SettingsFileLock.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/TextLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // What a save was asked for and is not known to be in the file goes in now, after a short
    // wait for the lock at most, so that the person's changes do not go with the store.
    if (product.saveOwed)
        SettingsSaveQueue::saveAtClose (productTarget(), std::exchange (product.unsaved, {}));

    if (maker.saveOwed)
        SettingsSaveQueue::saveAtClose (makerTarget(), std::exchange (maker.unsaved, {}));
}

juce::File GlobalSettings::getProductFile() const { return juce::File (getProductSettingsFile (*this)); }
juce::File GlobalSettings::getMakerFile() const { return juce::File (getSettingsFolder (*this).getFullPathName() + "/" + makerFileName); }
juce::String GlobalSettings::getProductRootName() const { return productName + "_GLOBAL_SETTINGS"; }

SettingsFileTarget GlobalSettings::productTarget() const
{
    return { getProductFile(), getProductRootName(), SettingsFileTarget::Update::rewrite };
}

SettingsFileTarget GlobalSettings::makerTarget() const
{
    // Other products share this file: they keep in it whatever they like, in forms and encodings
    // of their own, which this reader may refuse.
    return { getMakerFile(), makerRootName, SettingsFileTarget::Update::inPlace };
}

juce::XmlElement* GlobalSettings::load (SettingsFile& settings, const SettingsFileTarget& target, bool sortAttributes)
{
    const auto& file = target.file;

    // Made by the settings worker: the store's thread (the host's) opens nothing for writing.
    if (settings.whenMissing == MissingFile::createEmpty && ! file.existsAsFile())
        SettingsSaveQueue::run (file, [file] (bool)
        {
            file.create();
            return true;
        });

    // A file of another root name is still taken as the settings element; an empty, unreadable
    // or malformed one reads as a file without settings.
    std::unique_ptr<juce::XmlElement> tree;
    SettingsBeyondElement beyondTree;
    const auto waiting = SettingsSaveQueue::waitingAlongWith (file, [&]
    {
        auto content = SettingsFileLock::readOnce (file, SafeXml::Kind::settings, target.reading());
        tree = std::move (content.document);
        beyondTree = std::move (content.beyondDocument);
    });

    if (tree == nullptr)
        tree = std::make_unique<juce::XmlElement> (target.rootName);

    // What waits for the settings worker, and what this store changed and has not saved yet,
    // win over what the file holds.
    beyondTree.moveInto (*tree, waiting);
    beyondTree.moveInto (*tree, settings.unsaved);
    applySettingsChanges (*tree, waiting);
    applySettingsChanges (*tree, settings.unsaved);

    settings.tree = sortAttributes ? sortedSettingsCopy (*tree) : std::move (tree);
    settings.beyondTree = std::move (beyondTree);
    return settings.tree.get();
}

bool GlobalSettings::save (SettingsFile& settings, const SettingsFileTarget& target)
{
    // Handed to the worker, so it is owed until the store's end has made sure of it.
    settings.saveOwed = true;
    return SettingsSaveQueue::save (target, std::exchange (settings.unsaved, {})) != SettingsSaveQueue::Outcome::failed;
}

juce::XmlElement& GlobalSettings::treeOf (SettingsFile& settings, const SettingsFileTarget& target)
{
    if (settings.tree == nullptr)
        load (settings, target, true);

    return *settings.tree;
}

std::optional<juce::String> GlobalSettings::find (SettingsFile& settings, const SettingsFileTarget& target, const juce::String& key)
{
    if (const auto& tree = treeOf (settings, target); tree.hasAttribute (key))
        return tree.getStringAttribute (key);

    return settings.beyondTree.find (key);
}

void GlobalSettings::set (SettingsFile& settings, const SettingsFileTarget& target, const juce::String& key, SettingsChange change)
{
    auto& tree = treeOf (settings, target);

    // A change of the person's still waiting to be saved here is never made conditional by a
    // later one of this store. Another store's change, waiting for the worker, is what a
    // conditional change compares with, as if it were in the file already.
    if (const auto pending = settings.unsaved.find (key); pending != settings.unsaved.end() && ! pending->second.conditional)
        change.conditional = false;

    settings.unsaved[key] = change;

    // The tree in memory is what the file held when read, so a conditional change applies there
    // as it would then.
    const SettingsChanges changes { { key, std::move (change) } };
    settings.beyondTree.moveInto (tree, changes);
    applySettingsChanges (tree, changes);
}

//==============================================================================
juce::XmlElement* GlobalSettings::loadProductSettings (bool sortAttributes)
{
    return load (product, productTarget(), sortAttributes);
}

bool GlobalSettings::saveProductSettings()
{
    return save (product, productTarget());
}

juce::String GlobalSettings::getProductString (const juce::String& key, const juce::String& defaultValue)
{
    return find (product, productTarget(), key).value_or (defaultValue);
}

bool GlobalSettings::getProductBool (const juce::String& key, bool defaultValue)
{
    const auto text = find (product, productTarget(), key);
    return text.has_value() ? parseSettingBool (*text) : defaultValue;
}

int GlobalSettings::getProductInt (const juce::String& key, int defaultValue)
{
    const auto text = find (product, productTarget(), key);
    return text.has_value() ? parseSettingInt (*text) : defaultValue;
}

double GlobalSettings::getProductDouble (const juce::String& key, double defaultValue)
{
    const auto text = find (product, productTarget(), key);
    return text.has_value() ? parseSettingDouble (*text) : defaultValue;
}

void GlobalSettings::setProductString (const juce::String& key, const juce::String& value, bool saveNow)
{
    set (product, productTarget(), key, { value });

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductStringIfUnchanged (const juce::String& key, const juce::String& value, const std::optional<juce::String>& expected)
{
    set (product, productTarget(), key, { value, true, expected });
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
    return load (maker, makerTarget(), sortAttributes);
}

void GlobalSettings::saveMakerSettings()
{
    save (maker, makerTarget());
}

juce::String GlobalSettings::getMakerString (const juce::String& key, const juce::String& defaultValue)
{
    return find (maker, makerTarget(), key).value_or (defaultValue);
}

bool GlobalSettings::getMakerBool (const juce::String& key, bool defaultValue)
{
    const auto text = find (maker, makerTarget(), key);
    return text.has_value() ? parseSettingBool (*text) : defaultValue;
}

int GlobalSettings::getMakerInt (const juce::String& key, int defaultValue)
{
    const auto text = find (maker, makerTarget(), key);
    return text.has_value() ? parseSettingInt (*text) : defaultValue;
}

double GlobalSettings::getMakerDouble (const juce::String& key, double defaultValue)
{
    const auto text = find (maker, makerTarget(), key);
    return text.has_value() ? parseSettingDouble (*text) : defaultValue;
}

void GlobalSettings::setMakerString (const juce::String& key, const juce::String& value, bool saveNow)
{
    set (maker, makerTarget(), key, { value });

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
juce::String getHomePath()
{
    // A relative value would put the files under whatever folder the host runs in, an empty one
    // under "/" (where a host run as root may write).
    if (const auto home = environmentValue ("HOME"); home.startsWithChar ('/'))
        return home;

    const auto bufferSize = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (bufferSize > 0 ? bufferSize : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;

    while (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize (buffer.size() * 2);

    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return juce::String::fromUTF8 (found->pw_dir);

    return {};
}

juce::String getDataHomePath()
{
    // A relative value would put the data under whatever folder the host runs in.
    const auto xdg = environmentValue ("XDG_DATA_HOME");
    if (xdg.startsWithChar ('/'))
        return xdg;

    if (const auto home = getHomePath(); home.isNotEmpty())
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
