#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "toolkit/FocusKeeper.h"

#include <algorithm>

namespace kestra
{
namespace
{
    std::vector<FocusKeeper*>& keepers()
    {
        static std::vector<FocusKeeper*> all;
        return all;
    }

    ::Display* xDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    /** The window's ancestor that is a child of the root: the top-level window (or the frame a
        window manager put around it). */
    ::Window topLevelOf (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();

        for (int depth = 0; depth < 64 && window != 0; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;

            if (x->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return 0;

            if (children != nullptr)
                x->xFree (children);

            if (parent == 0 || parent == root)
                return window;

            window = parent;
        }

        return 0;
    }

    /** Whether the host's window that holds the plug-in's is the one in front (the X focus rests
        in the same top-level window) and the pointer is over the plug-in's window: a person
        working in the editor, not in the host's own controls or another window.

        Windows go while it looks (a window manager destroys a frame as a window closes, a host
        or another program a window of its own): a request about one that went fails, and then
        no window of the host is in front. */
    bool isHostWindowInFrontWithPointerOver (juce::ComponentPeer& peer)
    {
        auto* display = xDisplay();
        const auto window = (::Window) peer.getNativeHandle();

        if (display == nullptr || window == 0)
            return false;

        auto* x = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const juce::XWindowSystemUtilities::ScopedXErrorTrap trap;

        ::Window focus = 0;
        int revertTo = 0;
        x->xGetInputFocus (display, &focus, &revertTo);

        if (focus == None || focus == PointerRoot)
            return false;

        const auto topLevel = topLevelOf (display, window);

        if (topLevel == 0 || topLevelOf (display, focus) != topLevel)
            return false;

        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        XWindowAttributes attributes {};

        return x->xQueryPointer (display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons) != 0
               && x->xGetWindowAttributes (display, window, &attributes) != 0
               && windowX >= 0 && windowY >= 0 && windowX < attributes.width && windowY < attributes.height
               && ! trap.caughtAny();
    }

    /** Whether the window and all its ancestors are mapped: the X server refuses to focus any
        other window, and hosts whose toolkit treats X errors as fatal end on the refusal. A host
        hides the window without the framework hearing of it when it unmaps one of its own (a
        closed tab, a hidden plug-in window). */
    bool isViewable (::Display* display, ::Window window)
    {
        XWindowAttributes attributes {};
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
               && attributes.map_state == IsViewable;
    }

    bool isViewable (juce::ComponentPeer& peer)
    {
        auto* display = xDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return display != nullptr && isViewable (display, (::Window) peer.getNativeHandle());
    }

    /** Asks for the X focus, when the window is viewable, without waiting for the answer. The
        framework learns of it from the focus event, as of a host's change, and gives the
        keyboard to the component that held it when the focus left (the keeper corrects it when
        that was another). A round trip after the request would read that event into the queue
        before the framework's event loop could see it arrive, and the framework would not see
        the focus come back. The look at the window comes just before the request; a host that
        unmaps it in between is not excluded, as in the framework's own focus grab. */
    void takeXFocus (juce::ComponentPeer& peer)
    {
        auto* display = xDisplay();

        if (display == nullptr)
            return;

        auto* x = juce::X11Symbols::getInstance();
        const auto window = (::Window) peer.getNativeHandle();
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (! isViewable (display, window))
            return;

        x->xSetInputFocus (display, window, RevertToParent, CurrentTime);
        x->xFlush (display);
    }

    bool isInside (juce::Component* container, juce::Component* component)
    {
        return component != nullptr && (component == container || container->isParentOf (component));
    }
} // namespace

FocusKeeper::FocusKeeper (juce::Component& e) : editor (e)
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    keepers().push_back (this);
}

FocusKeeper::~FocusKeeper()
{
    auto& all = keepers();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());

    remember (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

//==============================================================================
FocusKeeper* FocusKeeper::findFor (juce::Component& component)
{
    for (auto* keeper : keepers())
        if (isInside (&keeper->editor, &component))
            return keeper;

    return nullptr;
}

void FocusKeeper::giveKeyboardTo (juce::Component& target)
{
    const juce::Component::SafePointer<juce::Component> safeTarget (&target);
    target.grabKeyboardFocus();

    if (safeTarget != nullptr)
        if (auto* keeper = findFor (target))
            keeper->requested (target);
}

void FocusKeeper::holdKeyboardIn (juce::Component& holder)
{
    if (auto* keeper = findFor (holder))
        keeper->hold (holder);

    holder.toFront (true);
}

juce::Component* FocusKeeper::getHolder() const noexcept
{
    for (auto it = holds.rbegin(); it != holds.rend(); ++it)
        if (auto* holder = it->holder.getComponent(); holder != nullptr && holder->isShowing())
            return holder;

    return nullptr;
}

void FocusKeeper::requested (juce::Component& target)
{
    remember (&target, Origin::request);

    if (! target.hasKeyboardFocus (true))
        restoreTo (target);
}

void FocusKeeper::hold (juce::Component& holder)
{
    // A holder that follows one which just went (an answer that asks again) returns the
    // keyboard to where the first one found it.
    auto* previous = dropGoneHolders();

    if (previous == nullptr)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        previous = isInside (&editor, focused) ? focused : remembered.getComponent();
    }

    holds.push_back ({ &holder, previous });

    // The holder supersedes what a press or request before it asked for.
    remember (&holder, Origin::request);
}

juce::Component* FocusKeeper::dropGoneHolders()
{
    juce::Component* returnTo = nullptr;

    while (! holds.empty())
    {
        auto& last = holds.back();

        if (auto* holder = last.holder.getComponent(); holder != nullptr && holder->isShowing())
            break;

        returnTo = last.previous.getComponent();
        holds.pop_back();
    }

    return returnTo;
}

//==============================================================================
void FocusKeeper::mouseDown (const juce::MouseEvent& event)
{
    keepTheXFocusOfThePress();

    // A press is handled before the framework sees the X focus come back, so whatever holds
    // the keyboard now got it from this press (the clicked field, or a field its code opened).
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); editor.isParentOf (focused))
        return remember (focused);

    // The framework could not give it yet: the one the press asks for.
    auto* clicked = event.originalComponent;

    if (clicked == nullptr || ! clicked->getMouseClickGrabsKeyboardFocus())
        return remember (nullptr);

    for (auto* c = clicked; c != nullptr && c != &editor; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus())
            return remember (c);

    remember (nullptr);
}

