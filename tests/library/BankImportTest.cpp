/*
 * Each test builds a source tree of small generated IRs, turns it into a BankImportJob by planning
 * the walk, and checks the bank folder and the BankImportResult that runBankImport or a
 * BankImportThread leaves. ImportTree makes the fixed tree in its constructor. jobFor creates the
 * bank folder under banksRoot and takes both the processor's current preset and the planned items
 * at that moment, so changes made to the source after jobFor reach only the run. ImportPanel
 * drives the same import through the page's import window; results arrive on a page timer poll, so
 * finishImport waits for the thread and then advances the page timers.
 */
#include "BrowserPageTestSupport.h"

#include "library/AtomicFile.h"
#include "library/BankCategories.h"
#include "library/BankImport.h"
#include "library/LibraryXml.h"
#include "processor/SettingsFileLock.h"
#include "support/AudioFileBytes.h"
#include "support/FifoGuard.h"
#include "support/ScopedMount.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

// The bank import: the walk and its pairs, the presets, copies and settings file it writes,
// stopping half-way, and the panel that runs it off the message thread.

using namespace vesk::test;
using vesk::library::BankImportJob;
using vesk::library::BankImportResult;

namespace
{
/** A small IR the loader takes, WAV or AIFF after its name; each one's bytes its own. */
juce::File writeIr (const juce::File& folder, const juce::String& name)
{
    // One counter serves every call, and only one branch's ++frames runs, so each IR has one frame
    // more than the one before, starting at 101, and no two IRs have the same bytes.
    static int frames = 100;
    const auto file = folder.getChildFile (name);
    // Names ending in .aif or .aiff, in any case, become 16-bit AIFF files; every other name
    // becomes a 48 kHz WAV.
    const auto isAiff = name.endsWithIgnoreCase (".aif") || name.endsWithIgnoreCase (".aiff");
    EXPECT_TRUE (AudioFileBytes::writeTo (file, isAiff ? AudioFileBytes::aiff (16, ++frames) : AudioFileBytes::plainWave (48000, ++frames)));
    return file;
}

struct ImportTree : BrowserPageFixture
{
    // The tree holds two left/right pairs, a lone Hall.wav whose preset name clashes with the Hall
    // pair, and two Room IRs in different folders. It also has one IR two folders deep, hidden
    // entries and a text file to be skipped, and two links that lead back up the tree and would
    // loop any walk that follows them.
    ImportTree()
    {
        writeIr (source, "Hall l.wav");
        writeIr (source, "Hall r.wav");
        writeIr (source, "Hall.wav");
        writeIr (source, "Stage left.wav");
        writeIr (source, "Stage right.wav");
        writeIr (source, ".hidden.wav");
        writeFile (source, "notes.txt", "not an IR");

        const auto rooms = makeFolder (source, "Rooms");
        const auto plates = makeFolder (source, "Plates");
        writeIr (rooms, "Room.WAV");
        writeFile (rooms, "cover.jpg", "rooms picture");
        writeIr (plates, "Room.aiff");
        writeFile (plates, "cover.jpg", "plates picture");
        writeIr (makeFolder (makeFolder (source, "Halls"), "Large"), "Big.aif");
        writeIr (makeFolder (source, ".git"), "Ignored.wav");

        makeLink (source.getChildFile ("Rooms/back to source"), "..");
        makeLink (source.getChildFile ("loop"), ".");
    }

    BankImportJob jobFor (const juce::String& bankName, bool copySamples)
    {
        // The bank folder exists before the run; the job only writes into it.
        const auto bankFolder = makeFolder (banksRoot, bankName);
        BankImportJob job;
        job.bankFolder = bankFolder;
        job.copySamples = copySamples;
        job.searchForPhotos = true;
        // The processor's current preset becomes the template every imported preset starts from,
        // taken when the job is made.
        job.soundTemplate = std::shared_ptr<const juce::XmlElement> (processor->getPresetXML (false));
        // Planned with pairing on, from the source as it is at this moment.
        job.items = vesk::library::planBankImport (source, true);
        return job;
    }

    BankImportResult import (const BankImportJob& job, const std::function<bool()>& shouldStop = {})
    {
        BankImportResult result;
        // Runs the import under finishWithin's 60-second bound.
        finishWithin (60.0, "bank import", [&] { result = vesk::library::runBankImport (job, shouldStop); });
        return result;
    }


    // File names only, without recursing, sorted ignoring case; Hall 2.mvp comes before Hall.mvp
    // because a space sorts before a dot.
    static juce::StringArray namesIn (const juce::File& folder, const juce::String& pattern)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
            names.add (file.getFileName());

        names.sort (true);
        return names;
    }

    // A member with an initializer, so the Source folder exists before the constructor body writes
    // into it.
    juce::File source = makeFolder (work.get(), "Source");
};
} // namespace

TEST_F (ImportTree, theWalkFindsEveryIrOnceAndPairsLeftWithRight)
{
    std::vector<vesk::library::ImportItem> items;
    // The links back to the source and to itself must not make the walk run on or find an IR
    // twice; 30 seconds bounds the walk.
    finishWithin (30.0, "the walk over a tree with link loops", [&] { items = vesk::library::planBankImport (source, true); });

    juce::StringArray found;

    // Each item prints as its preset name, its category in angle brackets, its IR and, for a pair,
    // the partner.
    for (const auto& item : items)
        found.add (item.presetName + " <" + item.category + "> " + item.ir.getFileName()
                   + (item.isPair() ? " + " + item.partner.getFileName() : juce::String()));

    // Items come in the order of their IR paths below the source, so Hall l.wav precedes Hall.wav
    // (a space before a dot) and Halls/Large/Big.aif follows both. Root-level IRs have an empty
    // category.
    EXPECT_EQ (found, juce::StringArray ({ "Hall <> Hall l.wav + Hall r.wav", "Hall <> Hall.wav", "Big <Halls/Large> Big.aif",
                                           "Room <Plates> Room.aiff", "Room <Rooms> Room.WAV", "Stage <> Stage left.wav + Stage right.wav" }));

    // Without pairing every IR stands alone: the five at the root plus Room.WAV, Room.aiff and
    // Big.aif make 8.
    const auto unpaired = vesk::library::planBankImport (source, false);
    EXPECT_EQ (unpaired.size(), 8u);

    for (const auto& item : unpaired)
        EXPECT_FALSE (item.isPair());
}

