#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::library
{
/** One preset an import makes: an IR file, or the left file of a true-stereo pair with its
    right partner. */
struct ImportItem
{
    juce::File ir;
    juce::File partner;         // no file for a single IR
    juce::String presetName;    // the name it asks for; the written file may carry a number
    juce::String category;      // the IR's folder relative to the source ("Halls/Large"); empty at the top

    bool isPair() const noexcept { return partner != juce::File(); }
};

/** The presets an import of the source folder makes: one per ".wav", ".aif" or ".aiff" file
    (any letter case) below it, in natural order of the paths; hidden files and folders are left
    out and folder links never loop. With pairTrueStereo a file whose name ends in "l", "L",
    "left" or "Left" before its extension takes the file beside it that ends in "r", "R",
    "right" or "Right" instead (same extension) as its partner: the pair makes one preset,
    named after the left file less that ending and then less one trailing blank or ".", and
    the partner makes none of its own. shouldStop ends the walk early. passedOver, when given,
    receives a line ("path: reason") for every entry named like an IR that is no regular file (a
    folder, a link to a device or a pipe, a path too long to look at) and every folder that
    can't be searched, after a first line (the source's path and what was left out) when the
    walk stopped at one of its limits (FolderWalker's: too deep, too many entries). [any thread] */
std::vector<ImportItem> planBankImport (const juce::File& sourceFolder, bool pairTrueStereo,
                                        const std::function<bool()>& shouldStop = {},
                                        juce::StringArray* passedOver = nullptr);

/** What an import writes into its (new, existing) bank folder. */
struct BankImportJob
{
    juce::File bankFolder;
    std::vector<ImportItem> items;
    /** The current sound's preset document: every preset starts as a copy of it. */
    std::shared_ptr<const juce::XmlElement> soundTemplate;
    bool copySamples = true;        // IRs (and pictures of single IRs) are copied into the bank
    bool searchForPhotos = true;    // a single IR's picture is looked for beside it
};

/** How an import went. */
struct BankImportResult
{
    juce::StringArray presets;      // the preset files written, in order
    juce::StringArray categories;   // of those presets, in order of first appearance
    juce::StringArray problems;     // one line per refused IR, failed copy or write
    juce::StringArray renamedCategories; // one line per folder whose name held the category separator
    juce::StringArray unlistedCategories; // categories of written presets the bank settings file has no room for
    bool cancelled = false;         // stopped when asked
    bool stoppedForRoom = false;    // stopped because the disk had too little room left
};

/** One message about how an import ended: its title, its text, and whether it warns (else it
    only informs). */
struct ImportMessage
{
    juce::String title, text;
    bool warns = true;
};

/** How many lines of a list an import's message names before it says how many more there
    are: as many as the editor's alert shows whole, paths and all. */
constexpr int importLinesListed = 10;

/** What the person is told once an import has ended, in order: that no IR was found (numFound,
    the IR files the walk found, is 0 and the import was not cancelled), the files that could
    not be imported, the folders that became categories of another name, and the categories the
    bank settings file has no room for; each list names its first importLinesListed lines and
    how many more. */
std::vector<ImportMessage> describeImport (const BankImportResult& result, int numFound);

/** Makes the job's presets, one after the other: each starts from the sound's document, with
    "ConvolutionMode" "TRUE STEREO" for a pair and "SINGLE" for a single IR, its IR paths (the
    copies in "Samples"/category with copySamples, else the source files) and, for a single IR
    copied with a picture found beside it, that picture copied into "Photos", all stored
    relative to the bank folder; "ATTRIBUTES" holds the category and empty "Tags", "Rating" and
    "Author". Then the bank settings file lists the categories of the written presets, added to
    what it holds under the settings lock (BankCategories::addImported), so that a category
    another instance gave the new bank meanwhile stays; a file that can't be locked or read is
    left alone and reported in problems. A folder whose name holds the category separator "|"
    gives a category with "-" in its place (it would read back as two), and renamedCategories
    says so. When the settings file has no room for all the
    categories, the first ones are listed and unlistedCategories names the others; their
    presets keep them.

    Only IRs the loader takes are imported: each is checked as the loader checks it before its
    samples (kestra::AudioFileCheck::checkFile: a regular file, its size, its chunks, its format,
    channels, rate and length); a refused one is reported in problems with the reason.

    Nothing is ever replaced: presets, copies and pictures whose names are taken get a number
    ("Hall 2.mvp"); a copy of a file whose bytes are there already under its name is not made
    again. Every file appears complete or not at all. No copy is larger than the largest IR the
    loader takes (or, for a picture, the largest the photo view shows). A preset whose IR copy
    or whose write failed is not made (its copies are taken away again) and is reported in
    problems; a picture that can't be copied is reported, and the preset is made without it.
    A copy that would leave the disk less than freeSpaceMarginBytes free (or finds that little
    left while it runs) ends the import: the line in problems says so, and stoppedForRoom is set.

    shouldStop is asked between files and between blocks of a copy; when it says stop, the
    preset being made is dropped with its copies, and the settings file lists the categories
    written so far. progress (when given) hears the fraction done after each item.
    [any thread] */
BankImportResult runBankImport (const BankImportJob& job, const std::function<bool()>& shouldStop = {},
                                const std::function<void (double)>& progress = {});

/** An import on a thread of its own ("VeskImportThread"): the walk, then runBankImport; what the
    walk passed over comes first in the result's problems. The owner polls isThreadRunning()
    and takes the result once the thread has ended. Stopping waits for the block being written
    (64 KiB, and at most a few megabytes the disk still has to take), so nothing is ever left
    half-written and a stop returns promptly. */
class BankImportThread : public juce::Thread
{
public:
    BankImportThread();
    ~BankImportThread() override;

    /** Starts importing the source folder into the job's bank; false (changing nothing) while
        an import still runs. The job's items are found by the thread. [message thread] */
    bool start (const juce::File& sourceFolder, bool pairTrueStereo, BankImportJob job);

    /** Asks the import to stop after its current block and waits until it has. [message thread] */
    void stop();

    /** The fraction done, 0 to 1. [any thread] */
    double getProgress() const noexcept { return progress.load(); }

    /** How the import went, and how many IR files the walk found; complete once the thread has
        ended. [message thread] */
    BankImportResult getResult() const;
    int getNumFound() const;

private:
    void run() override;

    juce::File source;
    bool pairs = true;
    BankImportJob pendingJob;

    mutable juce::CriticalSection resultLock;
    BankImportResult result;
    int numFound = 0;
    std::atomic<double> progress { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (BankImportThread)
};
} // namespace vesk::library
