#pragma once

#include <chrono>
#include <functional>
#include <string>

typedef struct _XDisplay Display;

namespace vesk::embedding
{
/** The host's side of an embedded editor, as hosts on Linux have it: a top-level window on the
    host's own X connection with an area (a child window, as a tab's page) into which the plug-in
    parents its window, and a person's mouse and keyboard, given through the XTest extension.

    A press in the plug-in's window goes as it goes under a window manager with click-to-focus:
    the host's grab of presses in its area takes the press first, the X focus moves to the host's
    top-level window (or, in hosts whose toolkit keeps it on a small focus window of its own
    inside the top-level, to that one), stamped with the press's time, and then the press goes on
    to the plug-in's window. The focus stays with the host unless the plug-in takes it back, as
    the framework does when it handles a press. Once the plug-in has handled the press, the
    host's toolkit answers the click-to-focus late, as GTK hosts do: it gives the focus to its
    side again, stamped with the press's time, which counts only when the plug-in's own request
    carries no later time (it was made within the press's millisecond). So the plug-in handles
    every press while its window does not hold the focus, and whatever its code asks the
    keyboard for without a press finds the focus with the host.

    The plug-in runs on the host's thread: pump lets it handle what the X server sent it and what
    its message loop has queued (the host's idle work). Between steps the window lets the
    plug-in settle: it runs the pump a few times with a round trip to the server before each.
    The window deliberately interns no atoms of window managers, so that a plug-in that relies on
    them existing shows its failures on a bare server. [main thread]
*/
class HostWindow
{
public:
    /** Where the host keeps the X focus it takes: on its top-level window, or on a focus window
        of its own, a small child of the top-level beside the plug-in's. */
    enum class FocusHolder { topLevel, focusWindow };

    HostWindow (int width, int height, std::function<void()> pump, FocusHolder = FocusHolder::topLevel);
    ~HostWindow();

    /** Whether the display and the XTest extension are there. */
    bool isOpen() const noexcept { return display != nullptr && window != 0; }

    /** The window to parent the plug-in's window in: the host's area for it. */
    unsigned long getWindowId() const noexcept { return area; }

    /** Maps the window and waits until it is viewable (framed first by a window manager, when
        one runs); false when it never becomes so. */
    bool show();

    /** The host unmaps its area that holds the plug-in's window (a tab closed), or maps it
        again; the plug-in's window stays mapped, but is not viewable while the area is hidden. */
    void hideArea();
    void showArea();

    /** The host unmaps its top-level window, as hosts hide a plug-in's window; show() maps it
        again. */
    void hide();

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

    /** The colour of this window's background and of the screen's behind it, which the editor
        never shows: where the screen shows it inside the window, the plug-in has not drawn. */
    static constexpr unsigned long unpaintedColour = 0x00ff00;

    /** The points of a grid over the window's part on the screen (one every step pixels, both
        ways) that show unpaintedColour; -1 when the window is not on the screen. */
    int countUnpaintedPoints (int step) const;

    /** The window that holds the X focus. */
    unsigned long getFocusWindow() const;

    /** Gives the X focus to the plug-in's window under the point, as hosts do once they show a
        plug-in's editor. */
    void focusPluginAt (int x, int y);

    /** Takes the X focus to the host's side (the window that holds it), as a host does when a
        person turns to it. */
    void takeFocus();

    /** Whether the host's side holds the X focus. */
    bool holdsTheFocus() const { return getFocusWindow() == focusWindow; }

    enum class Modifier { none, shift, control };

    /** A press and release of the left button at a point of this window, with the host's focus
        change around it. Like a person's separate clicks, it never lands on the spot of the
        previous one within a double-click time: it lets the plug-in run until that passed. */
    void click (int x, int y, Modifier modifier = Modifier::none);

    /** The same with the right button (a context menu). */
    void rightClick (int x, int y);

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
    void pressButton (int x, int y, bool press, unsigned int button = 1);
    unsigned long takeGrabbedPress();
    void waitOutDoubleClickAt (int x, int y);
    void holdModifier (Modifier, bool down);
    void moveTo (int x, int y);
    void flush();

    Display* display = nullptr;
    unsigned long window = 0;
    unsigned long area = 0;        // the child of window that holds the plug-in's
    unsigned long focusWindow = 0; // the window that takes the X focus on a press
    std::function<void()> pump;
    int lastPressX = -1000, lastPressY = -1000;
    std::chrono::steady_clock::time_point lastPressTime;
};
} // namespace vesk::embedding
