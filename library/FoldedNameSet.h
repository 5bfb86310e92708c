#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vesk::library
{
/** The names kept so far, found by a hash of their upper-case form: a name equal to one of
    them ignoring case (as the framework compares, a character at a time) is no new name.
    Names stay in the caller's list; the set holds their hashes and indices only, so that a
    file of a hundred thousand names costs no allocation per name. [one thread] */
class FoldedNameSet
{
public:
    explicit FoldedNameSet (size_t expectedNames);

    /** Whether name is new; if so it is taken as the next entry of kept, which the caller
        adds it to. */
    bool insertIfNew (const juce::String& name, const juce::StringArray& kept);

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        int index = -1;
    };

    static std::uint64_t foldedHash (const juce::String& name);
    void grow();

    std::vector<Slot> slots;
    size_t count = 0;
};
} // namespace vesk::library
