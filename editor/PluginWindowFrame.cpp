/*
 * Builds the plug-in window, takes it down again, paints its background, answers presses on it and
 * loads its embedded images. The constructor initialises the browser and sets the look and feel.
 * It prepares an OpenGL context that is attached only when the maker-wide "MV-AccelerateGUI"
 * switch is on, creates one waveform view per slot and lays out the controls, starting the refresh
 * timer last. The destructor works in a fixed order: it stops drawing and timers first, then
 * clears the look and feels, then removes the window from the broadcasters it listens to.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedImages.h"
#include "toolkit/KestraBubbleEditValueKnob.h"

VeskConvolver2PluginWindow::VeskConvolver2PluginWindow (VeskConvolver2AudioProcessor& p, VeskConvolver2ProcessorEditor* owner)
    : routingWindow (p), browserWrapper (&p), simulatorPage (*p.roomSimulator), photoComponent (p), exportPage (p), settingsPage (p),
      processor (p), editor (owner)
{
    browserWrapper.init();

    setLookAndFeel (processor.editorLookAndFeel.get());

    // The window acts as the context's renderer; the context itself is attached only through
    // setOpenGLEnabled.
    openGLContext.setRenderer (this);
    openGLContext.setMultisamplingEnabled (true);

    if (windowSettings.getMakerBool ("MV-AccelerateGUI", false))
        setOpenGLEnabled (true);

    // One waveform view per slot, made before initTopBar and initUI run.
    for (int s = 0; s < numSlots; ++s)
        waveformWindows[(size_t) s] = std::make_unique<WaveformWindow> (processor, s);

    // Starts at the design size, the size in whose coordinates the init methods below place every
    // control.
    setSize (designWidth, designHeight);
    setOpaque (true);

    loadWindowImages();
    initTopBar();
    initUI();

    linksMenu.setLookAndFeel (processor.editorLookAndFeel.get());
    morePopupMenu.setLookAndFeel (processor.editorLookAndFeel.get());

    // A hidden child that covers the whole window until it is shown.
    addChildComponent (notificationWindow);
    notificationWindow.setBounds (getLocalBounds());

    // Started last, so refresh ticks begin only once everything above exists.
    refreshTicks.startTimer (processor.uiRefreshIntervalMs);
}

VeskConvolver2PluginWindow::~VeskConvolver2PluginWindow()
{
    // Open pop-up menus are dismissed first, before their look and feel is removed below.
    juce::PopupMenu::dismissAllActiveMenus();

    // Drawing stops and the context is detached before anything it could draw is taken apart; the
    // renderer is unset last.
    openGLContext.setContinuousRepainting (false);
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);

    refreshTicks.stopTimer();
    // Timer id 1 and each waveform timer id are stopped, so no refresh fires during teardown.
    stopTimer (1);

    for (auto id : waveformTimerIds)
        stopTimer (id);

    clearLookAndFeels();

    for (int s = 0; s < numSlots; ++s)
    {
        // Per slot, the EQ attachments go first. Then the window leaves the listener lists of the
        // engine, which the processor holds, and of the waveform view.
        eqAttachments[(size_t) s].reset();
        processor.engines[(size_t) s]->removeChangeListener (this);
        waveformWindows[(size_t) s]->removeChangeListener (this);
    }

    for (auto& box : lfoBoxes)
        box.removeChangeListener (this);

    modeGraphic.removeChangeListener (this);
    enlargeOverlay.removeChangeListener (this);
    routingWindow.removeChangeListener (this);
    presetBox.removeChangeListener (this);
    browserWrapper.removeChangeListener (this);
    generatorPage.removeChangeListener (this);
    generatorPage.removeActionListener (this);
    simulatorPage.removeChangeListener (this);
    simulatorPage.removeActionListener (this);
    exportPage.removeChangeListener (this);
    settingsPage.removeChangeListener (this);
}

void VeskConvolver2PluginWindow::clearLookAndFeels()
{
    // Takes the look and feel off the window and off each child, menu and page it was given to, so
    // none of them keeps pointing at it.
    setLookAndFeel (nullptr);
    linksMenu.setLookAndFeel (nullptr);
    morePopupMenu.setLookAndFeel (nullptr);

    for (auto& tab : irTabs)
        tab.setLookAndFeel (nullptr);

    for (auto& tab : pageTabs)
        tab.setLookAndFeel (nullptr);

    irLinkButton.setLookAndFeel (nullptr);
    irLockButton.setLookAndFeel (nullptr);

    // Page entries that were never placed stay null and are skipped.
    for (auto* page : pages)
        if (page != nullptr)
            page->setLookAndFeel (nullptr);

    for (int s = 0; s < numSlots; ++s)
    {
        playButtons[(size_t) s].setLookAndFeel (nullptr);
        reverseButtons[(size_t) s].setLookAndFeel (nullptr);
        phaseButtons[(size_t) s].setLookAndFeel (nullptr);
        irBypassButtons[(size_t) s].contextMenu.setLookAndFeel (nullptr);
    }

    for (auto& box : lfoBoxes)
    {
        box.shapeMenu.setLookAndFeel (nullptr);
        box.contextMenu.setLookAndFeel (nullptr);
    }

    photoToggle.setLookAndFeel (nullptr);
    presetBox.setChildLookAndFeel (nullptr);
}

void VeskConvolver2PluginWindow::setOpenGLEnabled (bool shouldBeEnabled)
{
    // Turning drawing off only detaches the context. Turning it on attaches to the top-level
    // component, and does nothing while there is none.
    if (! shouldBeEnabled)
    {
        openGLContext.detach();
        return;
    }

    if (auto* topLevel = getTopLevelComponent())
        openGLContext.attachTo (*topLevel);
}

void VeskConvolver2PluginWindow::paint (juce::Graphics& g)
{
    // Fills the whole window, then a strip 45 pixels high across the top for the top bar.
    g.fillAll (juce::Colour (0xff1c1d1c));
    g.setColour (juce::Colour (0xff252628));
    g.fillRect (0, 0, getWidth(), 45);
}

void VeskConvolver2PluginWindow::mouseDown (const juce::MouseEvent& event)
{
    // Only a press on the window's own background closes what floats over it.
    if (event.eventComponent != this)
        return;

    // Each visible edit bubble gets its timer 0 started with 100 ms.
    for (auto* knob : boundKnobs)
        if (knob->editBubble != nullptr && knob->editBubble->isVisible())
            knob->editBubble->startTimer (0, 100);

    // The routing window is hidden either way; its backdrop is faded only if it is both visible
    // and not yet transparent.
    routingWindow.hide();

    if (routingBackdrop.getAlpha() > 0.0f && routingBackdrop.isVisible())
        routingBackdrop.animator.fadeOut (&routingBackdrop, RoutingWindow::fadeMs);
}

void VeskConvolver2PluginWindow::loadWindowImages()
{
    static constexpr const char* topBarNames[] { "prev_on_2x_png",   "prev_off_2x_png",   "next_on_2x_png",  "next_off_2x_png",
                                                 "save_on_2x_png",   "save_off_2x_png",   "delete_on_2x_png", "delete_off_2x_png",
                                                 "random_on_2x_png", "random_off_2x_png", "bell_on_2x_png",  "bell_off_2x_png",
                                                 "more_on_2x_png",   "more_off_2x_png",   "bypass_on_2x_png", "bypass_off_2x_png" };

    // The 16 names fill topBarImages 1 to 16 in on/off pairs; index 0 is not set here.
    for (size_t i = 0; i < std::size (topBarNames); ++i)
        topBarImages[i + 1] = kestra::EmbeddedImages::get (topBarNames[i]);

    // Here only knob indices 0 to 3 and 8, and button indices 0 to 2, 11 and 12, are loaded.
    knobImages[0] = kestra::EmbeddedImages::get ("big_knob_lite_png");
    knobImages[1] = kestra::EmbeddedImages::get ("big_knob_dark_png");
    knobImages[2] = kestra::EmbeddedImages::get ("big_knob_blue_png");
    knobImages[3] = kestra::EmbeddedImages::get ("small_knob_lite_png");
    knobImages[8] = kestra::EmbeddedImages::get ("threeway_switch_png");

    buttonImages[0] = kestra::EmbeddedImages::get ("mainbox_switch_on_png");
    buttonImages[1] = kestra::EmbeddedImages::get ("mainbox_switch_off_png");
    buttonImages[2] = kestra::EmbeddedImages::get ("mainbox_switch_off2_png");
    buttonImages[11] = kestra::EmbeddedImages::get ("bypass_on_png");
    buttonImages[12] = kestra::EmbeddedImages::get ("bypass_off_png");

    defaultPhoto = kestra::EmbeddedImages::get ("off_png");
}
