#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** Boards that show the IR views for a screenshot, each built on the given processor. */
namespace IrViewSnapshots
{
/** Slot 1's waveform view on its panel: a decaying-noise IR loaded into the slot's engine with
    fade-in 0.25 / curve 0.5 and fade-out 0.8 / curve 0.9, zoomed (1 or more) around the end of
    the fade-in. */
std::unique_ptr<juce::Component> makeWaveform (VeskConvolver2AudioProcessor&, float zoom);

/** The photo panel on the 1100 x 700 window with a generated landscape photo, compact or
    enlarged by a click. */
std::unique_ptr<juce::Component> makePhoto (VeskConvolver2AudioProcessor&, bool enlarged);

/** The confirmation overlay over the browser's area, with the question it asks. */
std::unique_ptr<juce::Component> makeConfirmOverlay (VeskConvolver2AudioProcessor&);
} // namespace IrViewSnapshots
