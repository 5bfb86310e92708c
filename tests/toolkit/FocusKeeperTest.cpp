// The X focus is moved here the way hosts move it, so Xlib comes in; its macros break the test
// framework's headers, which therefore come first.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/XEventBacklog.h"
#include "toolkit/FocusKeeper.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace
{
/** A window of three fields and a button with a keeper on it, on the desktop with the X focus.
    A host's focus change around a click is played on the window's peer: the X focus leaves it
    (the framework remembers the keyboard's holder), the click lands, and the X focus comes back
    (the framework hands the keyboard to the holder it remembered). */
class ClickFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! vesk::test::hasDisplay())
            GTEST_SKIP() << "no X display";

        if (embedInHostWindow())
        {
            ASSERT_TRUE (openHostWindow());
        }

        window.setBounds (0, 0, 400, 200);
        int x = 10;

        for (auto* field : { &first, &clicked, &other })
        {
            window.addAndMakeVisible (*field);
            field->setBounds (x, 10, 100, 24);
            x += 120;
        }

        window.addAndMakeVisible (button);
        button.setBounds (10, 100, 100, 30);
        keeper = std::make_unique<kestra::FocusKeeper> (window);

        window.addToDesktop (0, reinterpret_cast<void*> ((juce::pointer_sized_uint) hostWindow));
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return isViewable(); }));

        focusThePluginWindow();
        ASSERT_TRUE (pumpUntil ([this] { return peer->isFocused(); }));
    }

    virtual void focusThePluginWindow() { giveXFocusTo ((::Window) peer->getNativeHandle()); }

    void TearDown() override
    {
        keeper.reset();
        window.removeFromDesktop();

        if (hostDisplay != nullptr)
            XCloseDisplay (hostDisplay);
    }

    virtual bool embedInHostWindow() const { return false; }

    /** A host's top-level window, wider than the editor: the editor at its left, the host's own
        controls right of it. The host has an X connection of its own, as hosts do, so that the
        framework hears of the host's focus changes through its own event queue. */
    bool openHostWindow()
    {
        hostDisplay = XOpenDisplay (nullptr);

        if (hostDisplay == nullptr)
            return false;

        hostWindow = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 600, 200, 0, 0, 0);
        XMapWindow (hostDisplay, hostWindow);
        XSync (hostDisplay, False);

        return pumpUntil ([this]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (hostDisplay, hostWindow, &attributes) != 0 && attributes.map_state == IsViewable;
        });
    }

    static bool pumpUntil (const std::function<bool()>& condition)
    {
        for (int round = 0; round < 200; ++round)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return condition();
    }

    /** Lets the framework deliver what it posted so far (focus changes reach listeners that
        way): a message posted now runs after all of them. */
    static void pump()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        pumpUntil ([delivered] { return *delivered; });
    }

    static Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    bool isViewable() const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display(), (::Window) peer->getNativeHandle(), &attributes) != 0
               && attributes.map_state == IsViewable;
    }

    static void giveXFocusTo (::Window target)
    {
        XSetInputFocus (display(), target, RevertToParent, CurrentTime);
        XSync (display(), False);
    }

    static ::Window xFocus()
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display(), &focus, &revertTo);
        return focus;
    }

    /** A press and release of the left button on a component, through the peer. */
    void clickOn (juce::Component& target)
    {
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys(), 1.0f, 0.0f, time + 10);
    }

    /** first holds the keyboard; the host takes the X focus away and a click lands on clicked. */
    void clickWhileTheHostHoldsTheFocus()
    {
        first.grabKeyboardFocus();
        ASSERT_TRUE (first.hasKeyboardFocus (false));
        peer->handleFocusLoss();
        clickOn (clicked);
        ASSERT_EQ (keeper->getRemembered(), &clicked);
    }

    juce::Component window;
    juce::TextEditor first, clicked, other;
    juce::TextButton button { "button" };
    std::unique_ptr<kestra::FocusKeeper> keeper;
    juce::ComponentPeer* peer = nullptr;
    ::Display* hostDisplay = nullptr; // a host that embeds the editor in its window; none: on the desktop
    ::Window hostWindow = 0;
};

TEST_F (ClickFocus, theClickedFieldKeepsTheKeyboardWhenTheXFocusComesBack)
{
    clickWhileTheHostHoldsTheFocus();

    peer->handleFocusGain();
    EXPECT_TRUE (first.hasKeyboardFocus (false));   // what the framework does: the old holder
    pump();

    EXPECT_TRUE (clicked.hasKeyboardFocus (false));

    // Typed keys reach it; once they do, the keeper lets go.
    peer->handleKeyPress (juce::KeyPress ('k', juce::ModifierKeys(), 'k'));
    EXPECT_EQ (clicked.getText(), "k");
    EXPECT_EQ (keeper->getRemembered(), nullptr);
}

