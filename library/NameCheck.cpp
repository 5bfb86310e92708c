/*
 * Checks a name a person typed against rules in a fixed order and returns the first rule's
 * failure: blanks only, a slash, a leading dot, a control character, then the byte length left
 * after the suffix. The name is never changed: it is only measured.
 */
#include "library/NameCheck.h"

#include "processor/TextLimits.h"

namespace vesk::library
{
namespace
{
    bool hasControlCharacter (const juce::String& name)
    {
        for (auto c : name)
            if (c < 0x20 || c == 0x7f)
                return true;

        return false;
    }
} // namespace

juce::Result checkNameForPath (const juce::String& name, const juce::String& what, const juce::String& suffix)
{
    // Only a name of nothing but blanks fails here; leading or trailing blanks in other names are
    // kept and counted in the length below.
    if (name.trim().isEmpty())
        return juce::Result::fail ("The " + what + " name is empty.");

    if (name.containsChar ('/'))
        return juce::Result::fail ("A " + what + " name must not contain \"/\".");

    // This one check also refuses "." and "..", while a dot further in, as in "Bass.v2", passes.
    if (name.startsWithChar ('.'))
        return juce::Result::fail ("A " + what + " name must not begin with \".\": the " + what + " would be hidden.");

    if (hasControlCharacter (name))
        return juce::Result::fail ("A " + what + " name must not contain control characters such as line breaks or tabs.");

    // Measured in the bytes the name stands for: a byte of a name that is no UTF-8 is one.
    const auto room = TextLimits::maximumNameBytes - (int) suffix.toByteString().size();

    // A suffix of ".mvp" takes 4 bytes, so the name may use maximumNameBytes minus 4; an empty
    // suffix leaves all of them.
    if ((int) name.toByteString().size() > room)
        return juce::Result::fail ("The " + what + " name is too long: it may take at most " + juce::String (room)
                                   + " bytes (a letter beyond plain English letters takes two or three).");

    return juce::Result::ok();
}
} // namespace vesk::library
