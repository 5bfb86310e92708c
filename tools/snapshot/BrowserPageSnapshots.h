#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** The BROWSER page (the browser container at its normal size, 1080 x 262) over a fixture bank
    in the temporary banks root, with one of its panels open, or over a large or deep bank. */
namespace BrowserPageSnapshots
{
enum class Shown
{
    savePanel,      // the save panel where the table was, filled from the processor
    savePanelLongTexts, // the same with a megabyte of tags and names holding bytes that are no UTF-8
    addPanel,       // the new-bank name panel with a name typed
    importPanel,    // the import panel with a source and a name, importing at 40 %
    confirmOverlay, // the question before a whole preset replaces what IR 2 shows
    largeBankReading,   // a bank of 20,000 presets whose rows are still arriving
    largeBankListed,    // the same bank once it is read, the current preset's row selected
    listingLimit        // a bank whose sub-folders go deeper than a walk goes
};

std::unique_ptr<juce::Component> make (VeskConvolver2AudioProcessor&, Shown);
} // namespace BrowserPageSnapshots
