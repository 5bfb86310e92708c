#include "editor/VeskConvolver2ProcessorEditor.h"

#include "editor/WindowManagerAtoms.h"
#include "processor/VeskConvolver2AudioProcessor.h"

VeskConvolver2ProcessorEditor::VeskConvolver2ProcessorEditor (VeskConvolver2AudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Before any window of the editor exists: hosts may end on a failing X request.
    ensureWindowManagerAtoms();

    setLookAndFeel (processor.editorLookAndFeel.get());
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) VeskConvolver2PluginWindow::designWidth
                                          / (double) VeskConvolver2PluginWindow::designHeight);

    // Rounded as hosts round a size they were given: truncating would open an editor that the
    // host set to 1147 x 730 at 1146 x 729.
    const auto scale = processor.uiScale;
    setSize (juce::roundToInt (VeskConvolver2PluginWindow::designWidth * scale), juce::roundToInt (VeskConvolver2PluginWindow::designHeight * scale));
    setOpaque (true);

    window = std::make_unique<VeskConvolver2PluginWindow> (processor, this);
    addAndMakeVisible (*window);
    resized();

    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (this, true);

    window->addMouseListener (this, true);
    addComponentListener (this);
}

VeskConvolver2ProcessorEditor::~VeskConvolver2ProcessorEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();
    removeComponentListener (this);

    if (frame != nullptr)
        frame->removeComponentListener (this);

    if (resizableCorner != nullptr)
        resizableCorner->removeMouseListener (this);

    if (window != nullptr)
        window->removeMouseListener (this);

    window.reset();
}

void VeskConvolver2ProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (resizableCorner != nullptr && event.eventComponent == resizableCorner.get() && event.getNumberOfClicks() > 1)
        startTimer (resetDelayMs);
}

void VeskConvolver2ProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void VeskConvolver2ProcessorEditor::resized()
{
    if (window == nullptr)
        return;

    processor.uiScale = juce::jlimit (minimumScale, maximumScale, getWidth() / (double) VeskConvolver2PluginWindow::designWidth);

    // A frame that had the size shown follows the editor: the host resizes it once it has made
    // room, so a size larger than the frame waits for it (applyScaleIfHostFollowed), for a while
    // (hostWaitEnded). A size that fits in the frame shows at once, whatever the host does with
    // the frame later; so does a size the frame hands down, or one without a frame.
    const auto frameFollows = frame != nullptr && ! shownBounds.isEmpty() && frame->getLocalBounds() == shownBounds.withZeroOrigin();

    if (frameFollows && (getWidth() > frame->getWidth() || getHeight() > frame->getHeight()))
        waitForHost();
    else
        applyScale();

    if (! isTimerRunning())
        startTimer (saveDelayMs);
}

void VeskConvolver2ProcessorEditor::applyScale()
{
    scaleWaitsForHost = false;
    hostWait.stopTimer();
    shownBounds = getLocalBounds();
    window->setTransform (juce::AffineTransform::scale ((float) processor.uiScale));
    window->setTopLeftPosition (0, 0);
}

void VeskConvolver2ProcessorEditor::waitForHost()
{
    // Each step of a drag waits from its own request.
    scaleWaitsForHost = true;
    hostWait.startTimer (hostWaitMs);
}

void VeskConvolver2ProcessorEditor::hostWaitEnded()
{
    hostWait.stopTimer();

    if (! scaleWaitsForHost || window == nullptr || frame == nullptr)
        return;

    // The host kept its frame, or gave it a size of its own without handing it down. The editor
    // takes the frame's size, rather than showing the larger one clipped to the frame with the
    // options button and the grip out of reach; the size menu ticks it and the settings keep it.
    setSize (frame->getWidth(), frame->getHeight());

    // At once: the size menu saved the size it asked for.
    if (getTimerInterval() != resetDelayMs)
    {
        stopTimer();
        processor.saveGlobalSettings();
    }
}

void VeskConvolver2ProcessorEditor::applyScaleIfHostFollowed()
{
    if (scaleWaitsForHost && window != nullptr && frame != nullptr && frame->getLocalBounds() == getLocalBounds())
        applyScale();
}

void VeskConvolver2ProcessorEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor's own change reaches here after the frame asked the host (which may have
    // resized the frame meanwhile); the frame's, when the host resized it later.
    if (wasResized)
        applyScaleIfHostFollowed();
}

void VeskConvolver2ProcessorEditor::componentParentHierarchyChanged (juce::Component&)
{
    followFrame();
}

void VeskConvolver2ProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    if (&component == frame.getComponent())
        frame = nullptr;
}

void VeskConvolver2ProcessorEditor::followFrame()
{
    auto* top = getTopLevelComponent();
    auto* newFrame = top != this ? top : nullptr;

    if (newFrame == frame.getComponent())
        return;

    if (frame != nullptr)
        frame->removeComponentListener (this);

    frame = newFrame;

    if (frame != nullptr)
        frame->addComponentListener (this);

    // A new frame takes the editor's size as it is.
    if (scaleWaitsForHost)
        applyScale();
}

void VeskConvolver2ProcessorEditor::timerCallback()
{
    if (getTimerInterval() == resetDelayMs)
    {
        processor.uiScale = 1.0;
        setSize (VeskConvolver2PluginWindow::designWidth, VeskConvolver2PluginWindow::designHeight);
        repaint();

        if (window != nullptr)
            window->repaint();
    }

    processor.saveGlobalSettings();
    stopTimer();
}
