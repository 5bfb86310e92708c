#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** The SETTINGS and EXPORT pages for a screenshot, each at the window's page size (1079 x 254)
    on a margin of the window's backdrop, built on the given processor. */
namespace OptionsPageSnapshots
{
/** The SETTINGS page with the processor's settings; the tail block size shows "Auto". */
std::unique_ptr<juce::Component> makeSettings (VeskConvolver2AudioProcessor&);

/** The SETTINGS page with texts from outside in its path rows: a path of a million characters,
    folders whose names hold a Latin-1 byte, the overlong pair C0 80 and a line feed. */
std::unique_ptr<juce::Component> makeSettingsWithLongTexts (VeskConvolver2AudioProcessor&);

/** The EXPORT page with the processor's export options and its bar at the fourth of nine stages. */
std::unique_ptr<juce::Component> makeExport (VeskConvolver2AudioProcessor&);

/** The EXPORT page after an export wrote its file: the result line with its link. */
std::unique_ptr<juce::Component> makeExportWritten (VeskConvolver2AudioProcessor&);
} // namespace OptionsPageSnapshots
