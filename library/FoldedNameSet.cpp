/*
 * Keeps an open-addressing table with linear probing, whose slots hold a name's upper-case hash
 * and its index in the caller's list. insertIfNew probes from the hash until it meets an empty
 * slot (index -1) or an entry that equals the name ignoring case. The size stays a power of two,
 * and the table is doubled before an insert once it is half full.
 */
#include "library/FoldedNameSet.h"

namespace vesk::library
{
FoldedNameSet::FoldedNameSet (size_t expectedNames)
{
    size_t size = 64;

    // For 100 expected names the size goes 64, then 128, then 256, since 128 is below 200.
    while (size < expectedNames * 2)
        size *= 2;

    slots.assign (size, {});
}

bool FoldedNameSet::insertIfNew (const juce::String& name, const juce::StringArray& kept)
{
    if (count * 2 >= slots.size())
        grow();

    const auto hash = foldedHash (name);
    const auto mask = slots.size() - 1;

    for (auto slot = (size_t) hash & mask;; slot = (slot + 1) & mask)
    {
        if (slots[slot].index < 0)
        {
            // kept.size() is the index the caller's append will give the name.
            slots[slot] = { hash, kept.size() };
            ++count;
            return true;
        }

        // Comparing the hashes first skips most string comparisons.
        if (slots[slot].hash == hash && kept[slots[slot].index].equalsIgnoreCase (name))
            return false;
    }
}

std::uint64_t FoldedNameSet::foldedHash (const juce::String& name)
{
    constexpr std::uint64_t prime = 1099511628211u;
    std::uint64_t hash = 14695981039346656037u;

    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        hash = (hash ^ (std::uint64_t) juce::CharacterFunctions::toUpperCase (*c)) * prime;

    // The mask keeps only the low bits, so the high bits are folded into them.
    return hash ^ (hash >> 29);
}

void FoldedNameSet::grow()
{
    auto old = std::move (slots);
    slots.assign (old.size() * 2, {});
    const auto mask = slots.size() - 1;

    for (const auto& entry : old)
    {
        if (entry.index < 0)
            continue;

        auto slot = (size_t) entry.hash & mask;

        // No name comparison is needed here, since the old entries are already distinct.
        while (slots[slot].index >= 0)
            slot = (slot + 1) & mask;

        slots[slot] = entry;
    }
}
} // namespace vesk::library
