/*
 * Turns a source folder of IR files into the presets of a bank. planBankImport walks the source
 * and pairs left and right files into ImportItems. runBankImport hands each item to importItem,
 * which checks the IRs, copies samples and a picture, and writes the document; it then has the
 * bank settings list the categories. describeImport turns the BankImportResult into messages.
 * BankImportThread runs the walk and the import on its own thread: start fills source, pairs and
 * pendingJob, and run stores result and numFound under resultLock, where getResult and getNumFound
 * read them.
 */
#include "library/BankImport.h"

#include "engine/AudioFileCheck.h"
#include "engine/RegularFile.h"
#include "library/AtomicFile.h"
#include "library/BankCategories.h"
#include "library/LibraryFiles.h"
#include "library/LibraryXml.h"
#include "processor/EmbeddedPicture.h"
#include "processor/FolderMaking.h"
#include "processor/IrFileTypes.h"
#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"
#include "toolkit/PhotoComponent.h"

#include <cstring>
#include <set>

namespace vesk::library
{
namespace
{
    // One naming rule for a true-stereo pair: a stem ending in left names its partner by putting
    // right in its place.
    struct PairEnding
    {
        const char* left;
        const char* right;
    };

    // Tried in this order, and the first ending that matches with an existing partner wins. A stem
    // "Hall" ends in "l", so "Halr.wav" is looked for, and it is used only if such a file exists.
    constexpr PairEnding pairEndings[] { { "l", "r" }, { "L", "R" }, { "left", "right" }, { "Left", "Right" } };

    const juce::StringArray& importedExtensions()
    {
        // The filter handed to the walk: only entries with these extensions become IR candidates.
        static const juce::StringArray extensions { ".wav", ".aif", ".aiff" };
        return extensions;
    }

    /** The IR's folder relative to the source; empty for the source itself. */
    juce::String categoryOf (const juce::File& ir, const juce::File& source)
    {
        // Example: source "/IRs" and IR "/IRs/Halls/Large/a.wav" give prefix "/IRs/" and category
        // "Halls/Large". An IR directly in "/IRs" has folder "/IRs", which lacks the trailing "/",
        // so its category is empty. A root source keeps "/" so the prefix is not "//".
        const auto folder = ir.getParentDirectory().getFullPathName();
        const auto sourcePath = source.getFullPathName();
        const auto prefix = sourcePath == "/" ? sourcePath : sourcePath + "/";

        return folder.startsWith (prefix) ? folder.substring (prefix.length()) : juce::String();
    }

    // Examples: "Hall L" with "L" gives "Hall", and "Plate.left" with "left" gives "Plate". A stem
    // that is only the ending, such as "L", keeps its whole name, so the preset name is never
    // empty.
    juce::String pairName (const juce::String& leftStem, const juce::String& ending)
    {
        auto name = leftStem.dropLastCharacters (ending.length());

        if (name.endsWithChar (' '))
            name = name.dropLastCharacters (1);

        if (name.endsWithChar ('.'))
            name = name.dropLastCharacters (1);

        return name.isEmpty() ? leftStem : name;
    }

    // Example: 13 lines give the first 10 joined by newlines, then "... and 3 more.".
    juce::String cappedList (const juce::StringArray& lines)
    {
        auto text = lines.joinIntoString ("\n", 0, importLinesListed);

        if (lines.size() > importLinesListed)
            text << "\n... and " << (lines.size() - importLinesListed) << " more.";

        return text;
    }

    /** What the import does after an item. */
    enum class Next { goOn, stop };

    /** The import ends here: a copy would leave (or found) too little free space. */
    Next stopForRoom (const juce::File& file, const PlacedFile& copy, BankImportResult& result)
    {
        // The caller has already dropped the preset's files. stoppedForRoom is what keeps
        // runBankImport from reporting this stop as a cancel.
        result.problems.add (file.getFullPathName() + ": " + copy.error + " The import stopped here.");
        result.stoppedForRoom = true;
        return Next::stop;
    }