// An import of a folder that holds the home trash (the data home itself) takes nothing that was
// thrown away; a folder of the person's that is merely named "Trash" is imported as any other.
TEST_F (ImportTree, nothingInTheTrashIsImported)
{
    // The trash folder lies in the data home, so importing the data home itself walks past the
    // trash's files folder.
    const auto dataHome = trash.folder().getParentDirectory();
    writeIr (makeFolder (makeFolder (dataHome, "Trash"), "files"), "Thrown away.wav");
    writeIr (makeFolder (makeFolder (dataHome, "Old"), "Trash"), "Kept.wav");

    juce::StringArray found;

    for (const auto& item : vesk::library::planBankImport (dataHome, true))
        found.add (item.presetName + " <" + item.category + ">");

    // Only the IR below Old/Trash is found, with that path as its category.
    EXPECT_EQ (found, juce::StringArray ({ "Kept <Old/Trash>" }));
}

TEST_F (ImportTree, copiesAndPresetsGetNamesOfTheirOwnAndLoadAsTheyWere)
{
    const auto job = jobFor ("Imported", true);
    const auto result = import (job);
    const auto bankFolder = job.bankFolder;

    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    EXPECT_FALSE (result.cancelled);
    // Clashing preset names take a number. The Hall pair comes first in walk order and keeps Hall,
    // so the lone Hall.wav becomes Hall 2. Plates/Room.aiff comes before Rooms/Room.WAV and keeps
    // Room.
    EXPECT_EQ (namesIn (bankFolder, "*.mvp"), juce::StringArray ({ "Big.mvp", "Hall 2.mvp", "Hall.mvp", "Room 2.mvp", "Room.mvp", "Stage.mvp" }));

    const auto hall = bankFolder.getChildFile ("Hall.mvp");
    // A pair is written as true stereo, with the left IR as WaveFile and the right as WaveFile2,
    // both as paths inside Samples relative to the bank.
    EXPECT_EQ (presetStateValue (hall, "ConvolutionMode"), "TRUE STEREO");
    EXPECT_EQ (presetStateValue (hall, "WaveFile"), "Samples/Hall l.wav");
    EXPECT_EQ (presetStateValue (hall, "WaveFile2"), "Samples/Hall r.wav");
    EXPECT_EQ (presetStateValue (bankFolder.getChildFile ("Hall 2.mvp"), "ConvolutionMode"), "SINGLE");
    EXPECT_EQ (presetStateValue (bankFolder.getChildFile ("Hall 2.mvp"), "WaveFile2"), "");
    // Copies keep the folders they came from below Samples, so the two Room IRs do not collide.
    EXPECT_EQ (presetStateValue (bankFolder.getChildFile ("Room.mvp"), "WaveFile"), "Samples/Plates/Room.aiff");
    EXPECT_EQ (presetStateValue (bankFolder.getChildFile ("Room 2.mvp"), "WaveFile"), "Samples/Rooms/Room.WAV");
    EXPECT_EQ (presetAttribute (bankFolder.getChildFile ("Big.mvp"), "Category"), "Halls/Large");

    // Each folder's own picture, the second under a number of its own.
    EXPECT_EQ (namesIn (bankFolder.getChildFile ("Photos"), "*"), juce::StringArray ({ "cover 2.jpg", "cover.jpg" }));
    // Room 2's PhotoFile points below Photos to the copy of Rooms/cover.jpg, which reading its
    // text confirms.
    EXPECT_EQ (bankFolder.getChildFile ("Photos").getChildFile (presetStateValue (bankFolder.getChildFile ("Room 2.mvp"), "PhotoFile")
                                                                     .fromFirstOccurrenceOf ("Photos/", false, false))
                   .loadFileAsString(),
               "rooms picture");

    // Only non-empty categories are listed in the bank settings; root IRs add none.
    EXPECT_EQ (vesk::library::BankCategories::readNames (bankFolder.getChildFile ("settings.mvs")),
               juce::StringArray ({ "Halls/Large", "Plates", "Rooms" }));
    // A new settings file gets this tag; an existing one keeps its own, as the settings-lock test
    // shows.
    EXPECT_EQ (juce::parseXML (bankFolder.getChildFile ("settings.mvs"))->getTagName(), "VeskConvolver2_GENERAL_SETTINGS");

    // Loading the preset resolves its relative paths against the bank folder, giving the copies'
    // full paths.
    processor->loadPresetFile (hall.getFullPathName());
    EXPECT_EQ (processor->getIrPath (0), bankFolder.getChildFile ("Samples/Hall l.wav").getFullPathName());
    EXPECT_EQ (processor->getIrPath (1), bankFolder.getChildFile ("Samples/Hall r.wav").getFullPathName());
}

TEST_F (ImportTree, withoutCopiesThePresetsFindTheSourceFiles)
{
    const auto job = jobFor ("Linked", false);
    const auto result = import (job);
    ASSERT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

    // Without copies no Samples folder is made, the sample paths climb out of the bank with ../ to
    // reach the source, and no photo is referenced.
    EXPECT_FALSE (job.bankFolder.getChildFile ("Samples").exists());
    const auto room = job.bankFolder.getChildFile ("Room 2.mvp");
    EXPECT_TRUE (presetStateValue (room, "WaveFile").startsWith ("../"));
    EXPECT_EQ (presetStateValue (room, "PhotoFile"), "");

    processor->loadPresetFile (room.getFullPathName());
    EXPECT_EQ (processor->getIrPath (0), source.getChildFile ("Rooms/Room.WAV").getFullPathName());
}

