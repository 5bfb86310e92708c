/*
 * Finds which of many names occur anywhere in a text, ignoring case, in one pass over the text.
 * The constructor builds a trie over the names' upper-cased UTF-8 bytes, with edges kept in an
 * open-addressing hash table keyed by node and byte. It then sets fail links shallowest first, so
 * findIn can fall back from a dead end without rereading text. Matching is by substring: "ass" is
 * found in "Bass".
 */
#include "library/NamesInText.h"

namespace vesk::library
{
namespace
{
    std::uint64_t keyOf (std::int32_t node, std::uint8_t byte) noexcept
    {
        // The +1 keeps every key nonzero, because 0 marks an empty slot: node 3 with byte 0x41
        // gives key 0x342.
        return (((std::uint64_t) node << 8) | byte) + 1;
    }

    size_t slotOf (std::uint64_t key, size_t mask) noexcept
    {
        // Masking picks a slot only because the table size is a power of two: 64 at first, then
        // doubled by growEdges.
        return (size_t) ((key * 0x9E3779B97F4A7C15ull) >> 17) & mask;
    }

    /** The UTF-8 bytes of the text in upper case, character by character as the framework
        folds case, without building the folded text. */
    template <typename Visit>
    void forEachFoldedByte (const juce::String& text, Visit&& visit)
    {
        for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        {
            const auto upper = juce::CharacterFunctions::toUpperCase (*c);

            if (upper < 0x80)
            {
                visit ((std::uint8_t) upper);
                continue;
            }

            // A UTF-8 character takes at most four bytes, so the zeroed buffer always keeps a
            // terminating zero for the loop below.
            char bytes[8] = {};
            juce::CharPointer_UTF8 out (bytes);
            out.write (upper);

            for (const auto* b = bytes; *b != 0; ++b)
                visit ((std::uint8_t) *b);
        }
    }
} // namespace

NamesInText::NamesInText (const std::vector<juce::String>& names)
    : nextName (names.size(), -1), numNames (names.size())
{
    nodes.emplace_back();
    edgeKeys.assign (64, 0);
    edgeTargets.assign (64, -1);

    for (size_t i = 0; i < names.size(); ++i)
    {
        std::int32_t node = 0;

        forEachFoldedByte (names[i], [&] (std::uint8_t byte)
        {
            const auto next = child (node, byte);
            node = next >= 0 ? next : addChild (node, byte);
        });

        // Names that fold to the same bytes, such as "Bass" and "BASS", end at one node and are
        // chained there: firstName holds the latest, nextName the one before.
        nextName[i] = nodes[(size_t) node].firstName;
        nodes[(size_t) node].firstName = (std::int32_t) i;
    }

    // Fail links from the shallowest nodes down: a node's link is found from its parent's.
    std::vector<std::int32_t> byDepth (nodes.size());
    std::vector<size_t> firstOfDepth;

    for (const auto& node : nodes)
        if ((size_t) node.depth + 2 > firstOfDepth.size())
            firstOfDepth.resize ((size_t) node.depth + 2, 0);

    for (const auto& node : nodes)
        ++firstOfDepth[(size_t) node.depth + 1];

    for (size_t d = 1; d < firstOfDepth.size(); ++d)
        firstOfDepth[d] += firstOfDepth[d - 1];

    for (size_t i = 0; i < nodes.size(); ++i)
        byDepth[firstOfDepth[(size_t) nodes[i].depth]++] = (std::int32_t) i;

    for (const auto index : byDepth)
    {
        auto& node = nodes[(size_t) index];

        // A node one byte deep can fall back only to the root, so it needs no search.
        if (index == 0 || node.parent == 0)
            continue;

        // Walks the parent's fallback chain for the first node with a child on the same byte;
        // reaching the root without one leaves the link as it was.
        for (auto f = nodes[(size_t) node.parent].fail;; f = nodes[(size_t) f].fail)
        {
            if (const auto next = child (f, node.byte); next >= 0)
            {
                node.fail = next;
                break;
            }

            if (f == 0)
                break;
        }

        const auto& failNode = nodes[(size_t) node.fail];
        // The fail node is shallower and already done, so its nextWithNames is final: the nearest
        // non-root node on the chain where a name ends.
        node.nextWithNames = failNode.firstName >= 0 && node.fail != 0 ? node.fail : failNode.nextWithNames;
    }
}

std::int32_t NamesInText::child (std::int32_t node, std::uint8_t byte) const noexcept
{
    const auto key = keyOf (node, byte);
    const auto mask = edgeKeys.size() - 1;

    // Linear probing ends at the key or at an empty slot; there is always an empty slot, because
    // the table is kept at most half full.
    for (auto slot = slotOf (key, mask);; slot = (slot + 1) & mask)
    {
        if (edgeKeys[slot] == key)
            return edgeTargets[slot];

        if (edgeKeys[slot] == 0)
            return -1;
    }
}

std::int32_t NamesInText::addChild (std::int32_t node, std::uint8_t byte)
{
    // With 64 slots the 32nd edge still fits, since (31+1)*2 is 64. The 33rd gives 66 and doubles
    // the table first.
    if ((numEdges + 1) * 2 > edgeKeys.size())
        growEdges();

    Node created;
    created.parent = node;
    created.depth = nodes[(size_t) node].depth + 1;
    created.byte = byte;
    const auto index = (std::int32_t) nodes.size();
    nodes.push_back (created);

    const auto key = keyOf (node, byte);
    const auto mask = edgeKeys.size() - 1;
    auto slot = slotOf (key, mask);

    while (edgeKeys[slot] != 0)
        slot = (slot + 1) & mask;

    edgeKeys[slot] = key;
    edgeTargets[slot] = index;
    ++numEdges;
    return index;
}

void NamesInText::growEdges()
{
    auto keys = std::move (edgeKeys);
    auto targets = std::move (edgeTargets);
    edgeKeys.assign (keys.size() * 2, 0);
    edgeTargets.assign (keys.size() * 2, -1);
    const auto mask = edgeKeys.size() - 1;

    // Every stored edge is placed again under the new mask; numEdges stays the same.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (keys[i] == 0)
            continue;

        auto slot = slotOf (keys[i], mask);

        while (edgeKeys[slot] != 0)
            slot = (slot + 1) & mask;

        edgeKeys[slot] = keys[i];
        edgeTargets[slot] = targets[i];
    }
}

