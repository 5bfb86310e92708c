#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the keyboard where a click in the editor put it, in hosts that move the X focus on
    every click.

    Hosts on Linux take the X focus to their own window when a press lands in the plug-in's
    window, and then give it back. The framework gives the clicked field the keyboard at once,
    but when the X focus comes back it hands the keyboard to the component that held it before
    the click (or to the window's first focusable component): typed keys miss the field that
    was just clicked, the placeholder stays and nothing can be named.

    This watches every press in the editor and remembers the component that holds the keyboard
    after the press, or, when none does, the one the press asked it for. When the framework
    then hands the keyboard back that way while the plug-in's window holds the X focus, the
    remembered component takes it again. It is forgotten at the next press, once a key reached
    it, when it goes or stops wanting the keyboard, and when the keyboard moves anywhere else
    (Tab, a panel focusing its own field). It never takes the X focus itself: a host whose
    window holds the focus keeps it, and its shortcuts with it. [message thread]
*/
class ClickFocusKeeper : private juce::MouseListener,
                         private juce::FocusChangeListener,
                         private juce::KeyListener
{
public:
    explicit ClickFocusKeeper (juce::Component& editor);
    ~ClickFocusKeeper() override;

    /** The component that gets the keyboard back, or null. */
    juce::Component* getRemembered() const noexcept { return remembered.getComponent(); }

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    void remember (juce::Component*);
    /** Whether the keyboard holder is the one the framework hands the keyboard to when the X
        focus comes back to the window: the one it held before, or the window's first. */
    static bool isReturnedByWindow (juce::ComponentPeer&, juce::Component* focusedComponent);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> remembered;

    JUCE_DECLARE_NON_COPYABLE (ClickFocusKeeper)
};
