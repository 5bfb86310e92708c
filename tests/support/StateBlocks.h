#pragma once

#include <juce_core/juce_core.h>

namespace vesk::test
{
/** A host state block in the framework's binary form (magic number, the text's length, the
    text, a zero byte) of the text as it is: it may hold what the framework's writer would escape
    (a ">" written by another program, say), or be no document at all. */
inline juce::MemoryBlock stateBlockOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace vesk::test
