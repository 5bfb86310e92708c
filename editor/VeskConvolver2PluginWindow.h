#pragma once

#include "editor/AboutWindow.h"
#include "editor/BoundControls.h"
#include "editor/ConvolutionModeGrahpic.h"
#include "editor/CurrentPresetDeletion.h"
#include "editor/EQWrapperEditor.h"
#include "editor/LFOBoxComponent.h"
#include "editor/OptionsMenu.h"
#include "editor/RoutingWindow.h"
#include "editor/WaveformWindow.h"
#include "generator/IRGenerator.h"
#include "generator/IRSpaceSimulator.h"
#include "library/BrowserWrapper.h"
#include "library/Export.h"
#include "library/Settings.h"
#include "processor/GlobalSettings.h"
#include "toolkit/AlertOverlay.h"
#include "toolkit/ComboboxSubmenu.h"
#include "toolkit/ConnectorLines.h"
#include "toolkit/EffectPreview.h"
#include "toolkit/FilterBox.h"
#include "toolkit/FrameTimer.h"
#include "toolkit/HoverTooltips.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/KestraLabel.h"
#include "toolkit/KestraTopNotificationAmount.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/NotificationWindow.h"
#include "toolkit/PhotoComponent.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/VerticalSeparator.h"
#include "toolkit/WaveShaperMonitor.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>

class VeskConvolver2AudioProcessor;
class VeskConvolver2ProcessorEditor;

