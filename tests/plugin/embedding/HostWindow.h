#pragma once

#include <chrono>
#include <functional>
#include <string>

typedef struct _XDisplay Display;

namespace vesk::embedding
{
/** The host's side of an embedded editor, as hosts on Linux have it: a top-level window on the
    host's own X connection, into which the plug-in parents its window, and a person's mouse and
    keyboard, given through the XTest extension.

    Hosts take the X focus to their own window when a press lands in the plug-in's window and
    then hand it back to the plug-in's window; every press here does the same, in that order, so
    that the plug-in handles the press while its window does not hold the focus.

    The plug-in runs on the host's thread: pump lets it handle what the X server sent it and what
    its message loop has queued (the host's idle work). Between steps the window lets the
    plug-in settle: it runs the pump a few times with a round trip to the server before each.
    The window deliberately interns no atoms of window managers, so that a plug-in that relies on
    them existing shows its failures on a bare server. [main thread]
*/
class HostWindow
{
public:
    HostWindow (int width, int height, std::function<void()> pump);
    ~HostWindow();

    /** Whether the display and the XTest extension are there. */
    bool isOpen() const noexcept { return display != nullptr && window != 0; }

    /** The window to parent the plug-in's window in. */
    unsigned long getWindowId() const noexcept { return window; }

    /** Maps the window and waits until it is viewable (framed first by a window manager, when
        one runs); false when it never becomes so. */
    bool show();

    void resize (int width, int height);
    int getWidth() const;
    int getHeight() const;

    /** Runs the plug-in until the condition holds (checked after each round), or a generous
        bound passes; whether it holds. */
    bool settleUntil (const std::function<bool()>& condition);

    /** Runs the plug-in for a few rounds. */
    void settle();

    /** Runs the plug-in for a while, for what it does on timers of its own (a person's pause). */
    void settleFor (std::chrono::milliseconds);

    /** The deepest window under a point of this window (the plug-in's, over its area), or 0. */
    unsigned long windowAt (int x, int y) const;

    /** The colour shown at a point of this window, as 0xRRGGBB (what a person sees there). */
    unsigned long colourAt (int x, int y) const;

    /** The window that holds the X focus. */
    unsigned long getFocusWindow() const;

    /** Gives the X focus to the plug-in's window under the point, as hosts do once they show a
        plug-in's editor. */
    void focusPluginAt (int x, int y);

    /** Takes the X focus to this window, as a host does when a person turns to it. */
    void takeFocus();

    enum class Modifier { none, shift, control };

    /** A press and release of the left button at a point of this window, with the host's focus
        change around it. Like a person's separate clicks, it never lands on the spot of the
        previous one within a double-click time: it lets the plug-in run until that passed. */
    void click (int x, int y, Modifier modifier = Modifier::none);

    /** A press at one point, moves in steps to another, and the release there. */
    void drag (int fromX, int fromY, int toX, int toY);

    /** Types the text key by key (letters, digits, blanks and the printable ASCII marks of a US
        keyboard), into whatever holds the X focus. */
    void typeText (const std::string& text);

    /** Presses and releases one key given as a keysym (XK_Return, XK_a ...), with a modifier. */
    void pressKey (unsigned long keysym, Modifier modifier = Modifier::none);

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

private:
    void pressButton (int x, int y, bool press);
    void waitOutDoubleClickAt (int x, int y);
    void holdModifier (Modifier, bool down);
    void moveTo (int x, int y);
    void flush();

    Display* display = nullptr;
    unsigned long window = 0;
    std::function<void()> pump;
    int lastPressX = -1000, lastPressY = -1000;
    std::chrono::steady_clock::time_point lastPressTime;
};
} // namespace vesk::embedding