void FocusKeeper::keepTheXFocusOfThePress()
{
    // The framework took the X focus for the press just now, stamped with the server's time,
    // which can still be the press's own millisecond. A host's toolkit answers the window
    // manager's click-to-focus late, stamped with the press's time: on a tie it wins, the X
    // focus goes back to the host, and the framework's pop-up menus close at their next check
    // (a menu opened by this click, or the one whose item was pressed) while keys go to the
    // host. Asked again once the server's clock has passed the press, the host's answer comes
    // too early to count; one that came in between is undone before the framework sees it.
    auto* peer = editor.getPeer();

    if (peer == nullptr || xDisplay() == nullptr)
        return;

    juce::Thread::sleep (pressTimeMarginMs);

    if (isHostWindowInFrontWithPointerOver (*peer))
        takeXFocus (*peer);
}

void FocusKeeper::mouseUp (const juce::MouseEvent& event)
{
    // A release or double click that opened a field of the clicked component (a label's
    // editor); the X focus may have come back before it, so nothing else counts here.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        event.originalComponent != nullptr && (focused == event.originalComponent || event.originalComponent->isParentOf (focused)))
        remember (focused);
}

void FocusKeeper::mouseDoubleClick (const juce::MouseEvent& event)
{
    mouseUp (event);
}

void FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    // A holder that went gives the keyboard back to where it found it.
    if (auto* returnTo = dropGoneHolders(); returnTo != nullptr && returnTo->isShowing() && returnTo->getWantsKeyboardFocus())
    {
        remember (returnTo, Origin::request);

        if (! returnTo->hasKeyboardFocus (true))
            return restoreTo (*returnTo);
    }

    if (auto* holder = getHolder())
    {
        if (isInside (holder, focused))
            return;

        // Nothing behind an alert gets keys: the keyboard stays in it, or with the component
        // inside it that was asked for.
        auto* target = isInside (holder, remembered.getComponent()) ? remembered.getComponent() : holder;
        return restoreTo (*target);
    }

    auto* target = remembered.getComponent();

    if (target == nullptr)
        return;

    if (! target->isShowing())
        return dropRequest();

    if (! target->getWantsKeyboardFocus())
        return remember (nullptr);

    if (target->hasKeyboardFocus (true))
        return;

    auto* peer = target->getPeer();

    if (peer == nullptr)
        return;

    // Away from the plug-in's window the keyboard is the host's; it comes back with the focus,
    // or, for the editor's own request, is taken back while the host's window is in front.
    if (! peer->isFocused())
        return rememberedOrigin == Origin::request ? restoreTo (*target) : void();

    if (! isReturnedByWindow (*peer, focused))
        return remember (nullptr);

    target->grabKeyboardFocus();
}

void FocusKeeper::restoreTo (juce::Component& target)
{
    auto* peer = target.getPeer();

    if (peer == nullptr)
        return;

    // Hidden, by the framework or by the host behind its back: what was asked for is over.
    if (! target.isShowing() || ! isViewable (*peer))
        return dropRequest();

    if (peer->isFocused())
        return target.grabKeyboardFocus();

    if (reclaimsLeft <= 0 || ! isHostWindowInFrontWithPointerOver (*peer))
        return;

    --reclaimsLeft;
    takeXFocus (*peer);
}

void FocusKeeper::dropRequest()
{
    reclaimsLeft = 0;
    remember (nullptr);
}

bool FocusKeeper::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // Keys reach the remembered component: the host's focus change is over.
    remember (nullptr);
    return false;
}

void FocusKeeper::remember (juce::Component* component, Origin origin)
{
    if (origin == Origin::request && component != nullptr)
        reclaimsLeft = xFocusReclaimsPerRequest;

    rememberedOrigin = origin;

    if (remembered == component)
        return;

    if (auto* previous = remembered.getComponent())
        previous->removeKeyListener (this);

    remembered = component;

    if (component != nullptr)
        component->addKeyListener (this);
}

bool FocusKeeper::isReturnedByWindow (juce::ComponentPeer& peer, juce::Component* focused)
{
    if (focused == nullptr || focused == peer.getLastFocusedSubcomponent())
        return true;

    auto& top = peer.getComponent();
    const auto traverser = top.createKeyboardFocusTraverser();
    return traverser != nullptr && traverser->getDefaultComponent (&top) == focused;
}
} // namespace kestra
