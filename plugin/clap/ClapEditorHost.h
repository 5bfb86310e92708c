#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vesk::clap
{
/** Embeds the processor's editor into a host's X11 window.

    The editor sits inside a plain content component that is put on the desktop as a child of
    the host's window. Sizes towards the host are in the host's pixels: the editor's own size
    times the scale the host set. [main thread] for everything.
*/
class ClapEditorHost : private juce::ComponentListener
{
public:
    /** requestResize asks the host to resize its window; it is called when the editor resizes
        itself (a size menu, the corner), and a size the host refuses is taken back, so that the
        editor and what it shows of its size always match the host's window. */
    ClapEditorHost (juce::AudioProcessor& processor, std::function<bool (int width, int height)> requestResize);
    ~ClapEditorHost() override;

    /** Creates the editor; false when the processor has none. */
    bool create();

    /** True from a successful create() until destroy(). */
    bool hasEditor() const noexcept { return editor != nullptr; }
    void destroy();

    bool setScale (double scale);
    bool getSize (int& width, int& height) const;
    bool canResize() const;
    bool getResizeHints (bool& preserveAspectRatio, int& aspectWidth, int& aspectHeight) const;
    bool adjustSize (int& width, int& height) const;
    bool setSize (int width, int height);
    bool setParent (unsigned long parentWindow);
    bool show();
    bool hide();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitContentToEditor();
    static void flushDisplay();

    juce::AudioProcessor& processor;
    std::function<bool (int, int)> requestHostResize;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double hostScale = 1.0;
    bool resizingForHost = false;   // true while set_size resizes the editor, or a refused size is taken back
    juce::Point<int> agreedSize;    // the editor's size (its own pixels) that the host's window last took
};
} // namespace vesk::clap
