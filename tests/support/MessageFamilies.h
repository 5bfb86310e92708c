#pragma once

#include "library/BankCategories.h"
#include "library/BankFolders.h"
#include "library/BankImport.h"
#include "library/PresetDeletion.h"
#include "library/PresetSaving.h"
#include "processor/FolderMaking.h"
#include "processor/GlobalSettings.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/RefusedCalls.h"
#include "support/ScopedMount.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <vector>

/** The messages of the settings, writer, trash and import families as the person meets them:
    each made by running the system's own code on a failure made for it, in a folder of the
    caller's, with paths as long as a user's library gives them. For the tests and the pictures
    that show each message whole in the editor at its smallest and its largest size.
*/
namespace vesk::test
{
struct FamilyMessage
{
    juce::String id;            // "settings-kept-aside", ...: the picture's name
    juce::String title, text;
    bool warns = true;          // a warning (else it only informs)
    bool isNotice = false;      // told through the processor's notice (else the browser's message)
};

/** The messages' ids, in the order makeFamilyMessages makes them. Those marked needing a mount
    are made only where a file system can be mounted (the superuser). */
inline const juce::StringArray& familyMessageIds()
{
    static const juce::StringArray ids { "settings-kept-aside", "settings-fifo", "settings-no-folder",
                                         "writer-fifo-preset", "writer-disk-full", "writer-samples-blocked", "writer-category-fifo",
                                         "trash-preset-home-blocked", "trash-bank-home-blocked", "trash-preset-read-only-drive",
                                         "trash-preset-full-drive", "trash-bank-drive-top", "trash-bank-drive-inside", "trash-preset-inner-mount",
                                         "import-exists", "import-bank-not-made", "import-samples-not-made", "import-none-found",
                                         "import-refused", "import-renamed" };
    return ids;
}

namespace familyDetail
{
    /** An environment variable set for the object's lifetime (the test support's own is not in
        every program that includes this). */
    struct Variable
    {
        Variable (const char* variableName, const juce::String& value) : name (variableName)
        {
            if (const auto* old = std::getenv (name))
                previous = juce::String::fromUTF8 (old);

            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~Variable()
        {
            if (previous.has_value())
                ::setenv (name, previous->toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::optional<juce::String> previous;
    };

    inline juce::File folderIn (const juce::File& parent, const juce::String& path)
    {
        const auto folder = parent.getChildFile (path);
        folder.createDirectory();
        return folder;
    }

    inline juce::File fileIn (const juce::File& folder, const juce::String& name, const juce::String& text = "data")
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    inline juce::File fifoIn (const juce::File& folder, const juce::String& name)
    {
        const auto fifo = folder.getChildFile (name);
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
        return fifo;
    }

    /** A preset document as the processor writes one, enough for the library's save. */
    inline std::unique_ptr<juce::XmlElement> presetDocument()
    {
        auto document = std::make_unique<juce::XmlElement> ("VeskConvolver2_SETTINGS");
        document->createNewChildElement ("STATE")->setAttribute ("Wet", 0.5);
        document->createNewChildElement ("ATTRIBUTES")->setAttribute ("Category", "Halls");
        return document;
    }

    inline void add (std::vector<FamilyMessage>& messages, const juce::String& id, const library::Outcome& outcome)
    {
        messages.push_back ({ id, outcome.title, outcome.message });
    }
} // namespace familyDetail

/** Makes the messages in folder (which it fills); see familyMessageIds. */
inline std::vector<FamilyMessage> makeFamilyMessages (const juce::File& folder)
{
    using namespace familyDetail;
    std::vector<FamilyMessage> messages;

    const auto home = folderIn (folder, "home/someone");
    const auto library = folderIn (home, "Music/Impulse Responses/Merrowvale Libraries");
    const auto bank = folderIn (library, "Large Halls and Churches");
    const auto preset = fileIn (bank, "Cathedral with long tail.mvp", "preset");

    // Settings: a file kept aside, a file that is a FIFO, a data folder that can't be made.
    {
        const auto dataHome = folderIn (home, ".local/share");
        const Variable xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
        kestra::GlobalSettings store;
        const auto settingsFile = juce::File (kestra::getProductSettingsFile (store));
        kestra::takeSettingsSaveProblems();
        kestra::takeSetAsideSettingsFiles();

        fileIn (settingsFile.getParentDirectory(), settingsFile.getFileName(), "<VeskConvolver2_GLOBAL_SETTINGS WindowSize=\"1");
        store.loadProductSettings (true);
        store.setProductString ("Key", "value", true);

        // The settings worker writes (and sets the unreadable file aside) after the save returns.
        kestra::SettingsSaveQueue::waitUntilIdle (5000);
        messages.push_back ({ "settings-kept-aside", "Settings file could not be read",
                              VeskConvolver2AudioProcessor::describeSetAsideSettingsFiles (kestra::takeSetAsideSettingsFiles()), true, true });

        settingsFile.deleteFile();
        fifoIn (settingsFile.getParentDirectory(), settingsFile.getFileName());
        kestra::GlobalSettings().setProductString ("Key", "value", true);
        messages.push_back ({ "settings-fifo", "Problem saving Settings",
                              VeskConvolver2AudioProcessor::describeSettingsSaveProblems (kestra::takeSettingsSaveProblems()), true, true });
        settingsFile.deleteFile();

        const auto blockedHome = folderIn (home, ".local/share/other");
        fileIn (blockedHome, "Merrowvale");
        const Variable otherXdg ("XDG_DATA_HOME", blockedHome.getFullPathName());
        kestra::GlobalSettings().setProductString ("Key", "value", true);
        messages.push_back ({ "settings-no-folder", "Problem saving Settings",
                              VeskConvolver2AudioProcessor::describeSettingsSaveProblems (kestra::takeSettingsSaveProblems()), true, true });
    }

    // Writer: a preset onto a FIFO, onto a full disk, a Samples folder that can't be made, a bank
    // settings file that is a FIFO.
    {
        auto document = presetDocument();
        library::PresetSave save;
        save.bankFolder = bank;
        save.target = fifoIn (bank, "Plate from the FIFO.mvp");
        save.existing = library::ExistingFile::replace;
        add (messages, "writer-fifo-preset", library::savePresetFile (*document, save));

        save.target = bank.getChildFile ("Chamber on a full disk.mvp");
        std::optional<library::Outcome> full;
        // The flush meets the full disk (a refused write would also refuse the sanitizers' own).
        runWithCallsRefused ({ SYS_fsync }, ENOSPC, [&] { full = library::savePresetFile (*document, save); });
        add (messages, "writer-disk-full", full.value_or (library::Outcome::problem ("Problem saving Preset", "(no seccomp filter here)")));

        const auto otherBank = folderIn (library, "Plates and Springs");
        fileIn (otherBank, "Samples");
        save.bankFolder = otherBank;
        save.target = otherBank.getChildFile ("Spring.mvp");
        save.copySamples = true;
        save.irPaths = { fileIn (home, "Spring Reverb.wav").getFullPathName(), {} };
        add (messages, "writer-samples-blocked", library::savePresetFile (*document, save));

        const auto categories = folderIn (library, "Rooms");
        fifoIn (categories, "settings.mvs");
        library::BankCategories list;
        list.setBankFolder (categories);
        add (messages, "writer-category-fifo", list.add ("Small Rooms"));
    }

    // Trash: the home trash blocked, a drive that is read-only, a drive that is full, a bank that
    // is the top folder of a drive, a bank with a drive mounted inside it, a preset on a mount of
    // a folder inside a drive.
    {
        const auto dataHome = folderIn (home, ".local/share/blocked");
        fileIn (dataHome, "Trash");
        const Variable xdg ("XDG_DATA_HOME", dataHome.getFullPathName());

        add (messages, "trash-preset-home-blocked", library::PresetDeletion::plan (preset, "Cathedral with long tail", bank, false).perform());
        add (messages, "trash-bank-home-blocked", library::BankDeletion { bank.getFileName(), bank }.perform());

        for (const auto& [id, options] : { std::pair<juce::String, juce::String> { "trash-preset-read-only-drive", "size=4m" },
                                           std::pair<juce::String, juce::String> { "trash-preset-full-drive", "size=256k" } })
        {
            const auto drive = folderIn (folder, "media/someone/USB Stick " + id);
            const auto mount = ScopedMount::tmpfs (drive, options);

            if (! mount.isMounted())
                continue;

            const auto driveBank = folderIn (drive, "Merrowvale Libraries/Large Halls and Churches");
            const auto drivePreset = fileIn (driveBank, "Cathedral with long tail.mvp", "preset");

            if (id.contains ("read-only"))
            {
                mount.remountReadOnly();
            }
            else
            {
                juce::FileOutputStream filler (drive.getChildFile ("filler"));
                const juce::MemoryBlock block (4096, true);

                while (filler.write (block.getData(), block.getSize()) && filler.getPosition() < (1 << 20))
                    filler.flush();
            }

            const Variable homeXdg ("XDG_DATA_HOME", folderIn (home, ".local/share").getFullPathName());
            add (messages, id, library::PresetDeletion::plan (drivePreset, "Cathedral with long tail", driveBank, false).perform());
        }

        const auto stickBank = folderIn (library, "Large Halls and Churches on the USB Stick");
        const auto stick = ScopedMount::tmpfs (stickBank, "size=1m");

        if (stick.isMounted())
            add (messages, "trash-bank-drive-top", library::BankDeletion { stickBank.getFileName(), stickBank }.perform());

        const auto holdingBank = folderIn (library, "Large Halls and Churches with the USB Stick inside");
        const auto inside = ScopedMount::tmpfs (folderIn (holdingBank, "Samples/USB Stick"), "size=1m");

        if (inside.isMounted())
            add (messages, "trash-bank-drive-inside", library::BankDeletion { holdingBank.getFileName(), holdingBank }.checkBeforeAsking());

        const auto sharedBank = folderIn (folder, "Shared Libraries/Large Halls and Churches");
        const auto sharedPreset = fileIn (sharedBank, "Cathedral with long tail.mvp", "preset");
        const auto shownBank = folderIn (folder, "Shown Libraries/Large Halls and Churches");
        const auto shown = ScopedMount::bind (sharedBank, shownBank, false);

        if (shown.isMounted())
            add (messages, "trash-preset-inner-mount",
                 library::PresetDeletion::plan (shownBank.getChildFile (sharedPreset.getFileName()), "Cathedral with long tail", shownBank, false)
                     .perform());
    }

    // Import: a taken name, a bank that can't be made, a Samples folder that can't be made,
    // nothing found, every IR refused, categories renamed.
    {
        messages.push_back ({ "import-exists", "Import Error",
                              "A Bank with the same name is already installed. Please, rename the destination to continue." });

        const auto blockedRoot = fileIn (home, "Banks on a file");
        add (messages, "import-bank-not-made", library::createBank (blockedRoot.getChildFile ("Banks"), "Large Halls and Churches"));

        const auto newBank = folderIn (library, "Imported Halls");
        fileIn (newBank, "Samples");
        messages.push_back ({ "import-samples-not-made", "Import Error", kestra::makeFolders (newBank.getChildFile ("Samples")).describeFailure() });

        for (const auto& message : library::describeImport ({}, 0))
            messages.push_back ({ "import-none-found", message.title, message.text, message.warns });

        const auto source = folderIn (home, "Downloads/Free Impulse Responses Collection 2024/Halls and Churches");

        for (int i = 1; i <= 24; ++i)
            fileIn (source, "Cathedral of the Northern Coast " + juce::String (i) + " long tail.wav", "no audio in here");

        library::BankImportJob job;
        job.bankFolder = folderIn (library, "Refused Halls");
        job.soundTemplate = presetDocument();
        job.items = library::planBankImport (source, true);
        const auto refused = library::runBankImport (job);

        for (const auto& message : library::describeImport (refused, 24))
            messages.push_back ({ "import-refused", message.title, message.text, message.warns });

        library::BankImportResult renamed;
        renamed.renamedCategories = { "Halls|Large as Halls-Large", "Churches|Stone|Old as Churches-Stone-Old" };

        for (const auto& message : library::describeImport (renamed, 2))
            messages.push_back ({ "import-renamed", message.title, message.text, message.warns });
    }

    return messages;
}
} // namespace vesk::test