TEST_F (ImportTree, everyPresetStartsFromTheCurrentSound)
{
    // The current sound differs from the defaults in wet level, mode and IR path, so the preset
    // shows which of these come from the template.
    processor->wetParameter->setValueNotifyingHost (0.37f);
    processor->convolutionModeParameter->setValueNotifyingHost (processor->convolutionModeParameter->getValueForText ("MID/SIDE"));
    processor->setIrPath (0, "/irs/current.wav");
    const auto job = jobFor ("Sound", true);
    import (job);

    const auto preset = job.bankFolder.getChildFile ("Big.mvp");
    EXPECT_NEAR (presetStateValue (preset, processor->wetParameter->getParameterID()).getDoubleValue(), 0.37, 1.0e-6);
    // The wet level is kept from the template, while the mode and the IR come from the imported
    // item: a single IR gives SINGLE even though the template was MID/SIDE.
    EXPECT_EQ (presetStateValue (preset, "ConvolutionMode"), "SINGLE");
    EXPECT_EQ (presetStateValue (preset, "WaveFile"), "Samples/Halls/Large/Big.aif");
    EXPECT_EQ (presetAttribute (preset, "Tags"), "");
}

TEST_F (ImportTree, aStoppedImportLeavesOnlyWholePresetsAndNoTemporaryFiles)
{
    // Stopping at every point the import asks: between files, and between blocks of a copy.
    for (int allowedChecks = 0; allowedChecks < 40; allowedChecks += 3)
    {
        SCOPED_TRACE (allowedChecks);
        auto job = jobFor ("Stopped " + juce::String (allowedChecks), true);
        auto checks = 0;
        // shouldStop answers true once it has been called more than allowedChecks times.
        // allowedChecks 0, 3, ... 39 therefore stops the import at 14 different points, from
        // before the first file onward.
        const auto result = import (job, [&] { return ++checks > allowedChecks; });

        juce::StringArray referenced;

        for (const auto& preset : job.bankFolder.findChildFiles (juce::File::findFiles, false, "*.mvp"))
        {
            SCOPED_TRACE (preset.getFileName());
            const auto document = juce::parseXML (preset);
            ASSERT_NE (document, nullptr);

            // Every path that a surviving preset names must exist as a file; each one is noted for
            // the reverse check below.
            for (const auto* attribute : { "WaveFile", "WaveFile2", "PhotoFile" })
            {
                if (const auto path = presetStateValue (preset, attribute); path.isNotEmpty())
                {
                    EXPECT_TRUE (job.bankFolder.getChildFile (path).existsAsFile()) << path;
                    referenced.add (job.bankFolder.getChildFile (path).getFullPathName());
                }
            }
        }

        // The copies of a dropped preset go with it.
        for (const auto& copy : job.bankFolder.findChildFiles (juce::File::findFiles, true, "*.wav;*.WAV;*.aif;*.aiff;*.jpg"))
            EXPECT_TRUE (referenced.contains (copy.getFullPathName())) << copy.getFullPathName();

        // The pattern .* matches names that start with a dot, and none may remain anywhere in the
        // bank, so no temporary file outlives a stop.
        EXPECT_EQ (job.bankFolder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0);
        // Every preset the result lists is on disk, and no other preset is.
        EXPECT_EQ (result.presets.size(), job.bankFolder.findChildFiles (juce::File::findFiles, false, "*.mvp").size());
        // The settings file is written even when the import stops early.
        EXPECT_TRUE (job.bankFolder.getChildFile ("settings.mvs").existsAsFile());

        if (result.cancelled)
        {
            // A cancelled run reports fewer presets than there were planned items.
            EXPECT_LT (result.presets.size(), (int) job.items.size());
        }
    }
}

TEST_F (ImportTree, aFileThatCantBeCopiedIsReportedAndNotImported)
{
    auto job = jobFor ("Partial", true);
    // Deleted after jobFor has planned it, so the run meets a missing file and must report it.
    source.getChildFile ("Hall.wav").deleteFile();

    const auto result = import (job);
    ASSERT_EQ (result.problems.size(), 1);
    EXPECT_TRUE (result.problems[0].contains ("Hall.wav")) << result.problems[0];
    // The other five items still become presets; only the lone Hall.wav's preset, Hall 2, is
    // missing.
    EXPECT_EQ (result.presets.size(), 5);
    EXPECT_FALSE (job.bankFolder.getChildFile ("Hall 2.mvp").exists());
}

// An IR the loader would refuse from its headers is not taken into the bank, and says why.
TEST_F (ImportTree, aDamagedIrIsReportedAndNotImported)
{
    using namespace vesk::test::AudioFileBytes;
    // A valid format chunk and samples around a bext chunk whose header claims far more bytes than
    // the file holds.
    const auto lying = wave ({ format (1, 1, 48000, 16), chunk ("bext", juce::MemoryBlock ("x", 1), 0x7fffffffu),
                               int16Samples (1, 64, 100) });
    ASSERT_TRUE (writeTo (source.getChildFile ("Hall.wav"), lying));
    auto job = jobFor ("Damaged", true);

    const auto result = import (job);
    ASSERT_EQ (result.problems.size(), 1);
    EXPECT_TRUE (result.problems[0].contains ("Hall.wav: The impulse response file is damaged: a chunk runs past the end of the file."))
        << result.problems[0];
    EXPECT_EQ (result.presets.size(), 5);
    // No copy of the damaged file reaches Samples.
    EXPECT_EQ (namesIn (job.bankFolder.getChildFile ("Samples"), "Hall.wav"), juce::StringArray());
}

