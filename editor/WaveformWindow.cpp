/*
 * A slot's waveform view for impulse responses. Files dropped, chosen from the menu or unloaded
 * are stored here and announced with sendChangeMessage. requestDroppedLoads then turns the stored
 * names into swap requests to the processor. One accepted file loads into this view's slot, and
 * two load into slots 0 and 1. showProcessedIr draws the engine's processed IR, and showSlotOff
 * dims the view with a translucent overlay that stays above the thumbnail and labels.
 */
#include "editor/WaveformWindow.h"

#include "processor/IrFileTypes.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/SafeOpener.h"

namespace
{
// Keeps the order of the files, so the first two accepted files decide slots 0 and 1 in
// filesDropped.
juce::StringArray acceptedFilesOf (const juce::StringArray& files)
{
    juce::StringArray accepted;

    for (const auto& file : files)
        if (IrFileTypes::isAccepted (file))
            accepted.add (file);

    return accepted;
}

// A relative or empty path gives a default File instead of one resolved against the working
// directory.
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

void LeftRightLabels::paint (juce::Graphics& g)
{
    // Nothing is drawn outside a file drag.
    if (hintState == noHint)
        return;

    g.setColour (juce::Colour (0xffabb9c4).brighter (0.1f));
    g.setFont (65.0f);
    // Centring within the height less 15 raises the text 7.5 px above the view's middle.
    g.drawText (hintState == bothSlotsHint ? "IR 1 + IR 2" : "Drop here...", 0, 0, getWidth(), getHeight() - 15,
                juce::Justification::centred, true);
}

void AnotherDisabledOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191b1c).withAlpha (0.8f));
}

//==============================================================================
WaveformWindow::WaveformWindow (VeskConvolver2AudioProcessor& owner, int slotIndex)
    : thumbnail (std::make_unique<kestra::FadeAudioThumbnailComponent> (10)),
      slot (slotIndex),
      processor (owner)
{
    disabledOverlay.setBufferedToImage (true);

    slotMenu.addItem (showInFolderItem, "Show In Folder");
    slotMenu.addSeparator();
    slotMenu.addItem (loadSampleItem, "Load Sample");
    slotMenu.addItem (unloadSampleItem, "Unload Sample");

    // The menu opens on a right click anywhere over the view, the waveform included.
    addMouseListener (this, true);
    addChildComponent (disabledOverlay);
}

WaveformWindow::~WaveformWindow()
{
    removeMouseListener (this);
    setLookAndFeel (nullptr);
    slotMenu.setLookAndFeel (nullptr);
    chooser.reset();
}

void WaveformWindow::resized()
{
    const auto bounds = getLocalBounds();

    // The thumbnail and labels join only on the first resize. The overlay is then raised so it
    // still covers them.
    if (thumbnail->getParentComponent() != this)
    {
        addAndMakeVisible (*thumbnail);
        addAndMakeVisible (labels);
        disabledOverlay.toFront (false);
    }

    thumbnail->setBounds (bounds);
    labels.setBounds (bounds);
    // The labels let clicks through, so the right click and the waveform's own mouse handling
    // reach the components below.
    labels.setInterceptsMouseClicks (false, false);
    disabledOverlay.setBounds (bounds);

    auto& waveform = thumbnail->getInner();
    waveform.fadeColour = juce::Colour (0xff678594).darker (0.1f);
    waveform.repaint();

    slotMenu.setLookAndFeel (&getLookAndFeel());
}

void WaveformWindow::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    // The SafePointer drops a menu result that arrives after the view has been deleted.
    slotMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                            [safe = juce::Component::SafePointer<WaveformWindow> (this)] (int result)
                            {
                                if (safe != nullptr)
                                    safe->handleMenuResult (result);
                            });
}