std::vector<bool> NamesInText::findIn (const juce::String& text) const
{
    std::vector<bool> found (numNames, false);
    // reached stops a node's chain from being marked again each time the text returns to it.
    std::vector<bool> reached (nodes.size(), false);

    const auto markNamesOf = [&] (std::int32_t node)
    {
        for (auto name = nodes[(size_t) node].firstName; name >= 0; name = nextName[(size_t) name])
            found[(size_t) name] = true;
    };

    // Empty names end at the root.
    markNamesOf (0);

    std::int32_t node = 0;

    forEachFoldedByte (text, [&] (std::uint8_t byte)
    {
        // Falls back along fail links until a child on this byte exists; at the root without one,
        // the walk stays at the root.
        for (;;)
        {
            if (const auto next = child (node, byte); next >= 0)
            {
                node = next;
                break;
            }

            if (node == 0)
                break;

            node = nodes[(size_t) node].fail;
        }

        // Every name that ends here; a node reached before has had its whole chain marked.
        for (auto m = nodes[(size_t) node].firstName >= 0 ? node : nodes[(size_t) node].nextWithNames; m > 0 && ! reached[(size_t) m];
             m = nodes[(size_t) m].nextWithNames)
        {
            reached[(size_t) m] = true;
            markNamesOf (m);
        }
    });

    return found;
}
} // namespace vesk::library
