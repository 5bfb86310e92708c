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
}

VeskConvolver2ProcessorEditor::~VeskConvolver2ProcessorEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();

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

    const auto scale = juce::jlimit (minimumScale, maximumScale, getWidth() / (double) VeskConvolver2PluginWindow::designWidth);
    processor.uiScale = scale;
    window->setTransform (juce::AffineTransform::scale ((float) scale));
    window->setTopLeftPosition (0, 0);

    if (! isTimerRunning())
        startTimer (saveDelayMs);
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
