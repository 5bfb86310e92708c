#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The two typefaces compiled into the plug-in, Open Sans Regular and Open Sans Bold.

    Each is made from its embedded TrueType data the first time it is asked for and then shared
    by the whole process until the library is unloaded. Fonts made here carry their typeface,
    so they never depend on the fonts installed on the machine.
*/
namespace EmbeddedFonts
{
juce::Typeface::Ptr regularTypeface();
juce::Typeface::Ptr boldTypeface();

/** Bold for a font whose style is exactly bold (not italic, not underlined), else Regular. */
juce::Typeface::Ptr typefaceFor (const juce::Font&);

/** Makes both typefaces now when they are not made yet. The first typeface of a process costs
    a scan of the machine's font folders (the framework's font list is built then), which the
    first editor does here, while its pictures decode on other threads. [message thread] */
void load();

/** A font of the given height (in the framework's font-height units) from that typeface. */
juce::Font regular (float height);
juce::Font bold (float height);

/** Makes text drawn with the framework's default typeface name (fonts made without a
    typeface, by components whatever their look-and-feel) come out in the embedded faces by the
    rule of typefaceFor, so that measured and drawn text is the same on every machine. Installs
    a process-wide default look-and-feel that differs from the framework's only in this; cheap
    to call again, and it loads no font. [any thread: off the message thread the change is
    posted to it]
*/
void pinDefaultTypeface();
} // namespace EmbeddedFonts
} // namespace kestra
