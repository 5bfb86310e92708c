#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

void ensureWindowManagerAtoms()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    // The framework reads these fields for every window it opens, so filling in the missing
    // ones here reaches all its later requests. Only the atoms it looks up without creating are
    // listed; it creates the others itself.
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    auto& atoms = const_cast<Atoms&> (windowSystem->getAtoms());

    const std::pair<Atom*, const char*> lookedUp[] {
        { &atoms.protocols, "WM_PROTOCOLS" },
        { &atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS" },
        { &atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW" },
        { &atoms.protocolList[Atoms::PING], "_NET_WM_PING" },
        { &atoms.changeState, "WM_CHANGE_STATE" },
        { &atoms.state, "WM_STATE" },
        { &atoms.windowType, "_NET_WM_WINDOW_TYPE" },
        { &atoms.windowState, "_NET_WM_STATE" },
        { &atoms.windowStateHidden, "_NET_WM_STATE_HIDDEN" },
    };

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    for (const auto& [atom, name] : lookedUp)
        if (*atom == None)
            *atom = juce::X11Symbols::getInstance()->xInternAtom (display, name, False);
}
