/*
 * Places files in a folder under the first free numbered name, without replacing any file already
 * there. Content first goes into an AtomicFileWriter, either from another file
 * (copyWithoutReplacing) or from memory (writeWithoutReplacing). placeUnderFreeName then commits
 * it, trying numbered names in turn; for copies it takes as it is a name that already holds the
 * same bytes. Copies are checked against a size limit and the disk's free space before and during
 * the copy, and can be stopped through shouldStop. Each outcome is a PlacedFile holding the file,
 * whether it was created and an error text.
 */
#include "library/AtomicFile.h"

#include "engine/RegularFile.h"
#include "library/LibraryFiles.h"

#include <cerrno>
#include <cstring>

namespace vesk::library
{
namespace
{
    constexpr int highestNumber = 9999;

    /** Blocks copied between two looks at the free space left: every 1 MiB. */
    constexpr int blocksBetweenSpaceChecks = (1 << 20) / AtomicFileWriter::blockBytes;

    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    juce::String sizeText (juce::int64 bytes)
    {
        return juce::File::descriptionOfSizeInBytes (bytes);
    }
} // namespace

//==============================================================================
juce::File numberedFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension, int number)
{
    // A number of 1 or below gives the stem alone; others add a space and the number, so stem
    // Kick, extension .wav and number 3 give Kick 3.wav.
    return childOf (folder, (number <= 1 ? stem : stem + " " + juce::String (number)) + extension);
}

bool haveSameContent (const juce::File& a, const juce::File& b, const std::function<bool()>& shouldStop)
{
    const auto streamA = kestra::openRegularFile (a);
    // b is opened only if a was; a failure to open either, or a difference in length, counts as
    // different content.
    const auto streamB = streamA != nullptr ? kestra::openRegularFile (b) : nullptr;

    if (streamB == nullptr || streamA->getTotalLength() != streamB->getTotalLength())
        return false;

    auto& first = *streamA;
    auto& second = *streamB;
    constexpr auto blockBytes = AtomicFileWriter::blockBytes;
    juce::HeapBlock<char> blockA ((size_t) blockBytes), blockB ((size_t) blockBytes);

    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto readA = first.read (blockA.get(), blockBytes);
        const auto readB = second.read (blockB.get(), blockBytes);

        // Unequal reads or a failed stream end the comparison as different, so a stop or a read
        // error never reports a match.
        if (readA != readB || readA < 0 || first.getStatus().failed() || second.getStatus().failed())
            return false;

        // Both streams ended together, with every block equal.
        if (readA == 0)
            return true;

        if (std::memcmp (blockA.get(), blockB.get(), (size_t) readA) != 0)
            return false;
    }
}

namespace
{
    /** Commits the writer's content under the first free numbered name; a name that holds the
        same bytes as sameAs (when given) is taken as it is. */
    PlacedFile placeUnderFreeName (AtomicFileWriter& writer, const juce::File& folder, const juce::String& stem,
                                   const juce::String& extension, const juce::File& sameAs,
                                   const std::function<bool()>& shouldStop)
    {
        for (int number = 1; number <= highestNumber; ++number)
        {
            const auto candidate = numberedFileIn (folder, stem, extension, number);

            if (somethingExistsAt (candidate))
            {
                // An existing name that holds the same bytes is returned as found but not created,
                // and the writer's content is not committed here.
                if (sameAs != juce::File() && haveSameContent (candidate, sameAs, shouldStop))
                    return { candidate, false, {} };

                if (shouldStop && shouldStop())
                    return { candidate, false, "Stopped." };

                continue;
            }

            auto error = 0;
            const auto committed = writer.commit (candidate, ExistingFile::keep, &error);

            if (committed.wasOk())
                return { candidate, true, {} };

            // EEXIST means the name was taken after the check, so the loop tries the next number;
            // any other error ends the search.
            if (error != EEXIST)
                return { candidate, false, committed.getErrorMessage() };
        }

        // All 9999 names are held by other content.
        return { numberedFileIn (folder, stem, extension, 1), false, "Every numbered name is taken." };
    }
} // namespace

