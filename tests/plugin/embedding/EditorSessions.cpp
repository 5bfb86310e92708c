#include "EditorSessions.h"

#include "HostWindow.h"
#include "XErrorLog.h"

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vesk::embedding
{
namespace
{
    struct Point
    {
        int x, y;
    };

    constexpr int designWidth = 1100, designHeight = 700;

    // Where a person finds things in the editor at its design size of 1100 x 700 (the host's
    // scale 1), on the BROWSER page it opens with.
    constexpr Point savePresetButton { 651, 23 };
    constexpr Point saveNameField { 498, 490 }, saveButton { 1010, 598 };
    constexpr Point searchField { 977, 682 }, firstPresetRow { 500, 478 }, firstBankRow { 80, 478 };
    constexpr Point dryKnob { 930, 238 };
    constexpr Point emptyBackground { 860, 120 };

    constexpr auto listRefreshTime = std::chrono::seconds (1);

    constexpr const char* bankName = "Probe Bank";
    constexpr const char* dryParameter = "Dry";
    constexpr double valueTolerance = 1.0e-4;

    std::filesystem::path bankFolder()
    {
        const auto* data = std::getenv ("XDG_DATA_HOME");
        return std::filesystem::path (data != nullptr ? data : "") / "Merrowvale" / "Samples" / "VeskConvolver2" / bankName;
    }

    /** A session of one open editor in a host window; the editor closes with it. */
    class Session
    {
    public:
        explicit Session (EditorHost& h) : host (h), window (designWidth, designHeight, [&h] { h.idle(); })
        {
            if (! window.isOpen())
                problem ("no X display with the XTest extension");
            else if (! window.show())
                problem ("the host's window was never shown");
            else if (! (open = host.openEditor (window)))
                problem ("the editor did not open in the host's window");
            else if (! window.settleUntil ([this] { return window.windowAt (550, 350) != 0; }))
                problem ("the plug-in's window never showed inside the host's");
            else
                window.focusPluginAt (550, 350);
        }

        ~Session()
        {
            if (open)
                host.closeEditor();

            window.settle();
        }

        bool isOpen() const { return open; }

        /** A point of the design grid in the host window, at the editor's size now. */
        Point at (Point design)
        {
            int width = 0, height = 0;

            if (! host.getEditorSize (width, height))
                width = designWidth;

            const auto scale = width / (double) designWidth;
            return { (int) std::lround (design.x * scale), (int) std::lround (design.y * scale) };
        }

        /** A person's click on what lies at a point of the design grid. */
        void click (Point design, HostWindow::Modifier modifier = HostWindow::Modifier::none)
        {
            const auto point = at (design);
            window.click (point.x, point.y, modifier);
        }

        void problem (const std::string& text) { problems.push_back (text); }

        /** Waits until the host sees the parameter at the value its text gives. */
        bool valueBecomes (const std::string& parameter, const std::string& text)
        {
            const auto expected = host.valueForText (parameter, text);
            return window.settleUntil ([&] { return std::abs (host.getValue (parameter) - expected) < valueTolerance; });
        }

        /** Shift and a click on a knob open its edit bubble with its value selected. */
        void typeIntoKnobBubble (Point knob, const std::string& text, unsigned long endingKey)
        {
            click (knob, HostWindow::Modifier::shift);
            window.typeText (text);
            window.pressKey (endingKey);
        }

        void saveAs (const std::string& name)
        {
            click (savePresetButton);
            click (saveNameField);
            window.pressKey (XK_a, HostWindow::Modifier::control);
            window.typeText (name);
            click (saveButton);

            const auto file = bankFolder() / (name + ".mvp");

            if (! window.settleUntil ([&] { return std::filesystem::exists (file); }))
                problem ("no preset file " + file.string() + " after typing its name into the save panel");

            // The browser lists the new preset and selects it half a second after a save; a
            // person looks at the list before going on.
            window.settleFor (listRefreshTime);
        }

        EditorHost& host;
        HostWindow window;
        Problems problems;
        bool open = false;
    };
} // namespace

Problems openAndCloseWithoutXErrors (EditorHost& host)
{
    const XErrorLog errors;
    Problems problems;

    for (int round = 0; round < 2; ++round)
    {
        Session session (host);
        problems.insert (problems.end(), session.problems.begin(), session.problems.end());
    }

    for (const auto& error : errors.describe (host.getOwnXConnection()))
        problems.push_back ("an X request failed while the editor opened or closed: " + error);

    return problems;
}

Problems typedTextReachesTheFields (EditorHost& host)
{
    std::error_code error;
    std::filesystem::create_directories (bankFolder(), error);

    Session session (host);

    if (! session.isOpen())
        return session.problems;

    // The save panel saves into the bank picked in the browser: the only one there.
    auto& window = session.window;
    session.click (firstBankRow);

    session.typeIntoKnobBubble (dryKnob, "-6", XK_Return);

    if (! session.valueBecomes (dryParameter, "-6"))
        session.problem ("the value typed into a knob's edit bubble did not reach the parameter with Return");

    const auto beforeEscape = host.getValue (dryParameter);
    session.typeIntoKnobBubble (dryKnob, "-20", XK_Escape);

    if (std::abs (host.getValue (dryParameter) - beforeEscape) > valueTolerance)
        session.problem ("Escape in a knob's edit bubble changed the parameter");

    session.saveAs ("Probe Alpha");
    session.typeIntoKnobBubble (dryKnob, "-12", XK_Return);

    if (! session.valueBecomes (dryParameter, "-12"))
        session.problem ("the second value typed into a knob's edit bubble did not reach the parameter");

    session.saveAs ("Probe Beta");

    // The list holds Alpha and Beta, the sound's preset, selected. Filtered down to Beta, it
    // has Beta in its first row, where a click loads it; unfiltered, that click loads Alpha.
    host.setValue (dryParameter, host.valueForText (dryParameter, "-3"));
    session.click (searchField);
    window.typeText ("Beta");
    session.click (firstPresetRow);

    if (! session.valueBecomes (dryParameter, "-12"))
        session.problem ("typing into the browser's search field did not filter the list to the preset typed");

    // Once the host takes the focus back to its own window, the plug-in leaves it there.
    session.click (emptyBackground);
    window.takeFocus();

    if (window.getFocusWindow() != window.getWindowId())
        session.problem ("the plug-in took the X focus back from the host's window");

    return session.problems;
}
} // namespace vesk::embedding
