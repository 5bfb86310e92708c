#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kestra
{
/** Keeps the keyboard where the editor puts it, in hosts that move the X focus around the
    plug-in's window.

    Hosts on Linux take the X focus to their own window when a press lands in the plug-in's
    window, and give it back at once, later or not at all; some take it again when a pop-up
    menu closes. The framework gives a component the keyboard only while the plug-in's window
    holds the X focus, and when the focus comes back it hands the keyboard to the component that
    held it before (or to the window's first focusable component). So a clicked field, a field
    that a menu command or a panel opens to be typed into, or an alert, would miss the keys that
    follow.

    The keeper remembers which component should hold the keyboard: the one a press in the editor
    gave it to (or asked it for), or the one the editor's own code asked for through
    giveKeyboardTo(). When the framework hands the keyboard back to another component as the X
    focus returns, the remembered one takes it again. When the host keeps the X focus on its own
    window after the editor asked for the keyboard, the editor takes the X focus back for that
    request, but only while the host's window is the one in front (the focus rests in the
    top-level window that holds the plug-in's) and the pointer is over the editor: the host
    keeps the keyboard whenever a person turns to its own controls or windows, and it never
    loses it to a press alone. A remembered component is forgotten at the next press, once a
    key reached it, when it goes or stops wanting the keyboard, and when the keyboard moves
    anywhere else on purpose (Tab, a panel focusing its own field).

    While a holder (an alert, a question) shows, the keyboard stays inside it and nothing behind
    it gets keys; when it goes, the keyboard returns to the component that had it before.

    The framework takes the X focus for every press in the editor. Hosts' toolkits answer the
    window manager's click-to-focus late, stamped with the press's time, and that answer wins
    when the framework asked within the same millisecond: the X focus goes back to the host, and
    the framework closes its pop-up menus when the X focus leaves the plug-in (the options menu
    that the click opened, a menu whose item was pressed). The keeper asks again once the
    server's clock has passed the press, so the host's late answer no longer counts.

    The X server is never asked to focus a window that is not viewable; a request of the editor
    is dropped when the editor is hidden, by the framework or by a host that unmaps one of its
    own windows around it.

    Each editor owns one keeper; the static calls find the keeper of the editor that holds the
    component, and do only what the framework does when there is none. [message thread]
*/
class FocusKeeper : private juce::MouseListener,
                    private juce::FocusChangeListener,
                    private juce::KeyListener
{
public:
    explicit FocusKeeper (juce::Component& editor);
    ~FocusKeeper() override;

    /** Gives the component the keyboard: the editor's own request, which holds through the
        host's focus changes until a key reaches the component or a press goes elsewhere. */
    static void giveKeyboardTo (juce::Component&);

    /** Brings the holder to the front and keeps the keyboard inside it while it shows; once it
        goes, the keyboard returns to the component that held it before. */
    static void holdKeyboardIn (juce::Component& holder);

    /** The component that gets the keyboard back, or null. */
    juce::Component* getRemembered() const noexcept { return remembered.getComponent(); }

    /** The holder that keeps the keyboard now, or null. */
    juce::Component* getHolder() const noexcept;

    /** How many times one request of the editor takes the X focus back from the host's window:
        enough for hosts that take it once or twice after a menu or a press, never a contest. */
    static constexpr int xFocusReclaimsPerRequest = 3;

    /** How long a press waits before the X focus the framework took for it is asked for again:
        long enough for the server's millisecond clock to pass the press's time. */
    static constexpr int pressTimeMarginMs = 2;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    /** Asks again for the X focus that the framework took for a press in the editor, once the
        server's clock has passed the press, while the host's window holding the editor is in
        front and the pointer is over the editor. */
    void keepTheXFocusOfThePress();

    /** Forgets the component that should hold the keyboard (the editor was hidden): no X focus
        is taken back for it. */
    void dropRequest();

    static FocusKeeper* findFor (juce::Component&);
    void requested (juce::Component&);
    void hold (juce::Component&);

    enum class Origin { press, request };
    void remember (juce::Component*, Origin = Origin::press);

    /** Drops the holders that no longer show; returns where the keyboard goes back to when the
        last of them went, or null. */
    juce::Component* dropGoneHolders();

    /** Gives the keyboard to the target when the plug-in's window holds the X focus; otherwise,
        for the editor's own requests, takes the X focus back when the host's window is in front
        and the pointer is over the editor. Drops the request when the target is hidden or its
        window is not viewable (the window or one of its ancestors is unmapped). */
    void restoreTo (juce::Component& target);

    /** Whether the keyboard holder is the one the framework hands the keyboard to when the X
        focus comes back to the window: the one it held before, or the window's first. */
    static bool isReturnedByWindow (juce::ComponentPeer&, juce::Component* focusedComponent);

    struct Hold
    {
        juce::Component::SafePointer<juce::Component> holder, previous;
    };

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> remembered;
    Origin rememberedOrigin = Origin::press;
    int reclaimsLeft = 0;
    std::vector<Hold> holds; // the last one is in front

    JUCE_DECLARE_NON_COPYABLE (FocusKeeper)
};
} // namespace kestra