namespace
{
/** Makes a chain of folders below base so deep that the last one's path nearly reaches the
    system's 4,096 bytes: a file named like an IR in it can be listed but its path is too long
    to open, and a sub-folder in it is too deep to list. The chain is made and taken away
    relative to open folders, as no path can name its end. */
struct TooLongPaths
{
    explicit TooLongPaths (const juce::File& below) : base (below)
    {
        constexpr int lastFolderPathLength = 3994; // + "/" + a name of 250 bytes: past 4,095
        auto pathLength = base.getFullPathName().getNumBytesAsUTF8();

        // Adds 250-byte folders while one more, plus the four bytes held back, still fits under
        // 3994. The last name then has 3 to 253 bytes and puts the last folder's path at exactly
        // 3994 bytes. For example, a 100-byte base takes 15 such folders to reach 3865 bytes, and
        // then a 128-byte name ends at 3994.
        while ((int) pathLength + 251 <= lastFolderPathLength - 4)
        {
            names.add (juce::String::repeatedString ("d", 250));
            pathLength += 251;
        }

        names.add (juce::String::repeatedString ("e", lastFolderPathLength - (int) pathLength - 1));
        // A step that fails leaves a negative descriptor, which makes every later openat fail too,
        // so made stays false.
        auto folder = ::open (base.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        for (const auto& name : names)
        {
            ::mkdirat (folder, name.toRawUTF8(), 0700);
            const auto next = ::openat (folder, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close (folder);
            folder = next;
        }

        if (folder >= 0)
        {
            // In the last folder, both the IR-named file and the sub-folder have paths past the
            // limit, yet names relative to the open folder still work.
            const auto file = ::openat (folder, fileName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            // made is true only when both the file and the sub-folder were created.
            made = file >= 0 && ::mkdirat (folder, folderName().toRawUTF8(), 0700) == 0;

            if (file >= 0)
                ::close (file);

            ::close (folder);
        }
    }

    // Removes the chain from the bottom up, reopening it from base at each level because no
    // descriptor is kept between levels.
    ~TooLongPaths()
    {
        // The deepest first, each through a descriptor of the folder that holds it.
        for (auto level = names.size(); level >= 0; --level)
        {
            auto folder = ::open (base.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            for (int step = 0; step < level && folder >= 0; ++step)
            {
                const auto next = ::openat (folder, names[step].toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close (folder);
                folder = next;
            }

            // A level that can't be reached was never made or is already gone, so it is skipped.
            if (folder < 0)
                continue;

            // At the bottom the file and the sub-folder go first; each level above then removes
            // the folder below it, which is empty by then.
            if (level == names.size())
            {
                ::unlinkat (folder, fileName().toRawUTF8(), 0);
                ::unlinkat (folder, folderName().toRawUTF8(), AT_REMOVEDIR);
            }
            else
            {
                ::unlinkat (folder, names[level].toRawUTF8(), AT_REMOVEDIR);
            }

            ::close (folder);
        }
    }

    // 250 bytes plus .wav is 254, still a legal name, yet 3994 + 1 + 254 bytes is past the path
    // limit.
    static juce::String fileName() { return juce::String::repeatedString ("f", 250) + ".wav"; }
    // The sub-folder's path reaches 4245 bytes, too long to list.
    static juce::String folderName() { return juce::String::repeatedString ("g", 250); }

    const juce::File base;
    juce::StringArray names;
    bool made = false;
};
} // namespace

// The import takes only what the loader takes, and says what it left and why: files the loader
// refuses from their size, headers or format, and what the walk passes over (no regular file, a
// path too long). Nothing of it becomes a preset or a copy.
TEST_F (ImportTree, everyRefusalIsListedWithItsReason)
{
    const auto hostile = makeFolder (source, "Hostile");
    writeFile (hostile, "Empty.wav", "");
    writeFile (hostile, "Text.wav", "just some text named like an IR");
    // A link into process memory, a link to a device, a FIFO and a folder all carry IR names, so
    // the import must look at what each entry is, not at its name.
    makeLink (hostile.getChildFile ("Memory.wav"), "/proc/self/mem");
    makeLink (hostile.getChildFile ("Device.wav"), "/dev/null");
    ASSERT_TRUE (makeFifo (hostile.getChildFile ("Pipe.aiff").getFullPathName().toStdString()));
    makeFolder (hostile, "Folder.wav");

    // A few kilobytes of IR followed by a hole of 2 GiB, which takes no room on the disk.
    const auto holey = hostile.getChildFile ("Holey.wav");
    // 9600 frames of real audio; truncate then stretches the file to 2 GiB with a hole, so the
    // size check meets a huge file that takes almost no disk.
    ASSERT_TRUE (AudioFileBytes::writeTo (holey, AudioFileBytes::plainWave (48000, 9600)));
    ASSERT_EQ (truncate (holey.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);

    // The chain lies below the source, so the walk reaches the too-long file and folder.
    const TooLongPaths tooLong (makeFolder (source, "Deep"));
    ASSERT_TRUE (tooLong.made);

    struct Case { juce::String entry; const char* reason; };
    const Case cases[] {
        { "Hostile/Empty.wav", "The impulse response file is not a readable audio file." },
        { "Hostile/Text.wav", "The impulse response file is not a readable audio file." },
        { "Hostile/Memory.wav", "The impulse response file is not a readable audio file." },
        { "Hostile/Device.wav", "It is no regular file (a pipe, a device or a socket)." },
        { "Hostile/Pipe.aiff", "It is no regular file (a pipe, a device or a socket)." },
        { "Hostile/Folder.wav", "It is a folder, no regular file." },
        { "Hostile/Holey.wav", "The impulse response file is too large: 2.0 GB" },
        { TooLongPaths::fileName(), "The impulse response file can't be read. The file can't be opened: File name too long." },
        { TooLongPaths::folderName(), "The folder can't be searched: File name too long." },
    };

    // The thread is given the source and the pairing flag as well as the job, and its result
    // carries the walk's refusals beside the run's own.
    auto job = jobFor ("Hostile", true);
    vesk::library::BankImportThread thread;
    // Opening a FIFO for reading blocks until a writer appears, so the run is wrapped in
    // returnsWithoutBlockingOn with the pipe's path.
    ASSERT_TRUE (returnsWithoutBlockingOn (hostile.getChildFile ("Pipe.aiff").getFullPathName().toStdString(), [&]
    {
        ASSERT_TRUE (thread.start (source, true, job));
        ASSERT_TRUE (thread.waitForThreadToExit (60000));
    }));

    const auto result = thread.getResult();
    // The 6 presets come from the ordinary tree; none comes from Hostile or Deep.
    EXPECT_EQ (result.presets.size(), 6) << "the sound IRs only: " << result.presets.joinIntoString (", ");
    EXPECT_EQ (result.problems.size(), (int) std::size (cases)) << result.problems.joinIntoString ("\n");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        // A problem line is the entry's path, then ": " and the reason. Matching the end of the
        // path finds each entry, including the long names that are given only as the last part of
        // their path.
        const auto line = std::find_if (result.problems.begin(), result.problems.end(),
                                        [&] (const juce::String& problem) { return problem.upToFirstOccurrenceOf (": ", false, false).endsWith ("/" + c.entry); });
        ASSERT_NE (line, result.problems.end()) << result.problems.joinIntoString ("\n");
        EXPECT_TRUE (line->fromFirstOccurrenceOf (": ", false, false).contains (c.reason)) << *line;
    }

    // Nothing refused was copied.
    EXPECT_EQ (namesIn (job.bankFolder.getChildFile ("Samples/Hostile"), "*"), juce::StringArray());
    EXPECT_EQ (namesIn (job.bankFolder, "*.mvp"), juce::StringArray ({ "Big.mvp", "Hall 2.mvp", "Hall.mvp", "Room 2.mvp", "Room.mvp", "Stage.mvp" }));
}

namespace
{
/** A WAV whose header claims megabytes of samples of which only the first holds data: the rest
    is a hole, which takes no room where the file is but fills a copy. */
void writeSparseIr (const juce::File& file, size_t dataBytes, size_t claimedBytes)
{
    juce::MemoryBlock samples (dataBytes);
    // A fixed seed gives the same sample bytes on every run.
    juce::Random random (17);

    for (size_t i = 0; i < dataBytes; ++i)
        samples[i] = (char) random.nextInt (256);

    // The data chunk's header claims claimedBytes, though only dataBytes follow it.
    auto bytes = AudioFileBytes::wave ({ AudioFileBytes::format (1, 1, 48000, 16),
                                         AudioFileBytes::chunk ("data", samples, (juce::uint32) claimedBytes) });
    // The whole file as the header describes it; the RIFF size at offset 4 counts everything after
    // the file's first 8 bytes.
    const auto total = bytes.getSize() - dataBytes + claimedBytes;
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (total - 8));
    bytes.copyFrom (&riffSize, 4, 4);

    ASSERT_TRUE (AudioFileBytes::writeTo (file, bytes));
    // Extending the file to that size leaves a hole after the real data.
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) total), 0);
}
} // namespace

// On a small disk, copies of sparse files (each needs seven times the room its source takes)
// stop with a message while the disk keeps its margin, instead of filling it.
TEST_F (ImportTree, copiesStopWhileTheDiskKeepsItsMargin)
{
    const auto tiny = makeFolder (work.get(), "Tiny");
    // A 64 MiB tmpfs gives a disk small enough to fill; the test is skipped where it can't be
    // mounted.
    const auto fileSystem = ScopedMount::tmpfs (tiny, "size=64m");

    if (! fileSystem.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    // 8 MiB of sources on the small disk that make 60 MiB of copies.
    const auto sparseSource = makeFolder (tiny, "Sparse");

    // Each file claims 15 << 19 bytes, 7.5 MiB, of which 1 MiB is written, so only a few copies
    // fit before the free space would reach the margin the message names.
    for (int i = 1; i <= 8; ++i)
        writeSparseIr (sparseSource.getChildFile ("Room " + juce::String (i) + ".wav"), 1 << 20, (size_t) 15 << 19);

    BankImportJob job;
    job.bankFolder = makeFolder (tiny, "Bank");
    job.copySamples = true;
    job.searchForPhotos = false;
    job.soundTemplate = std::shared_ptr<const juce::XmlElement> (processor->getPresetXML (false));
    // Planned without pairing: eight lone items, all at the source's top level.
    job.items = vesk::library::planBankImport (sparseSource, false);
    ASSERT_EQ (job.items.size(), 8u);

    const auto result = import (job);

    // The run stops itself for room, which counts neither as a cancel nor as a failed file, and
    // leaves a single problem saying so.
    EXPECT_TRUE (result.stoppedForRoom);
    EXPECT_FALSE (result.cancelled);
    EXPECT_GE (result.presets.size(), 1);
    EXPECT_LT (result.presets.size(), 8);
    ASSERT_EQ (result.problems.size(), 1) << result.problems.joinIntoString ("\n");
    EXPECT_TRUE (result.problems[0].contains ("would leave less than 32.0 MB of free space")) << result.problems[0];
    EXPECT_TRUE (result.problems[0].endsWith ("The import stopped here.")) << result.problems[0];

    // The free space never drops below the margin, each preset written has one whole copy, and no
    // partial or temporary copy is left.
    EXPECT_GE (tiny.getBytesFreeOnVolume(), vesk::library::freeSpaceMarginBytes);
    EXPECT_EQ (namesIn (job.bankFolder.getChildFile ("Samples"), "*").size(), result.presets.size()) << "one whole copy a preset";
    EXPECT_EQ (job.bankFolder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0);
    EXPECT_TRUE (job.bankFolder.getChildFile ("settings.mvs").existsAsFile());
}

//==============================================================================
namespace
{
// "|" separates the names of a bank's categories: a folder named with one must not come back as
// two categories while its presets carry the whole name.
TEST_F (ImportTree, aFolderNameWithTheCategorySeparatorStaysOneCategory)
{
    // A | inside a folder name, at one level and at two; the separator becomes - in both the
    // category and the Samples path.
    writeIr (makeFolder (source, "Halls|Large"), "Wide.wav");
    writeIr (makeFolder (makeFolder (source, "Plates|Old"), "Tin|Can"), "Tin.wav");
    const auto job = jobFor ("Separated", true);
    const auto result = import (job);
    ASSERT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");

    struct Case { const char* preset; juce::String category, sample, folder; };
    const Case cases[] { { "Wide.mvp", "Halls-Large", "Samples/Halls-Large/Wide.wav", "Halls|Large" },
                         { "Tin.mvp", "Plates-Old/Tin-Can", "Samples/Plates-Old/Tin-Can/Tin.wav", "Plates|Old/Tin|Can" } };

    const auto listed = vesk::library::BankCategories::readNames (job.bankFolder.getChildFile ("settings.mvs"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto preset = job.bankFolder.getChildFile (c.preset);
        EXPECT_EQ (presetAttribute (preset, "Category"), c.category);
        EXPECT_EQ (presetStateValue (preset, "WaveFile"), c.sample);
        EXPECT_TRUE (job.bankFolder.getChildFile (c.sample).existsAsFile());
        EXPECT_TRUE (listed.contains (c.category)) << listed.joinIntoString (", ");
        // Each renamed folder is reported as its original path, then "as", then the category it
        // became.
        EXPECT_TRUE (result.renamedCategories.contains (c.folder + " as " + c.category)) << result.renamedCategories.joinIntoString (", ");
    }

    // The settings list holds the renamed categories beside the tree's ordinary ones, and exactly
    // two folders were renamed.
    EXPECT_EQ (listed, juce::StringArray ({ "Halls/Large", "Halls-Large", "Plates", "Plates-Old/Tin-Can", "Rooms" }));
    EXPECT_EQ (result.renamedCategories.size(), 2);
}

// A source deeper than a walk goes: what the walk left out is said first among the refusals, so
// that the shortened list a message shows still says it.
TEST_F (ImportTree, aWalkStoppedAtItsDepthSaysSoFirst)
{
    auto deep = source;

    // maxDepth + 1 nested folders put Deep.wav one level beyond what the walk searches.
    for (int level = 0; level <= vesk::library::WalkLimits().maxDepth; ++level)
        deep = makeFolder (deep, "d");

    writeIr (deep, "Deep.wav");

    vesk::library::BankImportThread thread;
    ASSERT_TRUE (thread.start (source, true, jobFor ("Deep", true)));
    ASSERT_TRUE (thread.waitForThreadToExit (60000));

    const auto result = thread.getResult();
    ASSERT_FALSE (result.problems.isEmpty());
    // The depth warning is worded for the source folder, comes first and is the only problem.
    EXPECT_EQ (result.problems[0], source.getFullPathName() + ": Folders more than 32 levels deep were not searched: some IRs may be missing.");
    EXPECT_EQ (result.problems.size(), 1) << result.problems.joinIntoString ("\n");
    // Deep.wav is not among the 6.
    EXPECT_EQ (result.presets.size(), 6) << "the IRs within reach";
}

// The new bank's settings file is changed under the settings lock, as the category lists change
// it: a category another instance gave the new bank while the import ran stays, and a file that
// another writer holds is left alone, which the import says.
TEST_F (ImportTree, theBankSettingsAreAddedToUnderTheSettingsLock)
{
    const auto job = jobFor ("Shared", true);
    // A settings file that is already present, with its own tag, two categories and an unrelated
    // element.
    const auto settings = writeFile (job.bankFolder, "settings.mvs",
                                     "<VeskConvolver_GENERAL_SETTINGS><CATEGORIES CatNames=\"Mine|rooms\"/><OTHER/></VeskConvolver_GENERAL_SETTINGS>");
    const auto result = import (job);

    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    // The import adds Halls/Large and Plates after the existing names; Rooms is not added again
    // because rooms is already listed in another case.
    EXPECT_EQ (vesk::library::BankCategories::readNames (settings), juce::StringArray ({ "Mine", "rooms", "Halls/Large", "Plates" }));
    const auto document = juce::parseXML (settings);
    ASSERT_NE (document, nullptr);
    // The existing tag and the unrelated OTHER element survive the change.
    EXPECT_EQ (document->getTagName(), "VeskConvolver_GENERAL_SETTINGS");
    EXPECT_NE (document->getChildByName ("OTHER"), nullptr);

    const auto locked = jobFor ("Locked", true);
    // Holds the lock on the settings file of the Locked bank for the whole import.
    const kestra::SettingsFileLock otherWriter (locked.bankFolder.getChildFile ("settings.mvs"));
    ASSERT_TRUE (otherWriter.isLocked());
    const auto refused = import (locked);

    ASSERT_EQ (refused.problems.size(), 1);
    EXPECT_TRUE (refused.problems[0].startsWith ("settings.mvs: ")) << refused.problems[0];
    EXPECT_TRUE (refused.problems[0].contains ("is being changed elsewhere")) << refused.problems[0];
    // The locked file is left unwritten and the problem names it, yet all six presets are still
    // written.
    EXPECT_FALSE (locked.bankFolder.getChildFile ("settings.mvs").exists());
    EXPECT_EQ (refused.presets.size(), 6);
}

struct ImportPanel : ImportTree
{
    // makePage builds the browser page whose import window the tests drive.
    ImportPanel() { makePage(); }

    void requestImport (const juce::String& sourceText, const juce::String& bankName)
    {
        auto& panel = page->importWindow;
        panel.open();
        // Texts are set with notification so the window reacts as it would to typing, and pending
        // messages are pumped before the click.
        panel.sourceEditor.setText (sourceText, true);
        panel.nameEditor.setText (bankName, true);
        pumpPending();
        panel.buttonClicked (&panel.importButton);
        panel.dispatchPendingMessages();
    }

    /** Lets the import's thread end and the page's next poll take its result. The wait gives
        up only when the import stops getting on: a minute without another item done catches a
        stuck import, while the time the whole of it takes is the machine's (hundreds of presets
        have taken over a minute in a sanitizer build on a machine shared by many programs). */
    void finishImport()
    {
        auto& import = page->importThread;
        auto progress = import.getProgress();
        auto stuckAt = juce::Time::getMillisecondCounter() + 60000;

        while (import.isThreadRunning())
        {
            if (const auto now = import.getProgress(); now != progress)
            {
                progress = now;
                stuckAt = juce::Time::getMillisecondCounter() + 60000;
            }

            ASSERT_LT (juce::Time::getMillisecondCounter(), stuckAt) << "the import got no further than " << progress << " for a minute";
            // A 1 ms dispatch slice lets the message thread deliver what the import posts while
            // the loop keeps checking.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        // The page takes the finished result only on its next poll, so its timers are moved on by
        // one poll interval.
        pageTimers->advanceBy (BrowserWrapper::importPollMs);
    }
};
} // namespace

TEST_F (ImportPanel, anImportRunsOffTheMessageThreadAndListsTheNewBank)
{
    requestImport (source.getFullPathName(), "From Folder");

    // Right after the click the import runs in the background: the window stays open with its
    // progress bar, and its button reads Importing....
    EXPECT_TRUE (page->importWindow.isImporting());
    EXPECT_EQ (page->importWindow.importButton.getButtonText(), "Importing...");
    EXPECT_TRUE (page->importWindow.progressBar.isVisible());
    EXPECT_TRUE (page->importWindow.isVisible()) << "the panel shows the import until it ends";

    finishImport();

    EXPECT_FALSE (page->importWindow.isVisible());
    EXPECT_FALSE (page->importWindow.isImporting());
    // A clean import shows no message, the new bank joins the list without being selected, and the
    // poll timer stops.
    EXPECT_TRUE (interaction->messages.empty()) << interaction->messages[0].text;
    EXPECT_TRUE (page->bankList.getBanks().names.contains ("From Folder"));
    EXPECT_EQ (page->bankList.selectedBankName, "Halls") << "the new bank is listed, not selected";
    EXPECT_EQ (namesIn (banksRoot.getChildFile ("From Folder"), "*.mvp").size(), 6);
    EXPECT_FALSE (pageTimers->isRunning (BrowserWrapper::importTimer));
}

TEST_F (ImportPanel, theReportSaysWhichFoldersBecameCategoriesOfAnotherName)
{
    writeIr (makeFolder (source, "Halls|Large"), "Wide.wav");
    requestImport (source.getFullPathName(), "Separated");
    finishImport();

    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Bank imported");
    // The report appears because a folder was renamed, and it names that folder with its new
    // category.
    EXPECT_TRUE (interaction->messages[0].text.contains ("Halls|Large as Halls-Large")) << interaction->messages[0].text;
}

TEST_F (ImportPanel, cancellingStopsTheImportWithWholePresetsOnly)
{
    requestImport (source.getFullPathName(), "Cancelled");
    // Cancel is clicked right after the request, before the thread can finish.
    page->importWindow.cancelButton.triggerClick();
    pumpPending();
    finishImport();

    const auto bankFolder = banksRoot.getChildFile ("Cancelled");
    EXPECT_FALSE (page->importWindow.isVisible());

    // Every preset left must parse as a whole document, and no dot-named temporary file may
    // remain.
    for (const auto& preset : bankFolder.findChildFiles (juce::File::findFiles, false, "*.mvp"))
        EXPECT_NE (juce::parseXML (preset), nullptr) << preset.getFileName();

    EXPECT_EQ (bankFolder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0);
}

TEST_F (ImportPanel, refusalsAndAnEmptySourceAreReported)
{
    struct Case
    {
        const char* what;
        juce::String sourceText, bankName, title, messagePart;
    };

    // Bad names are refused with Import Error. A source without IRs, a relative text and a path
    // made 4,200 bytes longer by /. segments find nothing. A folder whose only IR is refused runs
    // and reports that file.
    const Case cases[] {
        { "an existing bank", source.getFullPathName(), "Halls", "Import Error", "already installed" },
        { "a bank name with a separator", source.getFullPathName(), "A/B", "Import Error", "\"/\"" },
        { "a hidden bank name", source.getFullPathName(), ".x", "Import Error", "\".\"" },
        { "a folder without IRs", work.get().getChildFile ("Empty").getFullPathName(), "Nothing", "Problem creating Bank",
          "No valid Impulse Response has been found!" },
        { "a relative source", "Source", "Relative", "Problem creating Bank", "No valid Impulse Response has been found!" },
        { "a source longer than a path", source.getFullPathName() + juce::String::repeatedString ("/.", 2100), "Too Long",
          "Problem creating Bank", "No valid Impulse Response has been found!" },
        { "a folder of IRs that are all refused", work.get().getChildFile ("Refused").getFullPathName(), "Refused",
          "Problem importing Bank", "Broken.wav" },
    };

    makeFolder (work.get(), "Empty");
    writeFile (makeFolder (work.get(), "Refused"), "Broken.wav", "no audio at all");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        interaction->messages.clear();
        requestImport (c.sourceText, c.bankName);

        // Only the cases that started a thread need waiting for.
        if (page->importWindow.isImporting())
        {
            finishImport();
        }

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, c.title);
        EXPECT_TRUE (interaction->messages[0].text.contains (c.messagePart)) << interaction->messages[0].text;
        EXPECT_FALSE (page->importWindow.isImporting());
    }

    // An import that made no preset leaves no empty bank behind.
    EXPECT_EQ (page->bankList.getBanks().names, juce::StringArray ({ "Halls" }));
    // The fixture's bank is all that remains in the banks root: banks made for failed imports were
    // taken back.
    EXPECT_EQ (banksRoot.findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> ({ bank }));
}

// A bank whose folders can't be made on its drive: the refusal names the folder that could not be
// made and the system's reason, and what the import made is taken back.
TEST_F (ImportPanel, anImportOnADriveThatRefusesItsFoldersSaysWhyAndLeavesNothing)
{
    struct Case
    {
        const char* drive;
        juce::String options;
        juce::String title, message;
    };

    // Read-only fails on the bank folder New itself. With two inodes the root and New fit but
    // Samples does not, which the import reports under its own title.
    const Case cases[] {
        { "read-only", "ro", "Problem creating Bank",
          "Make sure you have the permissions to create the folder: " + banksRoot.getFullPathName() + "/New\n\nThe folder \""
              + banksRoot.getFullPathName() + "/New\" could not be made: Read-only file system." },
        { "with room for the bank's folder only", "size=1m,nr_inodes=2", "Import Error",
          "The folder \"" + banksRoot.getFullPathName() + "/New/Samples\" could not be made: No space left on device." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        // The tmpfs is mounted over banksRoot itself, so the fixture's banks are out of sight and
        // the root starts empty.
        const auto drive = ScopedMount::tmpfs (banksRoot, c.options);

        if (! drive.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        interaction->messages.clear();
        requestImport (source.getFullPathName(), "New");

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, c.title);
        EXPECT_EQ (interaction->messages[0].text, c.message);
        EXPECT_FALSE (page->importWindow.isImporting());
        // Neither the bank nor anything inside it is left.
        EXPECT_TRUE (banksRoot.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "nothing made stays";
    }
}

namespace
{
/** Answers the folder question with a folder of the test's choice, noting where it started. */
struct FolderChooser : FakeInteraction
{
    // Records the title and the start folder, then answers at once with answer, which is an empty
    // File when the test chooses nothing.
    void chooseFolder (const juce::String& title, const juce::File& startFolder, std::function<void (const juce::File&)> chosen) override
    {
        asked.add (title);
        startedAt.add (startFolder);
        chosen (answer);
    }

    juce::File answer;
    juce::StringArray asked;
    juce::Array<juce::File> startedAt;
};
} // namespace

TEST_F (ImportPanel, browseStartsAtTheTypedFolderOrTheBanksRootAndFillsTheSource)
{
    auto chooser = std::make_shared<FolderChooser>();
    auto& panel = page->importWindow;
    panel.interaction = chooser;
    panel.open();

    struct Case
    {
        const char* what;
        juce::String typed;
        juce::File expectedStart, answer;
        juce::String sourceAfter;
    };

    // The chooser starts at the typed folder only when that text is an absolute path to an
    // existing folder; anything else starts at banksRoot, and an empty answer leaves the typed
    // text as it was.
    const Case cases[] {
        { "nothing typed: the banks root", {}, banksRoot, source, source.getFullPathName() },
        { "a typed folder that exists", source.getFullPathName(), source, bank, bank.getFullPathName() },
        { "a typed path that does not exist: the banks root", "/no/such/folder", banksRoot, source, source.getFullPathName() },
        { "a relative text: the banks root", "Source", banksRoot, source, source.getFullPathName() },
        { "nothing chosen: the source stays", "typed", banksRoot, {}, "typed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        chooser->answer = c.answer;
        panel.sourceEditor.setText (c.typed, false);
        panel.nameEditor.setText ("Named " + juce::String (c.what), true);
        panel.browseButton.triggerClick();
        pumpPending();

        EXPECT_EQ (chooser->asked[chooser->asked.size() - 1], "Import IRs folder (source)");
        EXPECT_EQ (chooser->startedAt.getLast(), c.expectedStart);
        EXPECT_EQ (panel.sourceEditor.getText(), c.sourceAfter);
        EXPECT_TRUE (panel.importButton.isEnabled()) << "a chosen folder counts as typed";
    }

    EXPECT_TRUE (interaction->messages.empty());
}

// An import of more folders than the bank settings file has room for: every preset is written
// with its category, the file lists the first categories that fit and still reads, and the
// person is told which categories are not listed. A category is the folder's path below the
// source, so 290 folders deep down hold about the bytes of 4,300 folders of 250-byte names,
// at a fifteenth of the presets to write.
TEST_F (ImportPanel, categoriesBeyondTheSettingsFilesRoomAreNamedAndTheFileStillReads)
{
    const auto wide = makeFolder (work.get(), "Wide");
    auto deep = wide;

    // Fourteen 250-byte levels, numbered so they sort, make every category 3,764 bytes long once
    // the last folder's name and the slashes are added.
    for (int level = 0; level < 14; ++level)
        deep = makeFolder (deep, juce::String (level).paddedLeft ('0', 2) + juce::String::repeatedString ("d", 248));

    constexpr int folders = 290;
    juce::StringArray categories;

    for (int i = 0; i < folders; ++i)
    {
        // Zero-padded numbers keep the 290 folders in the order they are made, which is the order
        // the settings list must keep.
        const auto name = juce::String (i).paddedLeft ('0', 4) + juce::String::repeatedString ("x", 246);
        const auto folder = makeFolder (deep, name);
        categories.add (folder.getRelativePathFrom (wide));
        writeIr (folder, "IR.wav");
    }

    // The joined list must be larger than a settings file may hold, or no category would be left
    // out.
    ASSERT_GT (categories.joinIntoString ("|").getNumBytesAsUTF8(), (size_t) SafeXml::maximumSettingsBytes);

    requestImport (wide.getFullPathName(), "Wide Bank");
    finishImport();

    const auto bankFolder = banksRoot.getChildFile ("Wide Bank");
    const auto settings = bankFolder.getChildFile ("settings.mvs");
    EXPECT_EQ (bankFolder.findChildFiles (juce::File::findFiles, false, "*.mvp").size(), folders);
    // The settings file stays within the largest size written for its kind.
    EXPECT_LE (settings.getSize(), vesk::library::largestWrittenBytes (SafeXml::Kind::settings));

    juce::String why;
    const auto listed = vesk::library::BankCategories::readNames (settings, &why);
    EXPECT_TRUE (why.isEmpty()) << why;
    ASSERT_GT (listed.size(), 200);
    ASSERT_LT (listed.size(), folders);
    // The listed categories are exactly the first ones in walk order, with none skipped.
    EXPECT_TRUE (listed == juce::StringArray (categories.begin(), listed.size()));

    ASSERT_EQ (interaction->messages.size(), 1u);
    const auto& message = interaction->messages[0];
    EXPECT_EQ (message.title, "Problem listing Categories");
    EXPECT_TRUE (message.text.contains ("room for " + juce::String (listed.size()) + " of the " + juce::String (folders) + " Categories"))
        << message.text;
    // The message counts the listed categories, names the first one that did not fit, and sums up
    // the rest beyond importLinesListed named ones as "and N more".
    EXPECT_TRUE (message.text.contains (categories[listed.size()])) << message.text;
    EXPECT_TRUE (message.text.contains ("and " + juce::String (folders - listed.size() - vesk::library::importLinesListed) + " more"))
        << message.text;
}