PlacedFile copyWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension, const std::function<bool()>& shouldStop,
                                 juce::int64 maximumBytes)
{
    const auto first = numberedFileIn (folder, stem, extension, 1);
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    juce::String whyNot;
    const auto opened = kestra::openRegularFile (source, &whyNot);

    if (opened == nullptr)
        return { first, false, quoted (source) + " can't be copied. " + whyNot };

    // What the file held when it was opened is what gets copied, should it grow meanwhile.
    auto& input = *opened;
    const auto size = input.getTotalLength();

    // Only the unnumbered name is compared here, before any copying; placeUnderFreeName compares
    // the numbered names after the copy.
    if (haveSameContent (first, source, shouldStop))
        return { first, false, {} };

    if (stopped())
        return { first, false, "Stopped." };

    // A file too large to copy at all is refused as such, whatever room the disk has: only a
    // lack of room stops what is being copied with it.
    if (maximumBytes != anySize && size > maximumBytes)
        return { first, false, quoted (source) + " is not copied: it holds " + sizeText (size) + ", more than the "
                                   + sizeText (maximumBytes) + " such a file can hold." };

    // The fourth field is set only on the two results caused by a lack of room.
    PlacedFile noRoom { first, false, {}, true };

    // The margin must still be free after the copy, so a file larger than the free space minus the
    // margin is refused.
    if (size > folder.getBytesFreeOnVolume() - freeSpaceMarginBytes)
    {
        noRoom.error = "A copy of " + quoted (source) + " (" + sizeText (size) + ") would leave less than "
                       + sizeText (freeSpaceMarginBytes) + " of free space on the disk of " + quoted (folder) + ".";
        return noRoom;
    }

    AtomicFileWriter writer (folder);

    if (! writer.isOpen())
        return { first, false, writer.failureReason() };

    // Something else may fill the disk while the copy runs: it looks again every megabyte.
    auto blocks = 0;
    auto filledMeanwhile = false;
    const auto stopOrNoRoom = [&]
    {
        // The counter rises on every call, so the free space is checked on every
        // blocksBetweenSpaceChecks-th call; once the space falls below the margin, the flag stays
        // set and each later call answers stop.
        if (++blocks % blocksBetweenSpaceChecks == 0 && folder.getBytesFreeOnVolume() < freeSpaceMarginBytes)
            filledMeanwhile = true;

        return filledMeanwhile || stopped();
    };

    if (! writer.writeFrom (input, size, stopOrNoRoom))
    {
        // The flag is tested before shouldStop, so a full disk is reported as such even when a
        // stop was also asked for.
        if (filledMeanwhile)
        {
            noRoom.error = "The copy of " + quoted (source) + " stopped: less than " + sizeText (freeSpaceMarginBytes)
                           + " of free space was left on the disk of " + quoted (folder) + ".";
            return noRoom;
        }

        if (stopped())
            return { first, false, "Stopped." };

        const auto status = input.getStatus();
        const auto why = writer.failureReason();
        // The writer's reason is used first, then the input stream's error, and otherwise a
        // general text.
        return { first, false, "The copy of " + quoted (source) + " into " + quoted (folder) + " failed. "
                                   + (why.isNotEmpty() ? why : status.failed() ? status.getErrorMessage() : juce::String ("It could not be read.")) };
    }

    return placeUnderFreeName (writer, folder, stem, extension, source, shouldStop);
}

PlacedFile writeWithoutReplacing (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& stem,
                                  const juce::String& extension)
{
    AtomicFileWriter writer (folder);

    // A writer that could not open already names the folder in its reason.
    if (! writer.isOpen())
        return { numberedFileIn (folder, stem, extension, 1), false, writer.failureReason() };

    if (! writer.write (bytes.getData(), bytes.getSize()))
        return { numberedFileIn (folder, stem, extension, 1), false, "No file can be written in " + quoted (folder) + ". "
                                                                         + writer.failureReason() };

    // No file is given to compare against, so an existing name is never taken as it is; the bytes
    // go under the first name that commit accepts.
    return placeUnderFreeName (writer, folder, stem, extension, {}, {});
}
} // namespace vesk::library
