#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** The whole editor as a host opens it, in a chosen state, for a screenshot. */
namespace EditorSnapshots
{
struct State
{
    int page = 0;           // the processor's currentPage
    int slot = 0;           // the processor's currentIrSlot
    bool irLink = false;
    double scale = 1.0;     // the editor's own size, as uiScale
    double hostRate = 44100.0;
};

std::unique_ptr<juce::Component> makeEditor (VeskConvolver2AudioProcessor&, State);

/** The editor on the FILTERS page with both filters on at the cutoff (2 kHz by default) and the
    given normalised resonance: IR 1 a 2-pole low-pass, IR 2 a 4-pole low-pass; prepared at the
    host rate. */
std::unique_ptr<juce::Component> makeFiltersPage (VeskConvolver2AudioProcessor&, float resonance, float cutoffHz = 2000.0f,
                                                  double hostRate = 44100.0);

/** The editor at that scale on the BROWSER page after SAVE with an empty name: the alert
    "Problem saving Preset" over it. */
std::unique_ptr<juce::Component> makeEditorWithAlert (VeskConvolver2AudioProcessor&, double scale);

/** The editor on the BROWSER page with the alert of one message of the settings, writer, trash
    and import families over it (vesk::test::familyMessageIds), as the system words it: rendered
    at 0.5 and 2, the editor at its smallest and its largest size. */
std::unique_ptr<juce::Component> makeEditorWithFamilyMessage (VeskConvolver2AudioProcessor&, const juce::String& id);
/** The editor on the EXPORT page once an export ended with a warning or a failure: "clipped", a
    file written with 432 samples clipped; "failed", a rate conversion the library refused. The
    page's result line, and the alert over it. */
std::unique_ptr<juce::Component> makeEditorAfterExport (VeskConvolver2AudioProcessor&, const juce::String& ending);
} // namespace EditorSnapshots
