#pragma once

/** Makes sure that every window-manager atom the framework's X11 windows name is a real atom.

    The framework looks these atoms up once, when it opens its X connection, without creating
    them (WM_PROTOCOLS, WM_STATE, _NET_WM_STATE and the like). On an X server where no window
    manager (nor any other client) made them yet they come back as None, and every window the
    framework opens then sends requests naming atom None: BadAtom errors, which end a host that
    keeps Xlib's default error handler. The atoms still missing are created here, on the
    framework's own connection, so that those requests name real atoms; a server with a window
    manager has them all and costs no request.

    Call before the editor's window goes on the desktop; later calls cost nothing.
    [message thread]
*/
void ensureWindowManagerAtoms();