    /** Makes one preset of the job; Next::stop when it was dropped because the import stops. */
    Next importItem (const BankImportJob& job, const ImportItem& item, const std::function<bool()>& shouldStop,
                     BankImportResult& result)
    {
        // Kept in order of making, so drop deletes backwards: copies go first, then folders from
        // innermost out, each one empty by the time it is deleted.
        juce::Array<juce::File> made;    // new folders and copies, taken away again when the preset is dropped
        const auto drop = [&made]
        {
            for (int i = made.size(); --i >= 0;)
                made.getReference (i).deleteFile();
        };

        // An empty shouldStop means the import is never asked to stop.
        const auto stopping = [&shouldStop] { return shouldStop && shouldStop(); };

        // soundTemplate is dereferenced, so a job must always carry one. Each preset starts from a
        // fresh copy, so nothing one item sets reaches the next.
        juce::XmlElement document (*job.soundTemplate);
        auto* state = document.getChildByName ("STATE");

        if (state == nullptr)
            state = document.createNewChildElement ("STATE");

        state->setAttribute ("ConvolutionMode", item.isPair() ? "TRUE STEREO" : "SINGLE");
        state->setAttribute ("Version", PresetDocument::version);
        // Cleared so the template's photo never carries over; it is set again only when a picture
        // is copied below.
        state->setAttribute ("PhotoFile", juce::String());

        // Only IRs the loader would take: the headers are checked as the loader checks them.
        for (const auto& file : { item.ir, item.partner })
        {
            if (file == juce::File())
                continue;

            // Both files are checked before anything is made, so a refused partner leaves no
            // folder or copy behind. A refusal is a problem line, and the import goes on with the
            // next item.
            if (const auto checked = kestra::AudioFileCheck::checkFile (file); checked.failed())
            {
                result.problems.add (file.getFullPathName() + ": " + checked.getErrorMessage());
                return Next::goOn;
            }
        }

        // A path below the source, so never longer than a path may be: within a one-line text.
        static_assert (TextLimits::maximumPathBytes <= (size_t) TextLimits::maximumTextChars);
        // The stored category can differ from item.category; the check near the end compares the
        // two to report a renamed folder.
        const auto category = TextLimits::bounded (BankCategories::withoutSeparator (item.category));
        // Example: category "Halls/Large" gives bankFolder/Samples/Halls/Large, the same folder
        // for the IR and its partner.
        const auto samplesFolder = childOf (childOf (job.bankFolder, "Samples"), category);

        // For a single IR the partner is no file, so "WaveFile2" is written as an empty string.
        for (const auto& [attribute, file] : { std::pair<const char*, juce::File> { "WaveFile", item.ir },
                                               std::pair<const char*, juce::File> { "WaveFile2", item.partner } })
        {
            auto stored = file;

            if (file != juce::File() && job.copySamples)
            {
                const auto madeFolders = kestra::makeFolders (samplesFolder);
                // Added before the success check, so folders made before a failure are taken away
                // by drop too.
                made.addArray (madeFolders.made);

                if (! madeFolders.succeeded())
                {
                    drop();
                    result.problems.add (file.getFullPathName() + ": " + madeFolders.describeFailure());
                    return Next::goOn;
                }

                // shouldStop goes into the copy so it is asked between blocks; the size cap is the
                // loader's largest IR.
                const auto copy = copyWithoutReplacing (file, samplesFolder, file.getFileNameWithoutExtension(),
                                                        file.getFileExtension(), shouldStop,
                                                        kestra::AudioFileCheck::maximumFileBytes);

                if (! copy.succeeded())
                {
                    drop();

                    // Checked before noRoom, so a copy ended by a stop counts as a cancel rather
                    // than a problem or a lack of room.
                    if (stopping())
                        return Next::stop;

                    if (copy.noRoom)
                        return stopForRoom (file, copy, result);

                    result.problems.add (file.getFullPathName() + ": " + copy.error);
                    return Next::goOn;
                }

                // A copy that found identical bytes already under that name created nothing. It
                // stays out of made, so drop never deletes a file that was there before.
                if (copy.created)
                    made.add (copy.file);

                stored = copy.file;
            }

            state->setAttribute (attribute, stored == juce::File() ? juce::String() : stored.getRelativePathFrom (job.bankFolder));
        }

        // Pictures are looked for only for copied single IRs, never for pairs.
        if (job.copySamples && job.searchForPhotos && ! item.isPair())
        {
            if (const auto picture = EmbeddedPicture::findPictureNextTo (item.ir); picture.existsAsFile())
            {
                const auto photosFolder = childOf (job.bankFolder, "Photos");
                const auto madeFolders = kestra::makeFolders (photosFolder);
                made.addArray (madeFolders.made);
                // A folder that could not be made becomes a failed PlacedFile with noRoom false,
                // so the same branches below handle it.
                const auto copy = madeFolders.succeeded()
                                      ? copyWithoutReplacing (picture, photosFolder, picture.getFileNameWithoutExtension(),
                                                              picture.getFileExtension(), shouldStop,
                                                              PhotoComponent::maxPhotoFileBytes)
                                      : PlacedFile { {}, false, madeFolders.describeFailure() };

                if (copy.succeeded())
                {
                    if (copy.created)
                        made.add (copy.file);

                    state->setAttribute ("PhotoFile", copy.file.getRelativePathFrom (job.bankFolder));
                }
                else if (stopping())
                {
                    drop();
                    return Next::stop;
                }
                else if (copy.noRoom)
                {
                    drop();
                    return stopForRoom (picture, copy, result);
                }
                else
                {
                    // The preset is still made, with "PhotoFile" left empty.
                    result.problems.add (picture.getFullPathName() + ": " + copy.error);
                }
            }
        }

        // Replaced whole, so the template's tags, rating and author never carry over.
        if (auto* oldAttributes = document.getChildByName ("ATTRIBUTES"))
            document.removeChildElement (oldAttributes, true);

        auto* attributes = document.createNewChildElement ("ATTRIBUTES");
        attributes->setAttribute ("Category", category);
        attributes->setAttribute ("Tags", juce::String());
        attributes->setAttribute ("Rating", juce::String());
        attributes->setAttribute ("Author", juce::String());

        // The last stop check: once the write succeeds, the preset counts as made.
        if (stopping())
        {
            drop();
            return Next::stop;
        }

        const auto written = writeWithoutReplacing (libraryFileBytes (document), job.bankFolder, item.presetName, ".mvp");

        if (! written.succeeded())
        {
            drop();
            result.problems.add (item.presetName + ".mvp: " + written.error);
            return Next::goOn;
        }

        // Stored as a full path; a name that was taken gets a number, so this can differ from
        // item.presetName.
        result.presets.add (written.file.getFullPathName());

        // contains with true ignores case, so "Halls" and "halls" list once, under the first
        // spelling written. A renamed folder is reported only at its first appearance.
        if (category.isNotEmpty() && ! result.categories.contains (category, true))
        {
            result.categories.add (category);

            if (category != item.category)
                result.renamedCategories.add (item.category + " as " + category);
        }

        return Next::goOn;
    }
} // namespace

std::vector<ImportItem> planBankImport (const juce::File& sourceFolder, bool pairTrueStereo, const std::function<bool()>& shouldStop,
                                        juce::StringArray* passedOver)
{
    WalkReport walk;
    const auto files = findVisibleFilesBelow (sourceFolder, [] (const juce::String& name)
                                              { return FileTypes::hasExtension (name, importedExtensions()); },
                                              shouldStop,
                                              [passedOver] (const juce::File& entry, const juce::String& reason)
                                              {
                                                  if (passedOver != nullptr)
                                                      passedOver->add (entry.getFullPathName() + ": " + reason);
                                              },
                                              &walk);

    // First, so that a shortened list of the refusals still says it.
    if (const auto limit = walk.describeLimits ({}, "IRs"); limit.isNotEmpty() && passedOver != nullptr)
        passedOver->insert (0, sourceFolder.getFullPathName() + ": " + limit);

    // Full paths of files already taken as right partners by an earlier left file; such a file
    // makes no preset of its own.
    std::set<juce::String> partners;
    std::vector<ImportItem> items;

    for (const auto& file : files)
    {
        if (partners.count (file.getFullPathName()) > 0)
            continue;

        // Starts as a single IR named after the file's stem; pairing below may add a partner and
        // shorten the name.
        ImportItem item { file, {}, file.getFileNameWithoutExtension(), categoryOf (file, sourceFolder) };

        if (pairTrueStereo)
        {
            const auto stem = item.presetName;

            for (const auto& ending : pairEndings)
            {
                if (! stem.endsWith (ending.left))
                    continue;

                // Example: "Hall L.wav" with ending "L" looks for "Hall R.wav" in the same folder,
                // with the same extension.
                const auto partner = childOf (file.getParentDirectory(),
                                              stem.dropLastCharacters ((int) strlen (ending.left)) + ending.right + file.getFileExtension());

                // A missing partner, or one that is a folder or a link to a device, leaves the
                // file single for this ending, and the next ending is tried.
                if (kestra::isRegularFile (partner))
                {
                    item.partner = partner;
                    item.presetName = pairName (stem, ending.left);
                    partners.insert (partner.getFullPathName());
                    break;
                }
            }
        }

        items.push_back (item);
    }

    return items;
}

BankImportResult runBankImport (const BankImportJob& job, const std::function<bool()>& shouldStop,
                                const std::function<void (double)>& progress)
{
    BankImportResult result;
    // With no items the loop never runs, so the division below never divides by zero.
    const auto numItems = (int) job.items.size();

    for (int i = 0; i < numItems; ++i)
    {
        // A stop is checked before each item, as well as inside it. A stop for room is not counted
        // as a cancel.
        if ((shouldStop && shouldStop()) || importItem (job, job.items[(size_t) i], shouldStop, result) == Next::stop)
        {
            result.cancelled = ! result.stoppedForRoom;
            break;
        }

        if (progress)
            progress ((double) (i + 1) / numItems);
    }

    // Runs after a stop as well, so the settings file lists every category written so far, even if
    // that is none.
    BankCategories bankCategories;
    bankCategories.setBankFolder (job.bankFolder);

    if (const auto listed = bankCategories.addImported (result.categories, &result.unlistedCategories); listed.isProblem())
        result.problems.add ("settings.mvs: " + listed.message);

    return result;
}

std::vector<ImportMessage> describeImport (const BankImportResult& result, int numFound)
{
    std::vector<ImportMessage> messages;

    // A cancelled walk may have found nothing only because it ended early, so no "no IR" message
    // is given then.
    if (! result.cancelled && numFound == 0)
        messages.push_back ({ "Problem creating Bank", "No valid Impulse Response has been found!" });

    if (! result.problems.isEmpty())
        messages.push_back ({ "Problem importing Bank", "These files could not be imported:\n" + cappedList (result.problems) });

    if (! result.renamedCategories.isEmpty())
        messages.push_back ({ "Bank imported", "\"|\" separates categories, so these folders became categories of another name:\n"
                                                   + cappedList (result.renamedCategories), false });

    // Example: 12 categories with 2 unlisted reads "room for 10 of the 12 Categories".
    if (const auto unlisted = result.unlistedCategories.size(); unlisted > 0)
        messages.push_back ({ "Problem listing Categories",
                              "The Bank's settings file has room for " + juce::String (result.categories.size() - unlisted) + " of the "
                                  + juce::String (result.categories.size())
                                  + " Categories found, so these are not listed (their Presets keep them):\n"
                                  + cappedList (result.unlistedCategories) });

    return messages;
}

//==============================================================================
BankImportThread::BankImportThread()
    : juce::Thread ("VeskImportThread")
{
}

BankImportThread::~BankImportThread()
{
    // Waits for the thread to end before its members go away.
    stop();
}

bool BankImportThread::start (const juce::File& sourceFolder, bool pairTrueStereo, BankImportJob job)
{
    // While an import runs, nothing is changed, so run can read pendingJob, source and pairs
    // without a lock.
    if (isThreadRunning())
        return false;

    source = sourceFolder;
    pairs = pairTrueStereo;
    pendingJob = std::move (job);
    progress.store (0.0);

    {
        // Cleared under the lock, so a result read between start and the end of run is empty
        // rather than the last import's.
        const juce::ScopedLock scope (resultLock);
        result = {};
        numFound = 0;
    }

    // False when the thread could not be started.
    return startThread();
}

void BankImportThread::stop()
{
    // A negative time-out waits for the block being copied: never a forced kill.
    stopThread (-1);
}

BankImportResult BankImportThread::getResult() const
{
    const juce::ScopedLock scope (resultLock);
    return result;
}

int BankImportThread::getNumFound() const
{
    const juce::ScopedLock scope (resultLock);
    return numFound;
}

void BankImportThread::run()
{
    // stop() sets threadShouldExit, which ends the walk, the import and any copy between blocks.
    const auto shouldStop = [this] { return threadShouldExit(); };
    // A copy, so pendingJob keeps no items; the items come from the walk, not from the job given
    // to start.
    auto job = pendingJob;
    juce::StringArray passedOver;
    job.items = planBankImport (source, pairs, shouldStop, &passedOver);

    auto found = 0;

    // A pair counts as two IR files; this is the number describeImport tests against zero.
    for (const auto& item : job.items)
        found += item.isPair() ? 2 : 1;

    auto outcome = runBankImport (job, shouldStop, [this] (double fraction) { progress.store (fraction); });
    // Also catches a stop asked after the last item's check.
    outcome.cancelled = outcome.cancelled || threadShouldExit();
    // Lines about what the walk passed over come first, followed by the import's own problems.
    passedOver.addArray (outcome.problems);
    outcome.problems = std::move (passedOver);

    // Only the final store is locked, so getResult never sees a half-written result.
    const juce::ScopedLock scope (resultLock);
    result = std::move (outcome);
    numFound = found;
}
} // namespace vesk::library
