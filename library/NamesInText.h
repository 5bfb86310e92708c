#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vesk::library
{
/** Which of many names occur in a text, each compared as juce::String::containsIgnoreCase
    compares (a character at a time, case ignored), all at once: the names are built into one
    automaton over the UTF-8 bytes of their upper-case forms (Aho-Corasick), and the text is read
    once. Finding thousands of names in a long text then costs the names' length plus the
    text's, where asking each name costs their product. An empty name occurs in any text.
    [any thread] */
class NamesInText
{
public:
    explicit NamesInText (const std::vector<juce::String>& names);

    /** For every name, in the order given, whether it occurs in the text. */
    std::vector<bool> findIn (const juce::String& text) const;

private:
    struct Node
    {
        std::int32_t fail = 0;          // the longest proper suffix that is also a node
        std::int32_t nextWithNames = -1; // the nearest node along the fail links that ends names
        std::int32_t firstName = -1;    // the first name ending here, chained through nextName
        std::int32_t parent = 0;
        std::int32_t depth = 0;
        std::uint8_t byte = 0;          // the byte on the edge from the parent
    };

    std::int32_t child (std::int32_t node, std::uint8_t byte) const noexcept;
    std::int32_t addChild (std::int32_t node, std::uint8_t byte);
    void growEdges();

    std::vector<Node> nodes;
    std::vector<std::int32_t> nextName;
    std::vector<std::uint64_t> edgeKeys;   // open addressing; 0 is a free slot
    std::vector<std::int32_t> edgeTargets;
    size_t numEdges = 0;
    size_t numNames = 0;
};
} // namespace vesk::library
