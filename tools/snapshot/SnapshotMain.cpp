// Renders named components of the editor to PNG files, headless (run it under Xvfb).
//
//     vesk_snapshot [--scale S]... [--output FOLDER] NAME...
//
// A NAME ending in "*" stands for every name that begins so ("alert-*": the alerts of the
// settings, writer, trash and import families; render them at 0.5 and 2 to see the editor at
// its smallest and its largest size).
// Writes FOLDER/NAME@Sx.png for each name and each scale S (0.5, 1 or 2; default 1) into FOLDER
// (default: the working folder). Each component is built on a fresh processor whose settings live
// in a temporary folder, so pictures show the defaults and leave the user's files alone. Exits 77
// when there is no X display.

#include "AboutSnapshots.h"
#include "BrowserListsBoard.h"
#include "BrowserPageSnapshots.h"
#include "ControlsBoard.h"
#include "DemoBoard.h"
#include "EditorSnapshots.h"
#include "GeneratorPageSnapshot.h"
#include "IrViewSnapshots.h"
#include "LfoRoutingSnapshots.h"
#include "SpaceSimSnapshot.h"
#include "NotifierEqPictures.h"
#include "OptionsPageSnapshots.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/MessageFamilies.h"
#include "support/TestEnvironment.h"

#include <functional>
#include <iostream>
#include <map>

namespace
{
using Factory = std::function<std::unique_ptr<juce::Component> (VeskConvolver2AudioProcessor&)>;

// Declared here so that catalogue, above its definition, can call it.
std::map<juce::String, Factory> namedComponents();

// The full name-to-factory table, built on the first call and reused afterwards. Because a
// std::map is ordered, usage lists the names sorted and a wildcard expands in sorted order.
const std::map<juce::String, Factory>& catalogue()
{
    // The lambda runs once, and the language makes that first initialisation of the static happen
    // only once.
    static const auto components = []
    {
        auto named = namedComponents();

        // The alerts of the settings, writer, trash and import families, one picture each.
        for (const auto& id : vesk::test::familyMessageIds())
            named["alert-" + id] = [id] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditorWithFamilyMessage (p, id); };

        // The alert entries are set with operator[], so an alert name equal to a name already in
        // the table replaces that entry.
        return named;
    }();

    return components;
}

