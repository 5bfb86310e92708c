#pragma once

#include "editor/VeskConvolver2PluginWindow.h"
#include "editor/XEventBacklog.h"
#include "toolkit/FocusKeeper.h"
#include "toolkit/FrameTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VeskConvolver2AudioProcessor;

/** The editor a host opens: one VeskConvolver2PluginWindow, laid out at its design size of
    1100 x 700 and scaled as a whole. The host or the corner grip resizes the editor between
    550 x 350 and 2200 x 1400 with the aspect ratio locked; the scale lives in the processor
    (uiScale), so a reopened editor keeps its size, and the settings are saved once 1.5 s after
    a resize began. A double click on the grip returns to 100 %. The keyboard stays where the
    editor puts it in hosts that move the X focus around the plug-in's window (FocusKeeper), and
    no X event waits unseen while the editor is open (XEventBacklog).

    Inside a host's frame (a top-level component of the plug-in's that follows the editor's size
    and that the host resizes), a size the editor gives itself that is larger than the frame
    shows once the host has made room for it: the window keeps its scale until the frame has the
    new size. Painting the window at a new scale costs a whole repaint without the cached
    pictures; painted before the host grew its window, it was clipped to the old size, held up
    the host's own resize, and was painted again after it. A host that has not resized the frame
    within hostWaitMs is taken to keep it (it answered the request with no new size, or refused
    it): the editor takes the frame's size and saves it, so what shows is whole, in reach and
    saved. A size that fits in the frame shows at once; a host that keeps a larger frame shows
    it whole, with the frame's background around it.
    [message thread]
*/
class VeskConvolver2ProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer,
                                      private juce::ComponentListener
{
public:
    static constexpr int minimumWidth = 550, minimumHeight = 350, maximumWidth = 2200, maximumHeight = 1400;
    static constexpr double minimumScale = 0.5, maximumScale = 2.0;
    static constexpr int saveDelayMs = 1500;
    /** The interval of the double-click reset, which also marks the timer as the reset. */
    static constexpr int resetDelayMs = 100;
    /** How long a size larger than the host's frame waits for the host to resize the frame. */
    static constexpr int hostWaitMs = 1000;

    explicit VeskConvolver2ProcessorEditor (VeskConvolver2AudioProcessor&);
    ~VeskConvolver2ProcessorEditor() override;

    /** Detects a double click on the corner grip. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** Applies the scale: width / 1100 within 0.5 .. 2, stored in the processor and given to
        the window as one transform; starts the deferred save unless it is pending. */
    void resized() override;
    /** The deferred save, after the reset to 100 % when the timer was the reset. */
    void timerCallback() override;

    VeskConvolver2PluginWindow* getWindow() const noexcept { return window.get(); }
    /** Whether the window waits for the host's frame to take the editor's size before it
        shows the scale that size asks for. */
    bool isScaleWaitingForHost() const noexcept { return scaleWaitsForHost; }
    /** The framework's corner grip, or null. */
    juce::ResizableCornerComponent* getCornerGrip() const noexcept { return resizableCorner.get(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    /** Gives the window the scale of the editor's width. */
    void applyScale();
    /** Keeps the scale shown until the frame has the editor's size, or hostWaitMs passed. */
    void waitForHost();
    /** Applies a waiting scale once the frame has the editor's size. */
    void applyScaleIfHostFollowed();
    /** Takes the frame's size when the host did not make room in time. */
    void hostWaitEnded();
    void followFrame();

    std::unique_ptr<VeskConvolver2PluginWindow> window;
    /** The plug-in's top-level component when it is not the editor (a host's frame), else null. */
    juce::Component::SafePointer<juce::Component> frame;
    /** The editor's size the window shows. */
    juce::Rectangle<int> shownBounds;
    bool scaleWaitsForHost = false;
    /** Rides the window's frames, so a wait costs the host no wake-up of its own. */
    kestra::FrameTimer hostWait { *this, [this] { hostWaitEnded(); } };
    VeskConvolver2AudioProcessor& processor;
    kestra::FocusKeeper focusKeeper { *this };
    XEventBacklog xEventBacklog { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskConvolver2ProcessorEditor)
};
