#include "editor/ClickFocusKeeper.h"

ClickFocusKeeper::ClickFocusKeeper (juce::Component& e) : editor (e)
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ClickFocusKeeper::~ClickFocusKeeper()
{
    remember (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

void ClickFocusKeeper::mouseDown (const juce::MouseEvent& event)
{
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

void ClickFocusKeeper::mouseUp (const juce::MouseEvent& event)
{
    // A release or double click that opened a field of the clicked component (a label's
    // editor); the X focus may have come back before it, so nothing else counts here.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        event.originalComponent != nullptr && (focused == event.originalComponent || event.originalComponent->isParentOf (focused)))
        remember (focused);
}

void ClickFocusKeeper::mouseDoubleClick (const juce::MouseEvent& event)
{
    mouseUp (event);
}

void ClickFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    auto* target = remembered.getComponent();

    if (target == nullptr)
        return;

    if (! target->isShowing() || ! target->getWantsKeyboardFocus())
        return remember (nullptr);

    if (target->hasKeyboardFocus (true))
        return;

    auto* peer = target->getPeer();

    // Away from the plug-in's window the keyboard is the host's; it comes back with the focus.
    if (peer == nullptr || ! peer->isFocused())
        return;

    if (! isReturnedByWindow (*peer, focused))
        return remember (nullptr);

    target->grabKeyboardFocus();
}

bool ClickFocusKeeper::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // Keys reach the remembered component: the host's focus change is over.
    remember (nullptr);
    return false;
}

void ClickFocusKeeper::remember (juce::Component* component)
{
    if (remembered == component)
        return;

    if (auto* previous = remembered.getComponent())
        previous->removeKeyListener (this);

    remembered = component;

    if (component != nullptr)
        component->addKeyListener (this);
}

bool ClickFocusKeeper::isReturnedByWindow (juce::ComponentPeer& peer, juce::Component* focused)
{
    if (focused == nullptr || focused == peer.getLastFocusedSubcomponent())
        return true;

    auto& top = peer.getComponent();
    const auto traverser = top.createKeyboardFocusTraverser();
    return traverser != nullptr && traverser->getDefaultComponent (&top) == focused;
}
