#include "HostWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vesk::embedding
{
namespace
{
    constexpr int settleRounds = 10;
    constexpr int quickLooks = 200; // round trips, a few milliseconds
    constexpr int dragSteps = 8;
    constexpr auto settleBound = std::chrono::seconds (5);

    // The longest time between the clicks of a double click that plug-ins use, with room.
    constexpr auto doubleClickTime = std::chrono::milliseconds (600);

    /** The screen's pixel value for a colour given as 0xRRGGBB. */
    unsigned long pixelOf (Display* display, unsigned long rgb)
    {
        XColor colour {};
        colour.red = (unsigned short) (((rgb >> 16) & 0xff) * 0x101);
        colour.green = (unsigned short) (((rgb >> 8) & 0xff) * 0x101);
        colour.blue = (unsigned short) ((rgb & 0xff) * 0x101);
        XAllocColor (display, DefaultColormap (display, DefaultScreen (display)), &colour);
        return colour.pixel;
    }
} // namespace

HostWindow::HostWindow (int width, int height, std::function<void()> pumpToUse, FocusHolder focusHolder)
    : pump (std::move (pumpToUse))
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
        return;
    }

    const auto screen = DefaultScreen (display);
    const auto unpainted = pixelOf (display, unpaintedColour);

    // Behind the window too: a region the plug-in's window uncovers shows the screen behind it
    // until the plug-in draws there.
    XSetWindowBackground (display, RootWindow (display, screen), unpainted);
    XClearWindow (display, RootWindow (display, screen));

    XSetWindowAttributes attributes {};
    attributes.background_pixel = unpainted;
    window = XCreateWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);

    XStoreName (display, window, "Vesk test host");
    focusWindow = window;

    // The area that holds the plug-in's window, filling the host's; presses in it are the host's
    // first (a sync grab), as a window manager's click-to-focus takes them.
    area = XCreateWindow (display, window, 0, 0, (unsigned) width, (unsigned) height, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XGrabButton (display, AnyButton, AnyModifier, area, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None, None);
    XMapWindow (display, area);

    if (focusHolder == FocusHolder::focusWindow)
    {
        // An input-only window of one pixel just outside the top-level's area, as toolkits keep.
        focusWindow = XCreateWindow (display, window, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
        XMapWindow (display, focusWindow);
    }

    // At the display's top left, where the largest editor fits on the displays the tests use:
    // a window manager honours a position the user asked for.
    if (auto* sizeHints = XAllocSizeHints())
    {
        sizeHints->flags = USPosition | PPosition;
        sizeHints->x = sizeHints->y = 0;
        XSetWMNormalHints (display, window, sizeHints);
        XFree (sizeHints);
    }

    if (auto* hints = XAllocWMHints())
    {
        hints->flags = InputHint;
        hints->input = True;
        XSetWMHints (display, window, hints);
        XFree (hints);
    }

    XSync (display, False);
}

HostWindow::~HostWindow()
{
    if (display == nullptr)
        return;

    if (window != 0)
        XDestroyWindow (display, window);

    XCloseDisplay (display);
}

bool HostWindow::show()
{
    XMapWindow (display, window);
    flush();

    return settleUntil ([this]
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    });
}

void HostWindow::hideArea()
{
    XUnmapWindow (display, area);
    flush();
}

void HostWindow::showArea()
{
    XMapWindow (display, area);
    flush();
}

void HostWindow::hide()
{
    XUnmapWindow (display, window);
    flush();
}

void HostWindow::resize (int width, int height)
{
    XResizeWindow (display, window, (unsigned) width, (unsigned) height);
    XResizeWindow (display, area, (unsigned) width, (unsigned) height);
    flush();
}

int HostWindow::getWidth() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    return attributes.width;
}

int HostWindow::getHeight() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    return attributes.height;
}

bool HostWindow::settleUntil (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + settleBound;

    do
    {
        XSync (display, False);
        pump();

        if (condition())
            return true;
    }
    while (std::chrono::steady_clock::now() < deadline);

    return false;
}

void HostWindow::settle()
{
    for (int round = 0; round < settleRounds; ++round)
    {
        XSync (display, False);
        pump();
    }
}

void HostWindow::settleFor (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    settleUntil ([end] { return std::chrono::steady_clock::now() >= end; });
}

unsigned long HostWindow::windowAt (int x, int y) const
{
    Window current = window;
    int localX = x, localY = y;

    for (;;)
    {
        // The child of the current window that holds the point, and the point in its terms.
        Window child = 0;
        int unused = 0;

        if (! XTranslateCoordinates (display, current, current, localX, localY, &unused, &unused, &child) || child == 0)
            return current == window || current == area ? 0 : current;

        Window grandChild = 0;
        XTranslateCoordinates (display, current, child, localX, localY, &localX, &localY, &grandChild);
        current = child;
    }
}

unsigned long HostWindow::colourAt (int x, int y) const
{
    // Read from the screen, where the plug-in's window is drawn over this one.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

    auto* image = XGetImage (display, DefaultRootWindow (display), rootX, rootY, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0;

    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);

    XColor colour {};
    colour.pixel = pixel;
    XQueryColor (display, DefaultColormap (display, DefaultScreen (display)), &colour);
    return ((unsigned long) (colour.red >> 8) << 16) | ((unsigned long) (colour.green >> 8) << 8) | (unsigned long) (colour.blue >> 8);
}