// Each factory builds its component on the processor it is given; some ignore it and build on
// nothing. The processor must outlive the component, which main ensures.
std::map<juce::String, Factory> namedComponents()
{
    return {
        { "about", [] (VeskConvolver2AudioProcessor& p) { return AboutSnapshots::makeAbout (p, false); } },
        { "about-bubble", [] (VeskConvolver2AudioProcessor& p) { return AboutSnapshots::makeAbout (p, true); } },
        { "browser-lists", [] (VeskConvolver2AudioProcessor&) { return std::make_unique<BrowserListsBoard>(); } },
        { "browser-save", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::savePanel); } },
        { "browser-save-long-texts", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::savePanelLongTexts); } },
        { "browser-add", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::addPanel); } },
        { "browser-import", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::importPanel); } },
        { "browser-overlay", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::confirmOverlay); } },
        { "browser-reading", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::largeBankReading); } },
        { "browser-listed", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::largeBankListed); } },
        { "browser-limit", [] (VeskConvolver2AudioProcessor& p) { return BrowserPageSnapshots::make (p, BrowserPageSnapshots::Shown::listingLimit); } },
        { "demo-board", [] (VeskConvolver2AudioProcessor&) { return std::make_unique<DemoBoard>(); } },
        { "editor", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, {}); } },
        { "editor-ir2", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 0, 1, false, 1.0 }); } },
        { "editor-irlink", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 0, 1, true, 1.0 }); } },
        { "editor-lfos", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 2, 0, false, 1.0 }); } },
        { "editor-filters", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 5, 0, false, 1.0 }); } },
        { "editor-filters-resonance-0", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 0.0f); } },
        { "editor-filters-resonance-50", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 0.5f); } },
        { "editor-filters-resonance-100", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 1.0f); } },
        { "editor-filters-top-22k", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 0.5f, 20000.0f, 22050.0); } },
        { "editor-filters-top-peak-22k", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 0.9f, 20000.0f, 22050.0); } },
        { "editor-filters-top-peak-48k", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeFiltersPage (p, 0.9f, 20000.0f, 48000.0); } },
        { "editor-effects", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 4, 0, false, 1.0 }); } },
        { "editor-generator", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 1, 0, false, 1.0 }); } },
        { "editor-export", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 8, 1, false, 1.0 }); } },
        { "editor-settings", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 6, 0, false, 1.0 }); } },
        { "editor-spacesim", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 7, 0, false, 1.0 }); } },
        { "editor-half", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 0, 0, false, 0.5 }); } },
        { "editor-double", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditor (p, { 0, 0, false, 2.0 }); } },
        { "editor-alert", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditorWithAlert (p, 1.0); } },
        { "editor-alert-scale1.5", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditorWithAlert (p, 1.5); } },
        { "controls-board", [] (VeskConvolver2AudioProcessor& p) { return std::make_unique<ControlsBoard> (p); } },
        { "waveform", [] (VeskConvolver2AudioProcessor& p) { return IrViewSnapshots::makeWaveform (p, 1.0f); } },
        { "waveform-zoom10", [] (VeskConvolver2AudioProcessor& p) { return IrViewSnapshots::makeWaveform (p, 10.0f); } },
        { "photo-compact", [] (VeskConvolver2AudioProcessor& p) { return IrViewSnapshots::makePhoto (p, false); } },
        { "photo-enlarged", [] (VeskConvolver2AudioProcessor& p) { return IrViewSnapshots::makePhoto (p, true); } },
        { "confirm-overlay", IrViewSnapshots::makeConfirmOverlay },
        { "generator-page", [] (VeskConvolver2AudioProcessor&) { return GeneratorPageSnapshot::make (false); } },
        { "generator-page-rendering", [] (VeskConvolver2AudioProcessor&) { return GeneratorPageSnapshot::make (true); } },
        { "lfo-page", LfoRoutingSnapshots::makeLfoPage },
        { "routing-single", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 0); } },
        { "routing-serial", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 1); } },
        { "routing-parallel", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 2); } },
        { "routing-parallel-mix", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 3); } },
        { "routing-true-stereo", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 4); } },
        { "routing-mid-side", [] (VeskConvolver2AudioProcessor& p) { return LfoRoutingSnapshots::makeRouting (p, 5); } },
        { "space-sim", makeSpaceSimSnapshot },
        { "eq-editor", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, {}); } },
        { "eq-editor-off", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { false }); } },
        { "eq-editor-48k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 48000.0 }); } },
        { "eq-editor-96k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 96000.0 }); } },
        { "eq-editor-top-peak-48k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 48000.0, true }); } },
        { "eq-editor-top-peak-96k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 96000.0, true }); } },
        { "eq-editor-22k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 22050.0 }); } },
        { "eq-editor-top-peak-22k", [] (VeskConvolver2AudioProcessor& p) { return makeEqEditorPicture (p, { true, 22050.0, true }); } },
        { "notifications", makeNotificationPicture },
        { "settings-page", OptionsPageSnapshots::makeSettings },
        { "settings-page-long-texts", OptionsPageSnapshots::makeSettingsWithLongTexts },
        { "export-page", OptionsPageSnapshots::makeExport },
        { "export-page-written", OptionsPageSnapshots::makeExportWritten },
        { "export-clipped", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditorAfterExport (p, "clipped"); } },
        { "export-failed", [] (VeskConvolver2AudioProcessor& p) { return EditorSnapshots::makeEditorAfterExport (p, "failed"); } },
    };
}

// Prints the syntax and every catalogue name to stderr, and returns 2, which main passes on as its
// exit code.
int usage()
{
    std::cerr << "usage: vesk_snapshot [--scale 0.5|1|2]... [--output FOLDER] NAME...\nnames:";
    for (const auto& entry : catalogue())
        std::cerr << " " << entry.first;
    std::cerr << "\n";
    return 2;
}

juce::String scaleText (double scale)
{
    return juce::String (scale, scale == std::floor (scale) ? 0 : 1);
}

/** Renders the component at the scale into the file and reads the file back to check it. */
bool writeSnapshot (juce::Component& component, double scale, const juce::File& file)
{
    // The component's local bounds are rendered at the scale, so a 1099 x 274 component at scale 2
    // gives a 2198 x 548 image.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, (float) scale);
    juce::MemoryOutputStream png;

    // The PNG is encoded in memory first, so a failed encoding never touches the file. A failure
    // of either step stops here.
    if (! juce::PNGImageFormat().writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    // The file is read back from disk, not the image in memory. An unreadable file loads as an
    // invalid image of width 0, so it fails the size check below.
    const auto written = juce::ImageFileFormat::loadFrom (file);
    // The expected size is the component's size times the scale, rounded.
    const auto expectedWidth = juce::roundToInt (component.getWidth() * scale);
    const auto expectedHeight = juce::roundToInt (component.getHeight() * scale);

    if (written.getWidth() != expectedWidth || written.getHeight() != expectedHeight)
    {
        std::cerr << file.getFullPathName() << " is " << written.getWidth() << " x " << written.getHeight()
                  << ", expected " << expectedWidth << " x " << expectedHeight << "\n";
        return false;
    }

    // Success goes to stdout and every error to stderr.
    std::cout << "wrote " << file.getFullPathName() << " (" << expectedWidth << " x " << expectedHeight << ")\n";
    return true;
}
} // namespace

// Parses the arguments, checks that there is a display and an output folder, then renders each
// chosen name at each chosen scale. It returns 0 when every file was written and checked, 1 on any
// write failure, 2 on bad arguments and 77 without a display.
int main (int argc, char** argv)
{
    // Each --scale adds an entry, so repeating a scale writes the same files twice.
    std::vector<double> scales;
    // A later --output replaces an earlier one.
    auto folder = juce::File::getCurrentWorkingDirectory();
    juce::StringArray names;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        // A --scale with no value after it falls through to usage, since it starts with "-" and
        // does not end in "*".
        if (argument == "--scale" && i + 1 < argc)
        {
            // Text that is not a number parses as 0, which the check below rejects. "2.0" parses
            // as 2 and passes.
            const auto scale = juce::String (argv[++i]).getDoubleValue();
            // The comparison is exact, so only 0.5, 1 and 2 are accepted, and "1.5" gives usage.
            if (scale != 0.5 && scale != 1.0 && scale != 2.0)
                return usage();
            scales.push_back (scale);
        }
        else if (argument == "--output" && i + 1 < argc)
        {
            // A relative folder is taken from the working folder. An absolute one stands as given.
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else if (! argument.startsWith ("-") && catalogue().count (argument) != 0)
        {
            names.add (argument);
        }
        else if (argument.endsWithChar ('*') && argument.length() > 1)
        {
            // Every name that begins so ("alert-*").
            for (const auto& entry : catalogue())
                if (entry.first.startsWith (argument.dropLastCharacters (1)))
                    names.add (entry.first);
        }
        else
        {
            return usage();
        }
    }

    // With no names there is nothing to render.
    if (names.isEmpty())
        return usage();

    if (scales.empty())
        scales.push_back (1.0);

    // The display is checked before any folder is made or the framework is started. Exit code 77
    // tells a test runner to count the run as skipped.
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cerr << "no X display\n";
        return 77;
    }

    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    vesk::test::prepareXlib();
    // These folders hold the processors' settings while pictures are made. Declared before the
    // framework, they outlive it.
    vesk::test::TemporaryUserFolders userFolders;
    juce::ScopedJuceInitialiser_GUI framework;

    // ok stays true only if every file of every name is written and checked.
    auto ok = true;

    // Each picture is made on a processor of its own, so that no picture shows what another left.
    for (const auto& name : names)
    {
        // Declared before the component, the processor is destroyed after it, so no component
        // outlives the processor it refers to.
        VeskConvolver2AudioProcessor processor;
        // at cannot fail here, since every name in names was taken from the catalogue.
        const auto component = catalogue().at (name) (processor);

        for (const auto scale : scales)
            ok = writeSnapshot (*component, scale, folder.getChildFile (name + "@" + scaleText (scale) + "x.png")) && ok;
    }

    // One failed file makes the whole run exit with 1.
    return ok ? 0 : 1;
}