TEST_F (ClickFocus, aFieldThatTheClickOpenedKeepsTheKeyboard)
{
    // A click on the button makes code focus another field, as a knob's edit bubble does.
    button.onClick = [this] { other.grabKeyboardFocus(); };
    button.setTriggeredOnMouseDown (true);
    first.grabKeyboardFocus();
    peer->handleFocusLoss();
    clickOn (button);
    ASSERT_EQ (keeper->getRemembered(), &other);

    peer->handleFocusGain();
    pump();
    EXPECT_TRUE (other.hasKeyboardFocus (false));
}

TEST_F (ClickFocus, theKeyboardMovedOnPurposeStaysWhereItWent)
{
    clickWhileTheHostHoldsTheFocus();
    peer->handleFocusGain();
    pump();
    ASSERT_TRUE (clicked.hasKeyboardFocus (false));

    // Tab, or a panel that focuses its own field.
    other.grabKeyboardFocus();
    pump();

    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_EQ (keeper->getRemembered(), nullptr);
}

TEST_F (ClickFocus, theXFocusOfTheHostsWindowIsLeftAlone)
{
    clickWhileTheHostHoldsTheFocus();

    // The host keeps the X focus on its window (the root stands in for it) while the framework
    // moves the keyboard inside the plug-in's.
    const auto elsewhere = DefaultRootWindow (display());
    giveXFocusTo (elsewhere);
    peer->handleFocusGain();
    pump();

    EXPECT_EQ (xFocus(), elsewhere);
    EXPECT_FALSE (clicked.hasKeyboardFocus (false));
}

//==============================================================================
/** The editor's own requests for the keyboard (a field a menu command or panel opens, an
    alert), while the host moves the X focus around the plug-in's window. */
class FocusRequests : public ClickFocus
{
protected:
    bool embedInHostWindow() const override { return true; }
    void focusThePluginWindow() override { hostFocuses (pluginWindow()); }

    ::Window pluginWindow() const { return (::Window) peer->getNativeHandle(); }