int HostWindow::countUnpaintedPoints (int step) const
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &rootX, &rootY, &child);

    // What lies on the screen: a large window may reach beyond its edges.
    const auto screen = DefaultScreen (display);
    const auto width = std::min (getWidth(), DisplayWidth (display, screen) - rootX);
    const auto height = std::min (getHeight(), DisplayHeight (display, screen) - rootY);

    if (rootX < 0 || rootY < 0 || width <= 0 || height <= 0)
        return -1;

    auto* image = XGetImage (display, DefaultRootWindow (display), rootX, rootY, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return -1;

    const auto unpainted = pixelOf (display, unpaintedColour);
    int count = 0;

    for (int y = step / 2; y < height; y += step)
        for (int x = step / 2; x < width; x += step)
            if (XGetPixel (image, x, y) == unpainted)
                ++count;

    XDestroyImage (image);
    return count;
}

unsigned long HostWindow::getFocusWindow() const
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}

void HostWindow::focusPluginAt (int x, int y)
{
    if (const auto target = windowAt (x, y))
    {
        XSetInputFocus (display, target, RevertToParent, CurrentTime);
        flush();
        settle();
    }
}

void HostWindow::takeFocus()
{
    XSetInputFocus (display, focusWindow, RevertToParent, CurrentTime);
    flush();
    settle();
}

void HostWindow::click (int x, int y, Modifier modifier)
{
    waitOutDoubleClickAt (x, y);
    holdModifier (modifier, true);
    pressButton (x, y, true);
    pressButton (x, y, false);
    holdModifier (modifier, false);
}

void HostWindow::rightClick (int x, int y)
{
    waitOutDoubleClickAt (x, y);
    pressButton (x, y, true, Button3);
    pressButton (x, y, false, Button3);
}

void HostWindow::waitOutDoubleClickAt (int x, int y)
{
    // A plug-in counts presses within a few pixels of each other as one double click.
    constexpr int nearby = 10;

    if (std::abs (x - lastPressX) < nearby && std::abs (y - lastPressY) < nearby)
        settleFor (std::chrono::duration_cast<std::chrono::milliseconds> (lastPressTime + doubleClickTime - std::chrono::steady_clock::now()));
}

void HostWindow::drag (int fromX, int fromY, int toX, int toY)
{
    pressButton (fromX, fromY, true);

    for (int step = 1; step <= dragSteps; ++step)
    {
        moveTo (fromX + (toX - fromX) * step / dragSteps, fromY + (toY - fromY) * step / dragSteps);
        flush();
        settle();
    }

    pressButton (toX, toY, false);
}

void HostWindow::typeText (const std::string& text)
{
    for (const auto character : text)
    {
        const auto keysym = character == ' ' ? (KeySym) XK_space : (KeySym) (unsigned char) character;
        const auto keycode = XKeysymToKeycode (display, keysym);

        if (keycode == 0)
            continue;

        const auto shifted = XkbKeycodeToKeysym (display, keycode, 0, 0) != keysym;
        holdModifier (shifted ? Modifier::shift : Modifier::none, true);
        XTestFakeKeyEvent (display, keycode, True, CurrentTime);
        XTestFakeKeyEvent (display, keycode, False, CurrentTime);
        holdModifier (shifted ? Modifier::shift : Modifier::none, false);
    }

    flush();
    settle();
}

void HostWindow::pressKey (unsigned long keysym, Modifier modifier)
{
    holdModifier (modifier, true);
    const auto keycode = XKeysymToKeycode (display, keysym);
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    holdModifier (modifier, false);
    flush();
    settle();
}

void HostWindow::pressButton (int x, int y, bool press, unsigned int button)
{
    moveTo (x, y);

    if (! press)
    {
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        flush();
        settle();
        return;
    }

    lastPressX = x;
    lastPressY = y;
    lastPressTime = std::chrono::steady_clock::now();

    // Click-to-focus: the focus goes to the host's side first, stamped with the press's time,
    // then the press goes on to the window under the pointer.
    XTestFakeButtonEvent (display, button, True, CurrentTime);
    flush();
    const auto pressTime = takeGrabbedPress();
    XSetInputFocus (display, focusWindow, RevertToPointerRoot, pressTime);
    XAllowEvents (display, ReplayPointer, CurrentTime);
    flush();
    settle();

    // The host's toolkit answers the click-to-focus once the plug-in has handled the press.
    XSetInputFocus (display, focusWindow, RevertToParent, pressTime);
    flush();
    settle();
}

unsigned long HostWindow::takeGrabbedPress()
{
    // A window manager's grab of the same press (under one) lets it go on to the area's first.
    // Looked for at once, as a host's toolkit reads it, so that the press goes on to the plug-in
    // within its millisecond where the machine allows, as in real hosts.
    XEvent event {};
    const auto isTaken = [&] { XSync (display, False); return XCheckTypedWindowEvent (display, area, ButtonPress, &event) != False; };
    auto taken = false;

    for (int round = 0; round < quickLooks && ! taken; ++round)
        taken = isTaken();

    taken = taken || settleUntil (isTaken);
    return taken ? event.xbutton.time : CurrentTime;
}

void HostWindow::holdModifier (Modifier modifier, bool down)
{
    if (modifier == Modifier::none)
        return;

    const auto keysym = modifier == Modifier::shift ? XK_Shift_L : XK_Control_L;
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, keysym), down ? True : False, CurrentTime);
    flush();
}

void HostWindow::moveTo (int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
}

void HostWindow::flush()
{
    XSync (display, False);
}
} // namespace vesk::embedding
