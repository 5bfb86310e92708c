// The X focus is moved here the way hosts move it, so Xlib comes in; its macros break the test
// framework's headers, which therefore come first.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/ClickFocusKeeper.h"
#include "support/TestHelpers.h"

#include <functional>
#include <memory>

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
        keeper = std::make_unique<ClickFocusKeeper> (window);

        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return isViewable(); }));

        giveXFocusTo ((::Window) peer->getNativeHandle());
        ASSERT_TRUE (pumpUntil ([this] { return peer->isFocused(); }));
    }

    void TearDown() override
    {
        keeper.reset();
        window.removeFromDesktop();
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
    std::unique_ptr<ClickFocusKeeper> keeper;
    juce::ComponentPeer* peer = nullptr;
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
    const auto hostWindow = DefaultRootWindow (display());
    giveXFocusTo (hostWindow);
    peer->handleFocusGain();
    pump();

    EXPECT_EQ (xFocus(), hostWindow);
    EXPECT_FALSE (clicked.hasKeyboardFocus (false));
}
} // namespace
