#pragma once

#include "engine/LatestValueMailbox.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The ten snapshots as the values a recall sets, for the audio thread: a host that automates
    "Snapshot" has the snapshot's values land in the block in which the value moved, at the same
    place in the audio however the threads run, in real time and offline alike.

    Whoever changes the snapshot texts has the table follow them (update()): only the entries
    whose text changed are decoded again, and the table is handed over whole. The audio thread
    takes the newest table at each recall; the table it took stays as it is until its next take.

    Thread contract: update() by one thread at a time (the processor holds its preset lock);
    takeNewest() on the audio thread, where nothing allocates, locks or waits.
*/
class SnapshotValues
{
public:
    static constexpr int numSnapshots = 10;

    /** Room for a value of every parameter the processor has. */
    static constexpr int maximumParameters = 128;

    enum class Kind : std::uint8_t
    {
        empty,      // "0": a recall changes nothing
        values,     // a preset document with its "STATE": the values below
        noValues    // an entry that gives no values (damaged, too long, no "STATE"): the message
                    // thread's part of the recall says why and changes what it may
    };

    struct Entry
    {
        Kind kind = Kind::empty;

        /** Normalised values by parameter index, as applying the document would set them; NaN
            for a parameter a recall leaves alone ("Snapshot" itself). */
        std::array<float, maximumParameters> values {};

        /** Keys of the two IR paths the document names, as the processor keys a slot's path. */
        std::array<std::uint64_t, 2> irPathKeys {};
    };

    using Table = std::array<Entry, numSnapshots>;

    SnapshotValues() = default;

    /** Makes the table follow the texts (missing ones count as empty): decode (text) gives the
        entry of a text that is not "0", and is called only for texts that changed since the last
        update. The new table is handed to the audio thread. [holding the processor's preset lock] */
    template <typename Decode>
    void update (const juce::StringArray& texts, Decode&& decode)
    {
        for (int k = 0; k < numSnapshots; ++k)
        {
            const auto text = k < texts.size() ? texts[k] : juce::String ("0");

            // Texts share their storage when unchanged, so most of these compare no characters.
            if (text == decodedTexts[(size_t) k])
                continue;

            decodedTexts[(size_t) k] = text;
            building[(size_t) k] = text == "0" ? Entry() : decode (text);
        }

        post();
    }

    /** The newest table posted; every entry empty before the first. [audio thread] */
    const Table& takeNewest() noexcept;

private:
    void post() noexcept;

    Table building;                                          // [update]
    std::array<juce::String, numSnapshots> decodedTexts { "0", "0", "0", "0", "0", "0", "0", "0", "0", "0" }; // [update]
    LatestValueMailbox<Table> mailbox;
    Table noTable {};
    const Table* newest = &noTable;   // [audio thread]

    JUCE_DECLARE_NON_COPYABLE (SnapshotValues)
};