void WaveformWindow::handleMenuResult (int id)
{
    if (id == showInFolderItem)
    {
        kestra::SafeOpener::showInFolder (fileAt (processor.getIrPath (slot)));
    }
    else if (id == loadSampleItem)
    {
        // The chooser is kept as a member so it outlives launchAsync. The destructor resets it.
        chooser = std::make_unique<juce::FileChooser> ("Load Impulse Response", fileAt (processor.getIrPath (slot)).getParentDirectory(),
                                                       IrFileTypes::getChooserPatterns(), true);

        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<WaveformWindow> (this)] (const juce::FileChooser& chosen)
                              {
                                  const auto path = chosen.getResult().getFullPathName();

                                  // A chosen file takes the same path as a one-file drop: it is
                                  // filtered, stored and announced. A cancelled chooser yields an
                                  // empty path, so nothing changes.
                                  if (safe != nullptr && path.isNotEmpty())
                                      safe->filesDropped (juce::StringArray (path), 0, 0);
                              });
    }
    else if (id == unloadSampleItem)
    {
        // A drop still waiting for the window's handler is superseded: the handler then
        // finds nothing to load and empties this slot as well.
        multipleFilesDropped = false;

        for (auto& entry : droppedFiles)
            entry.clear();

        // An empty path asks the processor to empty this slot, and the change message lets
        // listeners refresh.
        processor.requestIRSwap (slot, {}, false);
        sendChangeMessage();
    }
}

bool WaveformWindow::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! acceptedFilesOf (files).isEmpty();
}

void WaveformWindow::showHint (const juce::StringArray& files)
{
    // Only accepted files are counted, matching filesDropped. For example, a text file plus two
    // accepted files shows "IR 1 + IR 2".
    labels.hintState = acceptedFilesOf (files).size() >= 2 ? LeftRightLabels::bothSlotsHint : LeftRightLabels::dropHereHint;
    labels.repaint();
}

void WaveformWindow::fileDragEnter (const juce::StringArray& files, int, int)
{
    multipleFilesDropped = false;
    showHint (files);
}

void WaveformWindow::fileDragMove (const juce::StringArray& files, int, int)
{
    showHint (files);
}

void WaveformWindow::fileDragExit (const juce::StringArray&)
{
    labels.hintState = LeftRightLabels::noHint;
    labels.repaint();
}

void WaveformWindow::filesDropped (const juce::StringArray& files, int, int)
{
    // Only accepted files count: others neither take a slot nor make a drop of two.
    const auto accepted = acceptedFilesOf (files);

    labels.hintState = LeftRightLabels::noHint;
    labels.repaint();

    if (accepted.isEmpty())
        return;

    // With three accepted files, the first two are stored and the third is ignored.
    multipleFilesDropped = accepted.size() >= 2;
    droppedFiles[0] = accepted[0];

    if (multipleFilesDropped)
        droppedFiles[1] = accepted[1];

    sendChangeMessage();
}

juce::Array<int> WaveformWindow::requestDroppedLoads()
{
    juce::Array<int> requested;

    if (multipleFilesDropped)
    {
        for (int target = 0; target < 2; ++target)
        {
            // A two-file drop replaces both slots, whichever slot this view shows. The returned
            // list then holds 0 and 1.
            processor.requestIRSwap (target, droppedFiles[(size_t) target], true);
            requested.add (target);
        }
    }
    else
    {
        processor.requestIRSwap (slot, droppedFiles[0], true);
        requested.add (slot);
    }

    multipleFilesDropped = false;

    for (auto& entry : droppedFiles)
        entry.clear();

    return requested;
}

void WaveformWindow::showProcessedIr()
{
    const auto& engine = *processor.engines[(size_t) slot];
    const auto gainFactor = engine.getAppliedInputGain();
    // The drawing is scaled by the inverse of the applied input gain, so a gain of 2.0 draws at
    // 0.5. A gain of zero or below draws unscaled.
    thumbnail->setSource (engine.getProcessedIr(), true, engine.getHostSampleRate(),
                          gainFactor > 0.0 ? (float) (1.0 / gainFactor) : 1.0f);
}

void WaveformWindow::showSlotOff (bool isOff)
{
    // An unchanged state returns early, so repeated calls neither toggle visibility nor restack
    // the overlay.
    if (isOff == overlayShown)
        return;

    overlayShown = isOff;
    disabledOverlay.setVisible (isOff);
    disabledOverlay.toFront (false);
}