    /** The window that holds the X focus, as the host sees it. */
    ::Window focusWindow() const
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (hostDisplay, &focus, &revertTo);
        return focus;
    }

    /** The host gives the X focus to a window and the plug-in handles what the server tells it:
        the framework takes the keyboard from the component that held it when the focus leaves,
        and tells the keeper in a message of its own. */
    void hostFocuses (::Window target)
    {
        const auto before = focusChanges.count;
        XSetInputFocus (hostDisplay, target, RevertToParent, CurrentTime);
        XSync (hostDisplay, False);
        pumpUntil ([&] { return focusChanges.count > before; });
        settle();
    }

    /** Runs the plug-in until its focus changes are over: no focus message for a few rounds. */
    void settle()
    {
        for (int round = 0, quietRounds = 0; round < 100 && quietRounds < 4; ++round)
        {
            const auto before = focusChanges.count;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            quietRounds = focusChanges.count == before ? quietRounds + 1 : 0;
        }
    }

    /** Counts the framework's focus messages. */
    struct FocusChanges : private juce::FocusChangeListener
    {
        FocusChanges() { juce::Desktop::getInstance().addFocusChangeListener (this); }
        ~FocusChanges() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }
        void globalFocusChanged (juce::Component*) override { ++count; }
        int count = 0;
    };

    FocusChanges focusChanges;

    // As in the editor: the focus events that a round trip left in Xlib's queue reach the
    // framework without waiting for another event.
    XEventBacklog backlog { window };

    /** The host takes the X focus to its own window, as some do once a pop-up menu closes. */
    void hostTakesTheXFocus() { hostFocuses (hostWindow); }

    /** Whether the plug-in's window holds the X focus again and the framework has heard of it,
        giving the component the keyboard: before that, a focus change of the host's would go
        unseen. Waits a while for it. */
    bool hasTakenTheFocusBackFor (juce::Component& component)
    {
        return pumpUntil ([&] { return focusWindow() == pluginWindow() && component.hasKeyboardFocus (false); });
    }

    /** The X server's time now, as a host learns it (from a change of a property of its own). */
    ::Time serverTime()
    {
        XSelectInput (hostDisplay, hostWindow, PropertyChangeMask);
        const auto property = XInternAtom (hostDisplay, "VESK_TEST_HOST_TIME", False);
        XChangeProperty (hostDisplay, hostWindow, property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XEvent event {};
        XWindowEvent (hostDisplay, hostWindow, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    /** The pointer rests over the editor, or over the host's own part of its window. */
    void pointerOverTheEditor (bool overEditor)
    {
        XWarpPointer (hostDisplay, None, hostWindow, 0, 0, 0, 0, overEditor ? 200 : 500, 100);
        XSync (hostDisplay, False);
    }
};

TEST_F (FocusRequests, aRequestMadeWhileTheHostHoldsTheFocusGetsTheKeyboardWhenItComesBack)
{
    first.grabKeyboardFocus();
    peer->handleFocusLoss();

    // A menu command opens a field while the host still holds the X focus (the framework's
    // request cannot give it the keyboard then); the focus comes back to the old holder.
    kestra::FocusKeeper::giveKeyboardTo (other);
    peer->handleFocusGain();
    ASSERT_TRUE (first.hasKeyboardFocus (false));
    pump();

    EXPECT_TRUE (other.hasKeyboardFocus (false));
    peer->handleKeyPress (juce::KeyPress ('7', juce::ModifierKeys(), '7'));
    EXPECT_EQ (other.getText(), "7");
    EXPECT_EQ (keeper->getRemembered(), nullptr);
}

TEST_F (FocusRequests, theHostsWindowKeepsTheXFocusUnlessTheEditorAskedWhileAPersonWorksInIt)
{
    const struct
    {
        const char* what;
        bool byRequest, pointerOverEditor, keyReachedTheField;
        bool reclaimed;
    } cases[] {
        { "a field the editor opened, the pointer over the editor", true, true, false, true },
        { "a field the editor opened, the pointer over the host's controls", true, false, false, false },
        { "a field the editor opened and that has had its keys", true, true, true, false },
        { "a field a press gave the keyboard", false, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hostFocuses (pluginWindow());
        first.grabKeyboardFocus();
        pointerOverTheEditor (c.pointerOverEditor);

        if (c.byRequest)
            kestra::FocusKeeper::giveKeyboardTo (other);
        else
            clickOn (other);

        ASSERT_TRUE (other.hasKeyboardFocus (false));

        if (c.keyReachedTheField)
            peer->handleKeyPress (juce::KeyPress ('1', juce::ModifierKeys(), '1'));

        hostTakesTheXFocus();

        EXPECT_EQ (hasTakenTheFocusBackFor (other), c.reclaimed);
        EXPECT_EQ (focusWindow() == pluginWindow(), c.reclaimed);
    }
}

TEST_F (FocusRequests, aHostsLateAnswerToAPressDoesNotTakeTheFocus)
{
    // Hosts' toolkits answer a window manager's click-to-focus late, stamped with the press's
    // time; the plug-in's window held the X focus from before the press.
    hostFocuses (pluginWindow());
    pointerOverTheEditor (true);
    const auto pressTime = serverTime();
    clickOn (clicked);

    XSetInputFocus (hostDisplay, hostWindow, RevertToParent, pressTime);
    XSync (hostDisplay, False);
    settle();

    EXPECT_EQ (focusWindow(), pluginWindow());
    EXPECT_TRUE (clicked.hasKeyboardFocus (false));
}

TEST_F (FocusRequests, aHostThatKeepsTakingTheFocusWinsInTheEnd)
{
    pointerOverTheEditor (true);
    kestra::FocusKeeper::giveKeyboardTo (other);
    ASSERT_TRUE (other.hasKeyboardFocus (false));

    for (int round = 0; round < kestra::FocusKeeper::xFocusReclaimsPerRequest; ++round)
    {
        hostTakesTheXFocus();
        ASSERT_TRUE (hasTakenTheFocusBackFor (other)) << round;
    }

    hostTakesTheXFocus();
    EXPECT_FALSE (hasTakenTheFocusBackFor (other));
    EXPECT_EQ (focusWindow(), hostWindow);
}

/** Counts the BadWindow errors that reach the process's error handler while it lives: in a
    plug-in the host's, which may end the process on any error. (Bare Xvfb answers some of the
    framework's requests with other errors, which are not counted.) */
class BadWindowErrorsReported
{
public:
    BadWindowErrorsReported() : previous (XSetErrorHandler (count)) { reported = 0; }
    ~BadWindowErrorsReported() { XSetErrorHandler (previous); }

    int get() const { return reported; }

private:
    static int count (Display*, XErrorEvent* event)
    {
        if (event->error_code == BadWindow)
            ++reported;

        return 0;
    }

    inline static std::atomic<int> reported { 0 };
    XErrorHandler previous;
};

/** Destroys a window from the host's connection right after the plug-in's connection asked the
    X server for the atQuery-th time about another window (the framework's calls go through its
    table of Xlib entry points, where this stands in for XQueryTree): the moment at which a window
    manager can destroy the frame of a window that a walk up the window tree has just reached. */
class GoesWhileTheTreeIsWalked
{
public:
    GoesWhileTheTreeIsWalked (Display* hostConnection, ::Window asked, ::Window goes, int atQuery)
    {
        host = hostConnection;
        watched = asked;
        doomed = goes;
        queriesLeft = atQuery;
        original = std::exchange (juce::X11Symbols::getInstance()->xQueryTree, queryTree);
    }

    ~GoesWhileTheTreeIsWalked() { juce::X11Symbols::getInstance()->xQueryTree = original; }

    bool hasGone() const { return queriesLeft == 0; }

private:
    static Status queryTree (Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                             unsigned int* count)
    {
        const auto status = original (display, window, root, parent, children, count);

        if (window == watched && queriesLeft > 0 && --queriesLeft == 0)
        {
            XDestroyWindow (host, doomed);
            XSync (host, False);
        }

        return status;
    }

    inline static juce::X11Symbols::XQueryTree original = nullptr;
    inline static Display* host = nullptr;
    inline static ::Window watched = 0, doomed = 0;
    inline static int queriesLeft = 0;
};

TEST_F (FocusRequests, aWindowThatGoesWhileThePlugInLooksUpFromTheFocusRaisesNoXError)
{
    // The focus goes to another client's window in a window manager's frame, while the editor
    // has asked for the keyboard: the framework looks up from the focus whether its window holds
    // it, and the keeper whether the host's window is in front. The frame goes right after one
    // of these walks asked about the window, the first time, the second, and so on, until no
    // walk asks about it any more.
    const BadWindowErrorsReported errors;
    int walks = 0; // the times a walk asked about the window

    for (int query = 1; query < 20; ++query)
    {
        SCOPED_TRACE (query);
        hostFocuses (pluginWindow());

        const auto frame = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 650, 0, 200, 200, 0, 0, 0);
        const auto client = XCreateSimpleWindow (hostDisplay, frame, 0, 0, 200, 200, 0, 0, 0);
        XMapWindow (hostDisplay, client);
        XMapWindow (hostDisplay, frame);
        XSync (hostDisplay, False);
        ASSERT_TRUE (pumpUntil ([&]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (hostDisplay, client, &attributes) != 0 && attributes.map_state == IsViewable;
        }));

        pointerOverTheEditor (true);
        kestra::FocusKeeper::giveKeyboardTo (other);
        ASSERT_TRUE (other.hasKeyboardFocus (false));

        const GoesWhileTheTreeIsWalked goes (hostDisplay, client, frame, query);
        hostFocuses (client);
        settle();

        EXPECT_NE (focusWindow(), pluginWindow());
        EXPECT_FALSE (peer->isFocused());

        if (! goes.hasGone())
        {
            XDestroyWindow (hostDisplay, frame);
            XSync (hostDisplay, False);
            break;
        }

        ++walks;
    }

    EXPECT_GE (walks, 2); // the framework's and the keeper's
    EXPECT_EQ (errors.get(), 0);
}

TEST_F (FocusRequests, anAlertHoldsTheKeyboardUntilItGoesAndThenReturnsIt)
{
    clicked.grabKeyboardFocus();

    juce::Component alert;
    alert.setWantsKeyboardFocus (true);
    window.addAndMakeVisible (alert);
    alert.setBounds (window.getLocalBounds());
    kestra::FocusKeeper::holdKeyboardIn (alert);
    ASSERT_TRUE (alert.hasKeyboardFocus (false));
    EXPECT_EQ (keeper->getHolder(), &alert);

    // The framework hands the keyboard back to what held it before the host's focus change,
    // or a component behind the alert asks for it: the alert keeps it.
    peer->handleFocusLoss();
    clickOn (button);
    first.grabKeyboardFocus();
    peer->handleFocusGain();
    pump();
    EXPECT_TRUE (alert.hasKeyboardFocus (false));

    window.removeChildComponent (&alert);
    pump();
    EXPECT_EQ (keeper->getHolder(), nullptr);
    EXPECT_TRUE (clicked.hasKeyboardFocus (false));
}
} // namespace