/** The whole user interface on one 1100 x 700 design grid: the top bar, the tab row, the two IR
    slots with their waveform views and knob rows, the routing and output area, the photo panel
    and the pages below (LFOs, EFFECTS and FILTERS, built here; BROWSER, GENERATOR, SPACE SIM,
    EXPORT and SETTINGS, built by their own classes and placed here).

    The window is laid out once and never again: the editor scales it with one transform.
    Every parameter control is bound to its parameter object when it is built and is listed in
    boundKnobs, boundButtons or boundBoxes in binding order. Which page and which IR slot show
    is the processor's state (currentPage, currentIrSlot), so it survives reopening.

    The class is spread over files by topic: PluginWindowFrame.cpp (construction, teardown,
    painting, OpenGL, images), PluginWindowTopBar.cpp (the top bar and its actions),
    PluginWindowSlots.cpp (tabs, IR slots, routing, photo, binding pass), PluginWindowPages.cpp
    (LFOs, EFFECTS, FILTERS, placed pages, captions), PluginWindowSwitching.cpp (pages, slots,
    photo, texts), PluginWindowControls.cpp (parameter writes and host gestures),
    PluginWindowDispatch.cpp (change and action messages) and PluginWindowRefresh.cpp (the
    timers that bring the processor's state into the controls).

    Everything here runs on the message thread; the OpenGL renderer callbacks are empty.
*/
class VeskConvolver2PluginWindow : public juce::Component,
                                   public juce::Slider::Listener,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener,
                                   public juce::ChangeListener,
                                   public juce::ActionListener,
                                   public juce::MultiTimer,
                                   public juce::OpenGLRenderer,
                                   public OptionsMenu::WindowActions,
                                   public kestra::AlertLayer
{
public:
    static constexpr int designWidth = 1100, designHeight = 700;

    /** Values of the processor's currentPage (3 has no page). */
    enum PageIndex
    {
        browserPageIndex = 0, generatorPageIndex = 1, lfoPageIndex = 2, effectsPageIndex = 4, filtersPageIndex = 5,
        settingsPageIndex = 6, spaceSimPageIndex = 7, exportPageIndex = 8, numPageIndices = 9
    };

    /** The groups of components that the page and slot switching show and hide together. */
    enum GroupIndex
    {
        slot1Group = 0, slot2Group, slot1KnobGroup, slot2KnobGroup, lfoGroup, effectsGroup, filtersGroup, numGroups
    };

    static constexpr int numSlots = 2, numLfos = 4, numPageTabs = 8;

    /** The refresh (refreshTicks) and the one-shot waveform refresh timers of IR 1 and IR 2. */
    static constexpr int refreshTimerId = 0, waveformTimerIds[numSlots] { 2, 3 };

    VeskConvolver2PluginWindow (VeskConvolver2AudioProcessor&, VeskConvolver2ProcessorEditor*);
    ~VeskConvolver2PluginWindow() override;

    //==============================================================================
    // Frame.
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override {}

    /** Attaches the OpenGL context to the top-level component (true) or detaches it. */
    void setOpenGLEnabled (bool shouldBeEnabled);

    //==============================================================================
    // Control events, messages and timers. Everything flows from the controls to the processor
    // through these listeners, and back through the timers.
    void timerCallback (int timerId) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** What the placed pages ask of the window by their change messages: a file rendered by
        the SPACE SIM or GENERATOR page is requested for the slot it names (and the generator's
        values are kept); a preset the BROWSER page loaded shows in the preset selector; a
        change on the SETTINGS page reaches the views, the knobs and the browser. True when
        the sender was a page. */
    bool handlePageChange (juce::ChangeBroadcaster*);

    /** "SaveGeneratorParameters": the processor keeps the GENERATOR page's values. True when
        the message was a page's. */
    bool handlePageAction (const juce::String& message);
    void actionListenerCallback (const juce::String&) override;

    //==============================================================================
    // Parameter writes (PluginWindowControls.cpp). A knob writes inside the gesture that it
    // opens around each drag, reset, typed value or wheel burst; a click on a button, a box or
    // a filter-position label is a gesture of its own.

    /** One write of a click: begin the gesture, set with host notification, end it; nothing
        without a parameter. */
    static void writeInGesture (juce::AudioProcessorParameter*, float normalisedValue);
    /** A bound switch writes 1 when on, 0 when off. False for any other button. */
    bool writeBoundButton (juce::Button*);
    /** The play, reverse, phase and IR-bypass toggles of either slot. False for any other button. */
    bool writeSlotToggle (juce::Button*);
    /** "PRE IR", "IR" and "POST IR" (position 0, 1, 2) of the slot's filter. */
    void selectFilterMode (int slot, int position);

    //==============================================================================
    // Construction.
    void loadWindowImages();
    void initTopBar();
    void initUI();

    /** Sizes an image button to half its image at its position and places its lock overlay. */
    static void fitButtonToImage (kestra::KestraButton&);

    /** Gives the slot's thumbnail the four fade values of its knobs (IR 1's while "IR Link" is on). */
    void updateFadeDisplay (int slot);

    /** The corner dots of the EFFECTS, LFOs and FILTERS tabs from the enable switches. */
    void refreshTabLights();

    /** Brings filter box s in line with the slot's filter: cutoff and resonance as the audio
        path last applied them, with withType the "Filter Type IR" item, and with
        withActiveState the curve's fill (its own colour while the plug-in and the slot's
        filter are both on, the dimmed one otherwise). Repaints only on a change. */
    void refreshFilterBox (int slot, bool withType, bool withActiveState = false);

    /** Opens the menu of the maker's web pages under the logo. */
    void showLinksMenu();

    /** Where a page built elsewhere shows: added as a hidden child at the bounds, with the
        processor's list style, shown by showPage while its index is current. */
    void placePage (int pageIndex, juce::Component& page, juce::Rectangle<int> bounds);

    //==============================================================================
    // Dispatch, top-bar actions, options menu and About (PluginWindowDispatch.cpp and
    // PluginWindowTopBar.cpp).

    /** The preset picked or stepped to in the preset selector: loaded, shown at once in the
        controls, the IR names, the photo, slot and page, and in the browser. A selection
        without a file loads nothing; a file the processor refuses is reported ("Problem loading
        Preset", with the reason) and the selector shows the loaded preset again. Returns
        whether a preset was loaded. */
    bool loadChosenPreset();
    /** Knobs the mouse does not hold, buttons and boxes show their parameters' values now. */
    void syncControlsFromParameters();
    /** The browser's bank list, category list, preset table and save panel show the
        processor's current bank, categories and preset ("Init" selects the table's first row). */
    void showCurrentPresetInBrowser();
    /** The files a waveform view announced, asked for through the processor's swap request;
        the slots' waveform refreshes follow. A single drop on IR 1 looks for the file's photo.
        Returns false for a drop of two files, after which nothing else is refreshed. */
    bool loadDroppedFiles (WaveformWindow&);
    /** The IR name labels: the slot's display name as text and tooltip, for every slot or only
        for slots whose last load was refused. */
    void refreshIrNameLabels (bool onlyRefusedLoads = false);
    /** LFO box i's shown shape and phase written to its LFO's parameters, each in a gesture. */
    void writeLfoBoxToParameters (int lfo);
    /** Opens the routing pop-up over its backdrop, or closes both. */
    void toggleRoutingWindow();
    /** The one-shot waveform refresh of the slot after base ms, plus perBuffer ms while preset
        load buffering is on. */
    void startWaveformRefresh (int slot, int baseMs, int perBufferMs);

    /** The top bar's actions. */
    void randomizeParameters();
    void savePreset();
    void deletePreset();
    void showNotifications();
    void showOptionsMenu (bool shiftHeld);
    void initMorePopupMenu (bool shiftHeld);

    /** The chosen file requested for the slot; its view forgets its drops; its display
        refreshes 150 ms later. An empty path changes nothing. */
    void loadChosenIrFile (int slot, const juce::File&);

    // OptionsMenu::WindowActions.
    void chooseIrFile (int slot) override;
    void setControlsLeftHanded (bool) override;
    void setOpenGlAttached (bool) override;
    void setEditorSize (int width, int height) override;
    void showAbout() override;

    /** Hidden over the whole window, always on top, until the options menu shows it. */
    AboutWindow aboutWindow;
    std::unique_ptr<OptionsMenu> optionsMenu;
    /** The chooser of the last load-IR entry; a new one replaces it. */
    std::unique_ptr<juce::FileChooser> irFileChooser;
    /** Who the delete question is put to (the browser's), kept alive while it is open. */
    std::shared_ptr<vesk::library::BrowserInteraction> deletionInteraction;
    /** Owns the delete question: an answer after the window went does nothing. */
    std::unique_ptr<CurrentPresetDeletion> presetDeletion;

    //==============================================================================
    // Switching.
    /** Shows the page of the processor's currentPage and hides the others. */
    void showPage();
    /** Shows the controls of the processor's currentIrSlot, and the linked ones while "IR Link"
        is on; re-applies the photo rule, so no waveform view shows over the photo. */
    void showIrSlot();
    /** The settings that the views, the knobs and the browser's table follow: the fade curves,
        knob writes only on release, the table's load delay. */
    void applyDisplaySettings();

    /** Loads a page's render into the slot through the processor (which may delete the render
        it replaces) and refreshes the slot's waveform view shortly after. */
    void loadRenderedIr (int slot, const juce::File&, RenderedIrFile::Destination);

    /** Waveform view n shows while the photo is off and slot n is current; the photo panel
        while it is on. */
    void applyPhotoVisibility();
    /** Flips or sets photoVisible, saves the settings and applies it. */
    void setPhotoVisible (bool shouldBeVisible);
    /** Loads the processor's photo when its path changed since the last load. */
    void reloadPhoto();
    /** "Unload Image": no photo path, the default photo. */
    void removePhoto();

    /** The text of a slot's IR name label and its tooltip, as one line: the file and its
        length, or, when the slot's last load was refused, the file and the reason. */
    juce::String getIrDisplayName (int slot) const;
    /** The information line for the current slot. */
    juce::String getAdditionalInfoText() const;

    /** The page that the tab shows. */
    static int pageForTab (int tab) noexcept;

    //==============================================================================
    // Refresh (PluginWindowRefresh.cpp). Timer 0 pulls the processor's state into the controls
    // and displays in a fixed order; every step compares with what is shown before it repaints,
    // so a tick in which nothing changed costs little.

    /** The "PRE IR", "IR" and "POST IR" captions take their colours from "Filter Mode IRn" when
        the mode changed since they were coloured (with force, whatever was cached), and the
        information line shows while its setting is on and the BROWSER page shows. */
    void refreshModeLabelsAndInfo (bool force);

    /** Lit while either engine waits for or runs a rebuild, or either slot swaps its IR. */
    juce::TextButton processingIndicator;
    /** The recalled snapshot shows in the preset box as this text and its number. */
    static constexpr const char* snapshotLabel = "Snapshot ";

private:
    void initProcessingIndicator();
    /** Timers 2 and 3: the slot's fades, waveform and name, once. */
    void refreshWaveform (int slot);

    // The steps of timer 0, in the order it runs them.
    // Steps 1 to 3 are syncControlsFromParameters.
    void refreshSlotToggles (int slot);
    void refreshPlayhead (int slot);
    void refreshDisabledOverlay (int slot);
    void refreshEqEditor (int slot);
    void refreshLfoBoxes();
    void refreshPhotoToggle();
    void refreshProcessingIndicator();
    void refreshModeDiagram();
    void refreshModeDiagramBoxes();
    void refreshRoutingWindow();
    void refreshTabsAndSwitches();
    void refreshShownSlot();
    void refreshPageTabs();
    void refreshPhoto();
    void refreshWaveshaperMonitor();
    void refreshExportPage();
    void refreshLoadingBars();
    void refreshFilterModeLabels (bool force);
    void refreshAdditionalInfo();
    void refreshRecalledSnapshot();
    void refreshNotificationsButton();

    /** "IR Link" as the slot view was last applied for. */
    bool cachedIrLink = false;

public:

    //==============================================================================
    // Members, in the order they are built.
    juce::OpenGLContext openGLContext;
    kestra::NotificationWindow notificationWindow { 300 };
    juce::ImageComponent backgroundImage;
    juce::PopupMenu linksMenu, morePopupMenu;
    std::array<juce::Image, 17> topBarImages;
    juce::Label pluginNameLabel;
    KestraLabel infoLinkLabel;
    std::unique_ptr<juce::Drawable> logoDrawable;
    kestra::KestraTopBox presetArea, rightArea;
    kestra::KestraTopNotificationAmount notificationBadge;
    kestra::ComboboxSubmenu presetBox;
    kestra::KestraButton logoButton, prevPresetButton, nextPresetButton, savePresetButton, deletePresetButton,
        randomizerButton, notificationsButton, optionsButton, bypassButton;

    /** Entries of knobImages and buttonImages that the controls are built with. */
    enum KnobImage { bigLiteKnob = 0, bigDarkKnob = 1, bigBlueKnob = 2, smallLiteKnob = 3, threeWayKnob = 8 };
    enum ButtonImage { switchOnImage = 0, switchOffImage = 2, bypassOnImage = 11, bypassOffImage = 12 };

    std::array<juce::Image, 9> knobImages;
    juce::Array<kestra::KestraKnob*> boundKnobs;
    std::array<juce::Array<juce::Component*>, numGroups> componentGroups;

    std::array<kestra::KestraKnob, numSlots> preDelayKnobs, gainKnobs, pitchKnobs, startKnobs, endKnobs;
    /** Fade In, Fade In Curve, Fade Out, Fade Out Curve of each slot. */
    std::array<std::array<kestra::KestraKnob, 4>, numSlots> fadeKnobs;
    std::array<kestra::KestraKnob, numSlots> balanceKnobs, mixKnobs, outputKnobs;
    std::array<kestra::KestraKnob, numLfos> lfoRateKnobs, lfoAmountKnobs;
    kestra::KestraKnob dryKnob, wetKnob;
    std::array<kestra::KestraKnob, 4> chorusKnobs, phaserKnobs, compressorKnobs;
    std::array<kestra::KestraKnob, 3> waveshaperKnobs;
    /** Cutoff and resonance of each slot. */
    std::array<std::array<kestra::KestraKnob, 2>, numSlots> filterKnobs;
    std::array<kestra::KestraKnob, numSlots> filterModeKnobs;

    std::array<juce::Image, 13> buttonImages;
    juce::Array<kestra::KestraButton*> boundButtons;
    std::array<juce::TextButton, numSlots> reverseButtons, phaseButtons, playButtons;
    juce::TextButton photoToggle;
    std::array<kestra::KestraButton, numLfos> lfoSyncButtons, lfoEnableButtons;
    kestra::KestraButton chorusEnableButton, phaserEnableButton, compressorEnableButton, waveshaperEnableButton;
    std::array<kestra::KestraButton, numSlots> filterEnableButtons;
    std::array<juce::TextButton, numSlots> irTabs;
    /** In the order the tabs stand: BROWSER, GENERATOR, SPACE SIM, LFOs, FILTERS, EFFECTS, EXPORT, SETTINGS. */
    std::array<juce::TextButton, numPageTabs> pageTabs;
    std::array<kestra::KestraButton, numSlots> irBypassButtons;
    juce::TextButton irLinkButton, irLockButton;
    /** On the EFFECTS, LFOs and FILTERS tabs. */
    std::array<EffectPreview, 3> tabLights;

    juce::Array<kestra::KestraBox*> boundBoxes;
    std::array<LFOBoxComponent, numLfos> lfoBoxes;
    std::array<kestra::KestraBox, numLfos> lfoDestinationBoxes;
    std::array<kestra::RoundedBox, numLfos> lfoDestinationBacks;
    kestra::KestraBox convolutionModeBox;
    /** Covers the window while the photo is enlarged; a press on it makes the photo compact. */
    DisabledOverlay enlargeOverlay;
    std::array<juce::Label, numSlots> irNameLabels;
    juce::Label additionalInfoLabel;
    kestra::RoundedBox routingBackdrop;
    RoutingWindow routingWindow;
    RoundedBoxWithSeparator routingPanel;
    ConvolutionModeGrahpic modeGraphic;
    BrowserWrapper browserWrapper;
    IRGenerator generatorPage;
    IRSpaceSimulator simulatorPage;

    MonitorGrid monitorGrid;
    WaveShaperMonitor waveshaperMonitor;
    kestra::RoundedBox waveshaperMonitorBack;
    juce::Image defaultPhoto, photoImage;
    PhotoComponent photoComponent;
    Export exportPage;
    Settings settingsPage;
    std::array<LoadingProgress, numSlots> loadingBars;
    std::array<kestra::RoundedBoxBack, numLfos> lfoPreviewBacks;
    std::array<kestra::RoundedBoxFront, numLfos> lfoPreviewFronts;
    std::array<FilterBox, numSlots> filterBoxes;
    std::array<kestra::RoundedBoxBack, numSlots> filterBoxBacks;
    std::array<kestra::RoundedBoxFront, numSlots> filterBoxFronts;
    RoundedBoxWithSeparator waveformPanel;
    kestra::RoundedBox eqPanel;
    std::array<kestra::RoundedBox, numSlots> slotKnobPanels, slotOutputPanels;
    std::array<kestra::RoundedBox, numLfos> lfoPanels;
    /** Chorus, phaser, compressor, waveshaper. */
    std::array<kestra::RoundedBox, 4> effectPanels;
    std::array<kestra::RoundedBox, numSlots> filterPanels;
    std::array<VerticalSeparator, 3> knobSeparators;
    std::array<FadeLink, numSlots> fadeLinks;
    juce::OwnedArray<KestraLabel> captionLabels, smallCaptionLabels, clickableCaptionLabels, sectionTitleLabels;
    /** "PRE IR", "IR", "POST IR" of each slot (owned by clickableCaptionLabels). */
    std::array<std::array<KestraLabel*, 3>, numSlots> filterModeLabels {};
    std::array<int, numSlots> cachedFilterMode { -1, -1 };
    std::array<std::unique_ptr<WaveformWindow>, numSlots> waveformWindows;
    /** The processor's EQ editors as this window shows them (none for a slot without one). */
    std::array<std::unique_ptr<EQWrapperEditor::WindowAttachment>, numSlots> eqAttachments;

    /** The pages by index; null for a page that is not placed. */
    std::array<juce::Component*, numPageIndices> pages {};

    /** The photo path loaded last; emptied when the window is built, so the first reload loads. */
    juce::String loadedPhotoPath;
    int cachedIrSlot = -1;

    juce::Random random;
    kestra::GlobalSettings windowSettings;
    /** The tooltips of every child, after 1000 ms; the tooltip window exists only while the
        pointer is over the window. */
    kestra::HoverTooltips tooltips { *this, 1000 };

    /** The periodic refresh (timerCallback with refreshTimerId), on the frames of the window's
        screen window: an idle editor wakes its host for nothing of its own. */
    kestra::FrameTimer refreshTicks { *this, [this] { timerCallback (refreshTimerId); } };

    VeskConvolver2AudioProcessor& processor;
    VeskConvolver2ProcessorEditor* editor = nullptr;

private:
    /** How the window reads its parameters: a two-state one counts as on at 0.5 and above; a
        missing one reads as off, 0 and index -1. */
    static bool isOn (const juce::AudioProcessorParameter*);
    static float valueOf (const juce::AudioProcessorParameter*);
    /** A choice parameter's index: its value rounded. */
    static int indexOf (const kestra::KestraParameter*);

    // Builders of initUI, in the order it runs them.
    void initTabRow();
    void initSlotPanels();
    void initSlot (int slot);
    void initSlotDecorations();
    void initWaveformViews();
    void initEqEditors();
    void initPhoto();
    void initRoutingArea();
    void initOverlays();
    void initPlacedPages();
    void initLfoPage();
    void initEffectsPage();
    void initFiltersPage();
    void bindControls();

    /** The bound knobs, buttons and boxes and the LFO boxes, as the lock rules and the
        randomiser walk them. */
    BoundControls getBoundControls();
    void initCaptions();

    /** Binds a knob to its parameter with the window's read-out style and listeners, adds it
        to the window (and the group, unless -1) and appends it to boundKnobs. */
    void addKnob (kestra::KestraKnob&, kestra::KestraParameter*, int knobImage, int x, int y, int group);
    /** Binds an image switch to its parameter (off and on images), adds it to the window (and
        the group, unless -1) and appends it to boundButtons. */
    void addSwitch (kestra::KestraButton&, kestra::KestraParameter*, int offImage, int onImage, int x, int y, int group);
    /** Binds a box to its choice parameter at the bounds, adds it (and the group) and appends
        it to boundBoxes. */
    void addBox (kestra::KestraBox&, kestra::KestraParameter*, juce::Rectangle<int>, int group);
    /** Adds a visible child, and to the group unless -1. */
    void addToGroup (juce::Component&, int group);
    /** A panel of the window's style at the bounds. */
    void addPanel (kestra::RoundedBox&, juce::Rectangle<int>, juce::Colour fill, int group);
    /** The fill behind a control, corner 9. */
    void addBack (kestra::RoundedBoxBack&, juce::Rectangle<int>, juce::Colour fill, int group);
    /** A caption of one of the four styles, added to the group unless -1. */
    KestraLabel& addCaption (juce::OwnedArray<KestraLabel>&, const juce::String& text, juce::Rectangle<int>, int group);

    void clearLookAndFeels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskConvolver2PluginWindow)
};
