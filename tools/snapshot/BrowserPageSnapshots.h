#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** The BROWSER page (the browser container at its normal size, 1080 x 262) over a fixture bank
    in the temporary banks root, with one of its panels open. */
namespace BrowserPageSnapshots
{
enum class Shown
{
    savePanel,      // the save panel where the table was, filled from the processor
    addPanel,       // the new-bank name panel with a name typed
    importPanel,    // the import panel with a source and a name, importing at 40 %
    confirmOverlay  // the question before a whole preset replaces what IR 2 shows
};

std::unique_ptr<juce::Component> make (VeskConvolver2AudioProcessor&, Shown);
} // namespace BrowserPageSnapshots
