#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::embedding
{
class HostWindow;

/** One plug-in instance in a test host, as the editor sessions drive it: the calls a host makes
    around an embedded editor, in that host's own plug-in format. [main thread]
*/
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    /** The host's idle work between events: the plug-in's timers and message loop, for a few
        milliseconds at most. */
    virtual void idle() = 0;

    /** Creates the editor at the host's scale 1, parents it in the window and shows it; the
        host sizes the window to the editor, now and whenever the editor asks to be resized.
        False when a step fails. */
    virtual bool openEditor (HostWindow&) = 0;

    /** Hides and destroys the editor. */
    virtual void closeEditor() = 0;

    /** The editor's size as the plug-in reports it to the host. */
    virtual bool getEditorSize (int& width, int& height) = 0;

    /** Resizes the editor from the host's side, as a person dragging the host window's border;
        the plug-in may adjust the size. */
    virtual bool setEditorSize (int width, int height) = 0;

    /** A parameter, by name: its value as the host sees it (normalised), the host's change of
        it, and the plug-in's value for a text typed for it. */
    virtual double getValue (const std::string& parameterName) = 0;
    virtual void setValue (const std::string& parameterName, double normalisedValue) = 0;
    virtual double valueForText (const std::string& parameterName, const std::string& text) = 0;

    /** The host's own X connection whose errors are the host framework's, not the plug-in's;
        null when the host has none. */
    virtual const void* getOwnXConnection() const { return nullptr; }

    /** Whether the host's toolkit keeps the X focus it takes on a focus window of its own
        (a small child of its top-level window) rather than on the top-level window itself. */
    virtual bool keepsTheFocusOnAFocusWindow() const { return false; }
};

/** What a session found wrong, one line each; empty when all went as it should. */
using Problems = std::vector<std::string>;

/** The editor opens and closes a few times in a host window; no X request of it fails. */
Problems openAndCloseWithoutXErrors (EditorHost&);

/** A person clicks into the editor's text fields and types, while the host moves the X focus
    to its own window and back on every press: a knob's value typed into its edit bubble (Return
    applies, Escape discards), two presets named in the save panel and saved, and the browser's
    search field filtering the list down to the one that a click then loads. The presets go
    into a bank that the session makes in the plug-in's user folders (under XDG_DATA_HOME) and
    picks in the browser. Afterwards the host takes the focus to its own window again and keeps
    it. */
Problems typedTextReachesTheFields (EditorHost&);

/** What the editor's own code gives the keyboard to reaches it, while the host takes the X
    focus on every press and gives it back to nobody: a knob's edit bubble opened from the knob's
    menu ("Edit Value") stays and takes the value typed and Return; an alert (SAVE with an empty
    name) holds the keyboard, Return closes it without pressing SAVE again, and the next single
    click works; the new-bank field takes a name typed at once. */
Problems editorRequestsGetTheKeyboard (EditorHost&);

/** The options menu's window sizes and the corner grip give the sizes they name, the host's
    window follows, the whole window shows the editor after each change (the part it grew by
    too), and a reopened editor comes back at the size it had; so does a size the host gave. */
Problems windowSizesApply (EditorHost&);

/** A person changes the size through the options menu again and again (Large and Normal in
    turn, now and then Small), and right after each change clicks "..." once: every size is
    taken at the first click on its entry, and every first click on "..." opens the menu, which
    stays open. */
Problems optionsMenuOpensAtTheFirstClickAfterASizeChange (EditorHost&);

/** The editor asks for the keyboard (the new-bank field, which keeps asking until a key
    reaches it), and the host hides it: it closes the tab that holds the editor, or hides its
    window, and shows it again. No X request of the plug-in fails (the X server refuses to focus
    a window that is not viewable). */
Problems hidingTheEditorEndsItsKeyboardRequest (EditorHost&);

/** Two instances of the plug-in in one host, each with its editor open in a window of its own;
    then one of them goes, its editor closed and the instance destroyed (the second, then, with
    two new ones, the first). The other's editor still answers: "..." opens its menu, and a
    click on GENERATOR shows that page. makeInstance makes a new instance in the host. */
Problems anEditorKeepsWorkingWhenAnotherInstanceGoes (const std::function<std::unique_ptr<EditorHost>()>& makeInstance);
} // namespace vesk::embedding
