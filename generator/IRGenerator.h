#pragma once

#include "generator/GeneratorInteraction.h"
#include "generator/GeneratorParameters.h"
#include "generator/GeneratorRenderJob.h"
#include "processor/GlobalSettings.h"
#include "toolkit/ConnectorLines.h"
#include "toolkit/ControlTimers.h"
#include "toolkit/FilterBox.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/TextField.h"
#include "toolkit/VerticalSeparator.h"

#include <array>
#include <memory>
#include <optional>

/** The GENERATOR page: knobs, boxes and switches over the generator's 21 parameters, the seed,
    STEREO, the output file, and GENERATE, which renders an impulse response on the page's
    GeneratorRenderJob and tells the window when a file is ready for IR slot 1 or 2.

    What the window does with it:
    - after placing it, registers as its change and action listener and calls
      setParameterValues with the processor's stored value array;
    - on the action message saveParametersMessage, copies getParameterValues into the
      processor's stored array;
    - on a change message (a complete file is ready and a LOAD IN IR toggle is on), loads
      outputFile into slot 1 when loadIr1Toggle is on, else slot 2 when loadIr2Toggle is on, and
      copies getParameterValues into the processor's stored array.

    A render works on a snapshot of the controls (getSettings) taken when it starts. Without a
    chosen output file every render writes a new file of its own in the renders folder (whose
    path the output field then shows); such a file that no LOAD IN IR toggle handed to a slot is
    deleted by the next render. A typed or chosen file is replaced only when the page wrote it
    before or the person agreed. With AUTO GENERATE on, every change starts a new render 500 ms
    later.

    [message thread]
*/
class IRGenerator : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::ActionBroadcaster,
                    private kestra::ControlTimers,
                    private juce::Slider::Listener,
                    private juce::Button::Listener,
                    private juce::ComboBox::Listener
{
public:
    /** A null interaction uses the desktop's own. */
    explicit IRGenerator (std::unique_ptr<GeneratorInteraction> = nullptr);
    ~IRGenerator() override;

    /** The controls as settings: every parameter, STEREO, the seed exactly as typed, the LOAD IN
        IR toggles and AUTO GENERATE. */
    GeneratorSettings getSettings() const;

    /** The 26-entry value array of the controls (GeneratorSettings::toValueArray). */
    juce::Array<float> getParameterValues() const;

    /** Applies a stored value array (GeneratorSettings::applyValueArray): with 25 or 26 entries
        every parameter, toggle and the seed follow it, with 24 or fewer nothing changes. The
        parameters report their changes as the knobs would. */
    void setParameterValues (const juce::Array<float>& values);

    /** True from the start of a render until it has ended. */
    bool isRendering() const { return job.isBusy(); }

    /** The page's renderer, for a test that makes its work fail. */
    GeneratorRenderJob& getRenderJob() noexcept { return job; }

    GeneratorParameters& getParameters() noexcept { return parameters; }

    /** The knob of a float parameter; null for "Room EQ", "Tail Filter Sweep" and "Tail Filter Type". */
    kestra::KestraKnob* getKnob (GeneratorSettings::Parameter p) const { return knobs[(size_t) p].get(); }

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Sent after every parameter change, seed edit and click on a toggle. */
    static constexpr const char* saveParametersMessage = "SaveGeneratorParameters";

    static constexpr int refreshTimer = 0, autoGenerateTimer = 1, generateTimer = 2;
    static constexpr int refreshIntervalMs = 66, requestDelayMs = 500;

    /** The page at the window's design size. */
    static constexpr int designWidth = 1079, designHeight = 254;

    /** The last complete render: the file the window loads. No file before the first. */
    juce::File outputFile;
    /** Whether outputFile is a new file of the page's own or the chosen one. */
    RenderedIrFile::Destination outputDestination = RenderedIrFile::Destination::givenFile;

    kestra::RoundedBox background;
    std::array<VerticalSeparator, 2> separators;
    std::array<FadeLink, 3> fadeLinks;
    std::array<LabelBracket, 6> brackets;
    kestra::KestraButton filterSweepButton;
    kestra::RoundedBoxBack filterTypeBack;
    FilterBox filterTypeBox;
    kestra::RoundedBoxFront filterTypeFront;
    kestra::RoundedBox roomBoxBackground;
    kestra::KestraBox roomBox;
    /** The toolkit's style with light toggles, for the page's four toggles. */
    kestra::KestraLookAndFeel toggleStyle;
    kestra::RoundedBox seedBackground;
    /** Up to 8 digits. */
    juce::TextEditor seedEditor;
    juce::ToggleButton stereoToggle { "STEREO" };
    juce::ToggleButton autoGenerateToggle { "AUTO GENERATE" };
    juce::ToggleButton loadIr1Toggle { "LOAD IN IR 1" };
    juce::ToggleButton loadIr2Toggle { "LOAD IN IR 2" };
    /** "GENERATE", or "STOP" while a render is pending or running. */
    juce::TextButton generateButton { "GENERATE" };
    kestra::RoundedBox outputPathBackground;
    /** The output file: empty for a new file of the page's own each time. */
    kestra::TextField outputPathEditor { kestra::TextField::Kind::path };
    juce::TextButton browseButton { ". . ." };
    LoadingProgress progressBar;
    /** Made anew by every layout. */
    juce::OwnedArray<juce::Label> labels;

private:
    void timerCallback (int timerId) override;
    /** The refresh runs while the page shows (or stands alone), and catches up when it shows. */
    void visibilityChanged() override { followVisibility(); }
    void parentHierarchyChanged() override { followVisibility(); }
    void followVisibility();
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void setUpKnobs();
    void setUpBoxesAndSwitch();
    void setUpTextAndToggles();

    void onParameterChanged (const juce::String& name);
    /** A seed edit or STEREO click: a new render when AUTO GENERATE is on. */
    void requestAutomaticRender();
    void generateClicked();
    void browseClicked();

    /** Starts a render of the controls as they are now, unless its typed file needs a
        question first. */
    void startRender();
    void renderFinished (const GeneratorRenderJob::Result&);
    void askToReplace (const juce::File&);

    void refreshControls();
    void refreshFilterBox();
    void refreshProgress();

    void placeControls();
    void makeLabels();
    void addLabel (const juce::String& text, juce::Font, juce::Rectangle<int> bounds);
    /** A section title and its bracket (bounds of its own, or the title's). */
    void addSectionTitle (int index, const juce::String& text, juce::Rectangle<int> bounds, int gap,
                          std::optional<juce::Rectangle<int>> bracketBounds = {});
    juce::Rectangle<int> knobBounds (GeneratorSettings::Parameter) const;

    // Set before the parameters exist: they report a change while they are made.
    bool listening = false;

    GeneratorParameters parameters;
    std::array<std::unique_ptr<kestra::KestraKnob>, GeneratorSettings::numParameters> knobs;

    std::unique_ptr<GeneratorInteraction> interaction;
    kestra::GlobalSettings folders; // for the chooser's start folder

    /** The output path as typed or chosen; empty: a new file of the page's own. */
    juce::String chosenPath;
    /** Files that a render may replace without asking: earlier renders of the page, files the
        person agreed to replace. */
    juce::Array<juce::File> replaceableFiles;
    /** The last render, when it went to a new file and no slot was given it (no LOAD IN IR
        toggle on): the next render deletes it. */
    juce::File unannouncedRender;
    bool askingToReplace = false;
    bool generateRequested = false;

    float shownResonance = -1.0f;
    int shownFilterType = -1;

    // Last, so that it ends (and stops announcing) before anything it announces to.
    GeneratorRenderJob job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRGenerator)
};
