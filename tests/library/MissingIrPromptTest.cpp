#include "processor/UserInteraction.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

// The missing-IR question appears as a box of its own only where a window manager runs: on a
// bare X display making that box raises an X error that ends a host. The tests run on a bare
// virtual display and stand in for a window manager the way one announces itself.

namespace
{
/** Announces a window manager on the display as one does: the root window's
    _NET_SUPPORTING_WM_CHECK names a child window that names itself. Taken back on destruction. */
class StandInWindowManager
{
public:
    StandInWindowManager()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        root = DefaultRootWindow (display);
        check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        window = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
        announce (window);
    }

    ~StandInWindowManager()
    {
        if (display == nullptr)
            return;

        XDeleteProperty (display, root, check);
        leave();
        XCloseDisplay (display);
    }

    /** The window manager goes without taking its announcement back. */
    void leave()
    {
        if (window == 0)
            return;

        XDestroyWindow (display, window);
        XSync (display, False);
        window = 0;
    }

private:
    void announce (::Window checkWindow)
    {
        for (auto target : { root, checkWindow })
            XChangeProperty (display, target, check, XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&checkWindow), 1);

        XSync (display, False);
    }

    ::Display* display = nullptr;
    ::Window root = 0, window = 0;
    Atom check = None;
};

juce::AlertWindow* findAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return box;

    return nullptr;
}
} // namespace

TEST (MissingIrPrompt, aBareDisplayGetsNoBoxAndTheAnswerNo)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    ASSERT_FALSE (SystemUserInteraction::canShowNativeBox()) << "the test display runs a window manager";

    SystemUserInteraction interaction;
    std::optional<bool> answer;
    interaction.showMissingIrPrompt (0, "IR 1 not found", "The IR \"room.wav\" doesn't exists.", [&answer] (bool ok) { answer = ok; });

    ASSERT_TRUE (answer.has_value());
    EXPECT_FALSE (*answer);
    EXPECT_EQ (findAlertWindow(), nullptr);
}

TEST (MissingIrPrompt, aWindowManagerIsTakenAtItsWordOnlyWhileItsWindowExists)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    StandInWindowManager manager;
    EXPECT_TRUE (SystemUserInteraction::canShowNativeBox());

    manager.leave();
    EXPECT_FALSE (SystemUserInteraction::canShowNativeBox()) << "a stale announcement was believed";
}

TEST (MissingIrPrompt, withAWindowManagerTheQuestionIsAsked)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    StandInWindowManager manager;
    SystemUserInteraction interaction;
    std::optional<bool> answer;
    interaction.showMissingIrPrompt (1, "IR 2 not found", "The IR \"plate.wav\" doesn't exists.", [&answer] (bool ok) { answer = ok; });

    auto* box = findAlertWindow();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "IR 2 not found");
    EXPECT_FALSE (answer.has_value()) << "answered before the person did";

    // The person answers OK.
    box->exitModalState (1);

    for (int i = 0; i < 100 && ! answer.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE (*answer);
}
