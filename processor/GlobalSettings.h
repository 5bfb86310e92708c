#pragma once

#include "processor/SettingsBeyondElement.h"
#include "processor/SettingsFileSave.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestra
{
/** The global settings store: a maker-wide XML file shared by every product of the maker and
    a file of this product, each one element whose attributes are the settings.

    Values changed through a store stay in memory until a save; a save merges only the keys
    this store changed onto the file as it is on disk when it is written, so another store or
    another plug-in instance that saved other keys meanwhile keeps its changes. The read, the
    merge and the write run under the settings lock (SettingsFileLock) that every writer of the
    file takes, in this process and in every other, so no save slips in between. A load never
    drops this store's unsaved changes, nor those that wait to be written. Files are replaced
    atomically.

    A save hands the changes to the process's settings worker (SettingsSaveQueue), which writes
    them as soon as the lock is free; the store's thread (the host's) never syncs, opens a file
    for writing or waits for the lock. A store that is destroyed hands over what it still owes
    and waits a short while at most for the write that takes it; the worker writes it without
    the lock when a holder keeps it too long. A write that fails is listed once, with its
    reason, for takeSettingsSaveProblems; its changes wait for the next save.

    The maker-wide file is shared with other products, which keep in it whatever they like, at
    any size: its settings are read from its root's start tag alone (which must end within a
    settings file's size of the file's start), and every save sets the changed keys in that tag
    in place and keeps every other byte as it was (other products' keys, elements and comments,
    their order, the encoding). The reading and the writing find the tag with one scanner, so
    what a save writes there reads back. The product file is this product's alone: it is read
    as a whole document, and a save writes it anew, its keys sorted.

    A save never writes a file that its reader would refuse: where the changes would take the
    maker-wide file's root start tag past the part of the file that is read, or make the product
    file one the guarded reader refuses (larger than a settings document may be, or with more
    settings than one holds), nothing is written, and the failure is listed once, as any failed
    write is. The changes stay in effect in the process and wait for a save that can write them;
    the file stays as it is, with whatever other products keep in it.

    A file that is there but cannot be read (damaged, cut off, or in a form the guarded reader
    refuses) reads as one without settings, and a save never writes over it: a product file, or
    a maker-wide file whose root's start tag cannot be read, is first renamed aside
    ("VeskConvolver2.mvs.unreadable-20261214-101500") and then written anew. A content already
    kept aside once is not kept again. Renamed files are listed for takeSetAsideSettingsFiles,
    so the person can be told.

    Not thread-safe: each store is used by one thread at a time.
*/
class GlobalSettings
{
public:
    GlobalSettings();
    ~GlobalSettings();

    const juce::String& getProductName() const noexcept { return productName; }
    const juce::String& getMakerName() const noexcept { return makerName; }

    //==============================================================================
    /** (Re)reads the product file (created empty when missing) and returns the tree. */
    juce::XmlElement* loadProductSettings (bool sortAttributes);
    /** Hands this store's changes to the settings worker, which writes them to the product
        file; false while the file's writes fail (the changes wait all the same). */
    bool saveProductSettings();

    juce::String getProductString (const juce::String& key, const juce::String& defaultValue);
    bool getProductBool (const juce::String& key, bool defaultValue);
    int getProductInt (const juce::String& key, int defaultValue);
    double getProductDouble (const juce::String& key, double defaultValue);

    void setProductString (const juce::String& key, const juce::String& value, bool saveNow);
    /** Booleans are stored through this as 1 and 0. */
    void setProductInt (const juce::String& key, int value, bool saveNow);
    void setProductDouble (const juce::String& key, double value, bool saveNow);

    /** Sets the key as a value that completes or repairs the file rather than one the person
        changed: when the save is written, the value goes in only where the file (after what
        other stores of the process handed over before it) still holds expected for the key, the
        text this store read (nothing: the key was missing), so that whatever another store or
        instance saved there since wins. */
    void setProductStringIfUnchanged (const juce::String& key, const juce::String& value, const std::optional<juce::String>& expected);

    //==============================================================================
    /** (Re)reads the maker-wide file and returns the tree; a missing file stays missing until a
        save writes it. */
    juce::XmlElement* loadMakerSettings (bool sortAttributes);
    void saveMakerSettings();

    juce::String getMakerString (const juce::String& key, const juce::String& defaultValue);
    bool getMakerBool (const juce::String& key, bool defaultValue);
    int getMakerInt (const juce::String& key, int defaultValue);
    double getMakerDouble (const juce::String& key, double defaultValue);

    void setMakerString (const juce::String& key, const juce::String& value, bool saveNow);
    void setMakerInt (const juce::String& key, int value, bool saveNow);
    void setMakerDouble (const juce::String& key, double value, bool saveNow);

private:
    /** What a load does when the file is not there. */
    enum class MissingFile { createEmpty, leaveMissing };

    /** One settings file with its tree and the keys changed since the last save. */
    struct SettingsFile
    {
        explicit SettingsFile (MissingFile missing) : whenMissing (missing) {}

        const MissingFile whenMissing;
        std::unique_ptr<juce::XmlElement> tree;
        SettingsBeyondElement beyondTree;       // a shared file's settings past what the tree takes
        SettingsChanges unsaved;
        bool saveOwed = false;                  // a save was handed over: the store's end makes sure of it
    };

    juce::File getProductFile() const;
    juce::File getMakerFile() const;
    juce::String getProductRootName() const;

    SettingsFileTarget productTarget() const;
    SettingsFileTarget makerTarget() const;

    static juce::XmlElement* load (SettingsFile&, const SettingsFileTarget&, bool sortAttributes);
    static bool save (SettingsFile&, const SettingsFileTarget&);
    static juce::XmlElement& treeOf (SettingsFile&, const SettingsFileTarget&);
    static std::optional<juce::String> find (SettingsFile&, const SettingsFileTarget&, const juce::String& key);
    static void set (SettingsFile&, const SettingsFileTarget&, const juce::String& key, SettingsChange);

    juce::String productName, makerName;
    SettingsFile product { MissingFile::createEmpty };

    // Shared by every product of the maker: an empty file would say nothing to any of them, so
    // it comes into being with its first save.
    SettingsFile maker { MissingFile::leaveMissing };

    JUCE_DECLARE_NON_COPYABLE (GlobalSettings)
};

//==============================================================================
// The user folder tree. Folders marked "created" are made (with their parents) when missing;
// symbolic links are resolved to their targets. A folder that cannot be made is still returned.

/** The user's home folder as other desktop programs take it: HOME when it holds an absolute
    path, else (HOME unset, empty or relative) the home folder of the user's account entry; empty
    when neither names one. No separator at the end. */
juce::String getHomePath();
/** The one place that decides where per-user data lives, by the desktop's rule: XDG_DATA_HOME
    when it holds an absolute path (a relative or blank value is ignored), else the home folder
    (getHomePath) + "/.local/share", else "~/.local/share". No separator at the end. */
juce::String getDataHomePath();
/** The user data folder's path before links are resolved: the data home + "/" + maker name. */
juce::String getUserDataFolderPath (const GlobalSettings&);
juce::File getUserDataFolder (const GlobalSettings&);       // created
juce::File getSettingsFolder (const GlobalSettings&);       // created
juce::File getTempFolder (const GlobalSettings&);           // created: the per-user temporary folder
/** The per-user temporary folder, "Temp" under the user data folder: the one folder for the
    temporary and rendered files of the whole system. It is made with mode 0700, and an existing
    one (not a link) of this user is restricted to 0700, so that no other user can list or read
    what lands there. */
juce::File getUserTempFolder (const GlobalSettings&);
/** The folder of rendered IRs (GENERATOR and SPACE SIM), "Renders" under the user data folder,
    made private like the temporary folder. It is no temporary folder: saved projects and presets
    name the files in it. */
juce::File getRendersFolder (const GlobalSettings&);
juce::File getNewsFolder (const GlobalSettings&);           // created private (0700), inside the temp folder
juce::String getNewsFile (const GlobalSettings&);           // folder created, file not
juce::File getPresetsFolder (const GlobalSettings&);        // created
juce::String getDefaultSamplesFolder (const GlobalSettings&); // not created
juce::String getCustomSamplesPath (GlobalSettings&);        // reread from disk on every call
juce::File getSamplesFolder (GlobalSettings&);              // default one created, custom one not
juce::String getProductSettingsFile (const GlobalSettings&);
juce::File getLanguagesFolder (const GlobalSettings&, bool perProduct); // created

/** A settings file that could not be read, renamed aside before a new one was written. */
struct SetAsideSettingsFile
{
    juce::File original, keptAs;
    juce::String reason;    // why the reader refused it, as the guarded reader says it
};

/** The settings files any store of the process has renamed aside since the last call, oldest
    first; each is handed out once. [any thread] */
std::vector<SetAsideSettingsFile> takeSetAsideSettingsFiles();

/** The settings' text forms: integers read their leading number (0 without one); booleans are
    true when the first non-blank character is one of 1 t T y Y. */
int parseSettingInt (const juce::String& text);
double parseSettingDouble (const juce::String& text);
/** The text the store writes for a double: the XML library's own form of a double attribute. */
juce::String settingDoubleText (double value);
bool parseSettingBool (const juce::String& text);
} // namespace kestra
