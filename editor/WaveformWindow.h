#pragma once

#include "toolkit/FadeAudioThumbnailComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VeskConvolver2AudioProcessor;

/** The drop hint painted over a waveform view while files are dragged over it. */
class LeftRightLabels : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    enum Hint { noHint = -1, bothSlotsHint = 2, dropHereHint = 3 };

    /** noHint paints nothing, bothSlotsHint "IR 1 + IR 2", dropHereHint "Drop here...". */
    int hintState = noHint;
};

/** Dims a waveform view while its slot is switched off. */
class AnotherDisabledOverlay : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};

/** The view of one IR slot: the slot's processed IR with its fades, zoomable, with the preview's
    playhead; WAV, AIFF and FLAC files dropped on it (or chosen from its menu) are announced for
    loading, and its menu shows the slot's file in the file manager or unloads the slot.

    The view never loads an IR itself. A drop or a chosen file waits in droppedFiles and a change
    message is sent; the window's change handler then calls requestDroppedLoads(), which asks the
    processor for the swaps. Only files of the accepted types count: a drop without one does
    nothing, and a drop with one accepted file among others is a single drop.
    [message thread] */
class WaveformWindow : public juce::Component,
                       public juce::ChangeBroadcaster,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer
{
public:
    WaveformWindow (VeskConvolver2AudioProcessor&, int slotIndex);
    ~WaveformWindow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The window's side of a change message: a single drop or chosen file loads entry 0 into
        this view's slot, a drop of two or more files entry 0 into IR 1 and entry 1 into IR 2,
        each through the processor's swap request (reloading an unchanged path); an empty entry
        empties its slot. Clears both entries and the flag. Returns the slots asked for. */
    juce::Array<int> requestDroppedLoads();

    /** Shows the slot engine's processed-IR snapshot at the engine's rate, with the gain the
        engine applied undone. */
    void showProcessedIr();

    /** Shows or hides the dimming overlay (in front) when the slot's off state changed. */
    void showSlotOff (bool isOff);

    /** Acts on a menu item. */
    void handleMenuResult (int id);

    enum MenuItem { showInFolderItem = 1, loadSampleItem, unloadSampleItem };

    /** The waveform view, built with resolution 10. */
    std::unique_ptr<kestra::FadeAudioThumbnailComponent> thumbnail;
    LeftRightLabels labels;
    /** Paths waiting for the window's change handler; entry 0 is a single drop's. */
    std::array<juce::String, 2> droppedFiles;
    /** The last drop carried two or more accepted files. */
    bool multipleFilesDropped = false;
    juce::PopupMenu slotMenu;
    /** Whether disabledOverlay shows, as last set by showSlotOff(). */
    bool overlayShown = false;
    AnotherDisabledOverlay disabledOverlay;

    const int slot; // 0 for IR 1, 1 for IR 2

private:
    void showHint (const juce::StringArray& files);

    VeskConvolver2AudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformWindow)
};
