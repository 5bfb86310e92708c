// The X headers are included so that flushDisplay can reach the X display. The processor's editor
// lives inside an opaque content component, which is put on the desktop as a child of the host's
// window. Sizes pass between the host's pixels and the editor's own through hostScale. create()
// must come before setParent, show and the size calls, and destroy() takes the window down before
// it deletes the editor. As a component listener, this keeps the content sized to the editor and
// passes the editor's own resizes to the host, returning to agreedSize when the host refuses;
// resizingForHost keeps resizes made here from being passed back.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/clap/ClapEditorHost.h"

#include <cmath>

namespace vesk::clap
{
ClapEditorHost::ClapEditorHost (juce::AudioProcessor& p, std::function<bool (int, int)> requestResize)
    : processor (p), requestHostResize (std::move (requestResize))
{
}

ClapEditorHost::~ClapEditorHost()
{
    destroy();
}

bool ClapEditorHost::create()
{
    // A repeated create() keeps the editor it already has.
    if (editor != nullptr)
        return true;

    if (! processor.hasEditor())
        return false;

    // This object owns the editor from here on and deletes it in destroy().
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    content = std::make_unique<juce::Component>();
    content->setOpaque (true);
    content->addAndMakeVisible (*editor);
    // A scale the host set before create() applies from the start.
    editor->setScaleFactor ((float) hostScale);
    editor->addComponentListener (this);
    fitContentToEditor();
    // The starting size counts as agreed, so a first refused resize returns to it.
    agreedSize = { editor->getWidth(), editor->getHeight() };
    return true;
}

void ClapEditorHost::destroy()
{
    if (editor != nullptr)
        editor->removeComponentListener (this);

    // The peer is hidden, taken off the host's window and the request flushed before the
    // components are deleted.
    if (content != nullptr && content->isOnDesktop())
    {
        content->setVisible (false);
        content->removeFromDesktop();
        flushDisplay();
    }

    // The editor tells the processor it is going in its destructor.
    editor.reset();
    content.reset();
}

bool ClapEditorHost::setScale (double scale)
{
    // Zero, negative, NaN or infinite scales are refused and hostScale keeps its value, since
    // sizes are divided by it.
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    hostScale = scale;

    if (editor != nullptr)
    {
        editor->setScaleFactor ((float) scale);
        fitContentToEditor();
    }

    return true;
}

bool ClapEditorHost::getSize (int& width, int& height) const
{
    if (editor == nullptr)
        return false;

    // getBoundsInParent includes the scale transform, so this is in host pixels: an editor of
    // 400x300 at scale 1.5 gives 600x450.
    const auto bounds = editor->getBoundsInParent();
    width = bounds.getWidth();
    height = bounds.getHeight();
    return true;
}

bool ClapEditorHost::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapEditorHost::getResizeHints (bool& preserveAspectRatio, int& aspectWidth, int& aspectHeight) const
{
    if (! canResize())
        return false;

    preserveAspectRatio = false;
    aspectWidth = aspectHeight = 0;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto ratio = constrainer->getFixedAspectRatio();

        if (ratio > 0.0)
        {
            preserveAspectRatio = true;
            // The ratio goes out as a fraction over 1000: 1.777 becomes 1777:1000.
            aspectWidth = juce::roundToInt (ratio * 1000.0);
            aspectHeight = 1000;
        }
    }

    return true;
}

bool ClapEditorHost::adjustSize (int& width, int& height) const
{
    if (editor == nullptr)
        return false;

    // A fixed-size editor answers with its current size.
    if (! canResize())
        return getSize (width, height);

    // Host pixels become the editor's own, are constrained, then scaled back: 1000 at scale 2 is
    // 500, a minimum width of 600 makes it 600, and 1200 goes back to the host.
    auto logical = juce::Rectangle<int> (juce::roundToInt (width / hostScale), juce::roundToInt (height / hostScale));

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto current = editor->getBounds();
        // Only the bottom and right edges count as stretching, so the top-left stays put while the
        // limits and the aspect ratio apply.
        constrainer->checkBounds (logical, current, {}, false, false, true, true);
    }

    width = juce::roundToInt (logical.getWidth() * hostScale);
    height = juce::roundToInt (logical.getHeight() * hostScale);
    return true;
}

bool ClapEditorHost::setSize (int width, int height)
{
    if (! canResize() || width <= 0 || height <= 0)
        return false;

    auto adjustedWidth = width;
    auto adjustedHeight = height;
    // The host's size is constrained first, so the editor only takes a size its constrainer
    // accepts, even when the host did not call adjustSize.
    adjustSize (adjustedWidth, adjustedHeight);

    // The flag keeps componentMovedOrResized from asking the host for the size the host just set.
    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    editor->setSize (juce::roundToInt (adjustedWidth / hostScale), juce::roundToInt (adjustedHeight / hostScale));
    fitContentToEditor();
    agreedSize = { editor->getWidth(), editor->getHeight() };
    return true;
}

bool ClapEditorHost::setParent (unsigned long parentWindow)
{
    if (content == nullptr || parentWindow == 0)
        return false;

    if (content->isOnDesktop())
        content->removeFromDesktop();

    content->setTopLeftPosition (0, 0);
    // The host's window id is passed as the native parent handle, so the content becomes a child
    // of that X window.
    content->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (parentWindow)));
    flushDisplay();
    return content->isOnDesktop();
}

bool ClapEditorHost::show()
{
    if (content == nullptr)
        return false;

    content->setVisible (true);
    flushDisplay();
    return true;
}

bool ClapEditorHost::hide()
{
    if (content == nullptr)
        return false;

    content->setVisible (false);
    flushDisplay();
    return true;
}

void ClapEditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored; only size changes concern the host.
    if (! wasResized)
        return;

    fitContentToEditor();

    if (resizingForHost || requestHostResize == nullptr || editor == nullptr)
        return;

    int width = 0, height = 0;

    if (! getSize (width, height))
        return;

    // When the host accepts, the editor's size becomes the one to return to on a later refusal.
    if (requestHostResize (width, height))
    {
        agreedSize = { editor->getWidth(), editor->getHeight() };
        return;
    }

    // The host keeps its window as it is: so does the editor, and with it the size it shows as
    // chosen (the window-size menu ticks the size the editor has).
    const juce::ScopedValueSetter<bool> takingBack (resizingForHost, true);
    editor->setSize (agreedSize.x, agreedSize.y);
    fitContentToEditor();
}

void ClapEditorHost::fitContentToEditor()
{
    if (editor == nullptr || content == nullptr)
        return;

    // The editor stays at the content's origin, so the content's size equals the editor's scaled
    // bounds.
    editor->setTopLeftPosition (0, 0);
    const auto bounds = editor->getBoundsInParent();
    content->setSize (bounds.getWidth(), bounds.getHeight());
}

void ClapEditorHost::flushDisplay()
{
    // The framework queues map and unmap requests without flushing; a host that drives us from
    // its own timers would otherwise not see the window change until some later X traffic.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            juce::X11Symbols::getInstance()->xFlush (display);
}
} // namespace vesk::clap
