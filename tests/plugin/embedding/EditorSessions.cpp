#include "EditorSessions.h"

#include "HostWindow.h"
#include "XErrorLog.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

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
    constexpr Point saveNameField { 498, 490 }, saveButton { 1010, 598 }, cancelSaveButton { 1010, 638 };
    constexpr Point searchField { 977, 682 }, firstPresetRow { 500, 478 }, firstBankRow { 80, 478 };
    constexpr Point dryKnob { 930, 238 };
    constexpr Point newBankButton { 36, 683 }, alertOkButton { 549, 399 };
    constexpr Point gainKnobFace { 157, 363 }; // light: the alerts' dimmed layer shows there
    constexpr Point emptyBackground { 860, 120 };
    constexpr Point optionsButton { 1027, 24 }, windowSizeItem { 984, 170 };
    constexpr Point generatorTab { 442, 69 };
    constexpr Point pageProbes[] { { 300, 520 }, { 560, 600 }, { 800, 480 }, { 1000, 650 } }; // on the page below the tabs

    // The options menu's window sizes, in the sub-menu that opens to the left of the menu: the
    // item, the spot of its tick, and the size it names.
    struct MenuWindowSize
    {
        const char* label;
        Point item, tick;
        int width, height;
    };

    constexpr MenuWindowSize small { "Small", { 870, 170 }, { 847, 170 }, 825, 525 };
    constexpr MenuWindowSize normal { "Normal", { 870, 191 }, { 847, 191 }, 1100, 700 };
    constexpr MenuWindowSize large { "Large", { 870, 212 }, { 847, 212 }, 1375, 875 };
    constexpr MenuWindowSize menuWindowSizes[] { small, normal, large };

    // Right of the items' texts, inside the sub-menu: its background, which is the menu's (left
    // of the menu's texts). A tick stands out from it.
    constexpr int subMenuBackgroundX = 915, tickContrast = 64;
    constexpr Point menuBackground { 930, 150 };

    /** The size a menu ticks for an editor width: the scale's range of each entry. */
    std::string sizeTickedFor (int editorWidth)
    {
        const auto scale = editorWidth / (double) designWidth;
        return scale < 0.99 ? small.label : scale <= 1.01 ? normal.label : large.label;
    }

    constexpr int unpaintedGridStep = 16;

    constexpr auto listRefreshTime = std::chrono::seconds (1);
    constexpr auto menuReadingTime = std::chrono::milliseconds (400);

    constexpr const char* bankName = "Probe Bank";
    constexpr const char* dryParameter = "Dry";
    constexpr double valueTolerance = 1.0e-4;

    std::filesystem::path bankFolder()
    {
        const auto* data = std::getenv ("XDG_DATA_HOME");
        return std::filesystem::path (data != nullptr ? data : "") / "Merrowvale" / "Samples" / "VeskConvolver2" / bankName;
    }

    /** Makes the session's bank (and the banks' folder) in the plug-in's user folders. */
    void makeProbeBank()
    {
        std::error_code error;
        std::filesystem::create_directories (bankFolder(), error);
    }

    /** A session of one open editor in a host window; the editor closes with it. */
    class Session
    {
    public:
        explicit Session (EditorHost& h)
            : host (h),
              window (designWidth, designHeight, [&h] { h.idle(); },
                      h.keepsTheFocusOnAFocusWindow() ? HostWindow::FocusHolder::focusWindow : HostWindow::FocusHolder::topLevel)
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

        /** How far apart in brightness two points of the window look (0 to 255). */
        int contrast (Point a, Point b) const
        {
            const auto brightness = [this] (Point p)
            {
                const auto colour = window.colourAt (p.x, p.y);
                return (int) (((colour >> 16) & 0xff) + ((colour >> 8) & 0xff) + (colour & 0xff)) / 3;
            };

            return std::abs (brightness (a) - brightness (b));
        }

        void problem (const std::string& text) { problems.push_back (text); }

        /** How bright a point of the window looks (0 to 255). */
        int brightnessAt (Point design)
        {
            const auto colour = colourAt (design);
            return (int) (((colour >> 16) & 0xff) + ((colour >> 8) & 0xff) + (colour & 0xff)) / 3;
        }

        /** How bright the area around a point of the design grid looks on average (0 to 255),
            from points up to 8 pixels away: a light panel shows, text drawn over it or not. */
        int brightnessAround (Point design)
        {
            auto sum = 0, count = 0;

            for (int dy = -8; dy <= 8; dy += 4)
                for (int dx = -8; dx <= 8; dx += 4, ++count)
                    sum += brightnessAt ({ design.x + dx, design.y + dy });

            return sum / count;
        }

        /** The middle of the first row of a pop-up menu opened by a right click at a point of
            the design grid. The menu opens with a corner at the point, on whichever side it
            fits: it covers one of the columns beside the point, next to it above or below. */
        std::optional<Point> openContextMenuAt (Point design)
        {
            const auto click = at (design);
            const auto reach = at ({ 120, 0 }).x;
            const auto top = std::max (0, click.y - reach), bottom = std::min (window.getHeight(), click.y + reach);
            const auto offset = at ({ 30, 0 }).x;
            const int columns[] { click.x - offset, click.x + offset };
            std::vector<unsigned long> before[2];

            for (int side = 0; side < 2; ++side)
                for (int y = top; y < bottom; ++y)
                    before[side].push_back (window.colourAt (columns[side], y));

            window.rightClick (click.x, click.y);
            std::optional<Point> firstRow;

            window.settleUntil ([&]
            {
                for (int side = 0; side < 2; ++side)
                {
                    // The menu is the run of changed pixels in the column that reaches the
                    // click's row: its top is where that run starts (above the click, or at it
                    // for a menu below), or just below the click.
                    const auto changed = [&] (int y) { return window.colourAt (columns[side], y) != before[side][(size_t) (y - top)]; };
                    auto first = -1;

                    if (changed (click.y))
                        for (first = click.y; first - 1 >= top && changed (first - 1);)
                            --first;
                    else if (click.y + 2 < bottom && changed (click.y + 2))
                        first = click.y + 2;

                    if (first >= 0)
                    {
                        firstRow = Point { columns[side], first + at ({ 14, 0 }).x };
                        return true;
                    }
                }

                return false;
            });

            // Menus ignore a release that comes within a quarter second of their opening.
            window.settleFor (menuReadingTime);
            return firstRow;
        }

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

        /** Options, then "Window Size", then the item; the size that was ticked, or an empty
            text when not exactly one was. */
        std::string chooseWindowSize (const MenuWindowSize& choice)
        {
            // The framework closes an open menu of an embedded editor when one of its checks (20
            // a second) finds the X focus away from the plug-in, and every press takes the focus
            // away for a moment: now and then a menu closes under a click. A person opens it
            // again (a click beside a menu left open closes it first).
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                if (openWindowSizeMenu())
                {
                    const auto ticked = readTick();
                    window.settleFor (menuReadingTime);
                    click (choice.item);
                    return ticked;
                }
            }

            problem ("the window-size sub-menu did not open");
            return {};
        }

        /** Options, clicked as a person does: again when the menu closed under the click, up to
            three clicks. The menu's colour where it covers menuBackground once it has stayed open
            for a person to read it, or nothing when it never did. */
        std::optional<unsigned long> openOptionsMenu()
        {
            const auto behindTheMenu = colourAt (menuBackground);

            for (int attempt = 0; attempt < 3; ++attempt)
            {
                click (optionsButton);

                if (window.settleUntil ([&] { return colourAt (menuBackground) != behindTheMenu; }))
                {
                    window.settleFor (menuReadingTime);

                    if (const auto shown = colourAt (menuBackground); shown != behindTheMenu)
                        return shown;
                }
            }

            return std::nullopt;
        }

        /** Options, then "Window Size"; whether its sub-menu opened. */
        bool openWindowSizeMenu()
        {
            const auto behindTheMenu = colourAt (menuBackground);
            click (optionsButton);

            if (! window.settleUntil ([&] { return colourAt (menuBackground) != behindTheMenu; }))
                return false;

            // Menus ignore a release that comes within a quarter second of their opening; a
            // person reads the menu first.
            window.settleFor (menuReadingTime);
            return openSizeSubMenu();
        }

        /** "Window Size" in the open options menu; whether its sub-menu opened. */
        bool openSizeSubMenu()
        {
            click (windowSizeItem);

            // The sub-menu opens once the pointer rested on its item for a moment; its
            // background is the menu's.
            return window.settleUntil ([&]
            {
                for (const auto& size : menuWindowSizes)
                    if (colourAt ({ subMenuBackgroundX, size.tick.y }) != colourAt (menuBackground))
                        return false;

                return true;
            });
        }

        /** Whether the editor has the size and the host's window follows it. */
        bool hasSize (int width, int height)
        {
            int editorWidth = 0, editorHeight = 0;
            return host.getEditorSize (editorWidth, editorHeight) && editorWidth == width && editorHeight == height
                   && window.getWidth() == width && window.getHeight() == height;
        }

        /** The size the open sub-menu ticks, or an empty text when not exactly one. */
        std::string readTick()
        {
            std::string ticked;
            auto numTicked = 0;

            for (const auto& size : menuWindowSizes)
            {
                if (contrast (at (size.tick), at ({ subMenuBackgroundX, size.tick.y })) > tickContrast)
                {
                    ticked = size.label;
                    ++numTicked;
                }
            }

            return numTicked == 1 ? ticked : std::string();
        }

        unsigned long colourAt (Point design)
        {
            const auto point = at (design);
            return window.colourAt (point.x, point.y);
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
    makeProbeBank();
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

    // The list holds Alpha and Beta; a click on the first row loads Alpha and selects it.
    // Filtered down to Beta, the list has Beta in its first row, where a click loads it;
    // unfiltered, that click would fall on Alpha, selected already, and load nothing.
    session.click (firstPresetRow);

    if (! session.valueBecomes (dryParameter, "-6"))
        session.problem ("a click on the browser's first row did not load its preset");

    session.click (searchField);
    window.typeText ("Beta");
    session.click (firstPresetRow);

    if (! session.valueBecomes (dryParameter, "-12"))
        session.problem ("typing into the browser's search field did not filter the list to the preset typed");

    // Once the host takes the focus back to its own window, the plug-in leaves it there.
    session.click (emptyBackground);
    window.takeFocus();

    if (! window.holdsTheFocus())
        session.problem ("the plug-in took the X focus back from the host's window");

    return session.problems;
}

Problems editorRequestsGetTheKeyboard (EditorHost& host)
{
    makeProbeBank();
    Session session (host);

    if (! session.isOpen())
        return session.problems;

    auto& window = session.window;

    // "Edit Value" from the knob's menu: the bubble opens with the value selected and stays
    // while nothing else takes the keyboard; what is typed then goes into it.
    const auto bubble = Point { dryKnob.x, dryKnob.y + 52 };
    const auto withoutBubble = session.brightnessAround (bubble);

    if (const auto editValue = session.openContextMenuAt (dryKnob))
    {
        const auto bubbleShows = [&] { return session.brightnessAround (bubble) - withoutBubble >= tickContrast; };
        window.click (editValue->x, editValue->y);
        const auto opened = window.settleUntil (bubbleShows);
        window.settleFor (std::chrono::milliseconds (1000));

        // Which of the two went wrong, and where the keyboard was then, tells a click the menu
        // did not take from a bubble that lost the keyboard.
        if (! bubbleShows())
            session.problem (std::string (opened ? "the edit bubble that \"Edit Value\" opened did not stay open"
                                                 : "the click on \"Edit Value\" opened no edit bubble")
                             + (window.holdsTheFocus() ? " (the X focus on the host's side)" : " (the X focus not on the host's side)"));

        window.typeText ("-9");
        window.pressKey (XK_Return);

        if (! session.valueBecomes (dryParameter, "-9"))
            session.problem ("the value typed into the edit bubble that \"Edit Value\" opened did not reach the parameter");
    }
    else
    {
        session.problem ("a right click on a knob opened no menu");
    }

    // SAVE with no name: the alert takes Return; nothing behind it does.
    const auto undimmed = session.brightnessAt (gainKnobFace);
    const auto alertShows = [&] { return session.brightnessAt (gainKnobFace) < undimmed - tickContrast; };
    session.click (savePresetButton);
    session.click (saveButton);

    if (! window.settleUntil (alertShows))
        session.problem ("SAVE with an empty name showed no alert");

    window.pressKey (XK_Return);

    if (! window.settleUntil ([&] { return ! alertShows(); }))
        session.problem ("Return did not close the alert, or pressed SAVE behind it again");

    session.click (saveButton);

    if (! window.settleUntil (alertShows))
        session.problem ("the first click on SAVE after the alert closed did nothing");

    session.click (alertOkButton);

    if (! window.settleUntil ([&] { return ! alertShows(); }))
        session.problem ("a single click on the alert's OK did not close it");

    session.click (cancelSaveButton);

    // The new-bank field takes what is typed as soon as it shows.
    session.click (newBankButton);
    window.typeText ("Typed Bank");
    window.pressKey (XK_Return);
    const auto typedBank = bankFolder().parent_path() / "Typed Bank";

    if (! window.settleUntil ([&] { return std::filesystem::is_directory (typedBank); }))
        session.problem ("the name typed into the new-bank field at once made no bank " + typedBank.string());

    return session.problems;
}

Problems windowSizesApply (EditorHost& host)
{
    Problems problems;

    const auto expectSize = [&] (Session& session, int width, int height, const std::string& after)
    {
        auto& window = session.window;
        const auto reached = window.settleUntil ([&] { return session.hasSize (width, height); });
        int editorWidth = 0, editorHeight = 0;
        host.getEditorSize (editorWidth, editorHeight);

        if (! reached)
            session.problem (after + ": the editor is " + std::to_string (editorWidth) + " x " + std::to_string (editorHeight)
                             + " in a host window of " + std::to_string (window.getWidth()) + " x " + std::to_string (window.getHeight())
                             + ", not " + std::to_string (width) + " x " + std::to_string (height));

        // The whole of the window shows the editor, the part it grew by too (without a click or
        // the pointer's moving, which would make the plug-in draw for other reasons).
        else if (! window.settleUntil ([&] { return window.countUnpaintedPoints (unpaintedGridStep) == 0; }))
            session.problem (after + ": " + std::to_string (window.countUnpaintedPoints (unpaintedGridStep))
                             + " points of a " + std::to_string (unpaintedGridStep) + "-pixel grid over the window show no editor");
    };

    // The menu ticks the size the editor has, then gives the size its item names.
    const auto choose = [&] (Session& session, const MenuWindowSize& size)
    {
        int width = 0, height = 0;
        host.getEditorSize (width, height);
        const auto expectedTick = sizeTickedFor (width);
        const auto ticked = session.chooseWindowSize (size);

        if (ticked != expectedTick)
            session.problem ("at " + std::to_string (width) + " x " + std::to_string (height) + " the menu ticked \""
                             + ticked + "\", not \"" + expectedTick + "\"");

        expectSize (session, size.width, size.height, std::string ("\"Window Size > ") + size.label + "\"");
    };

    {
        Session session (host);

        if (! session.isOpen())
            return session.problems;

        host.setEditorSize (designWidth, designHeight);
        expectSize (session, designWidth, designHeight, "the host's resize to the design size");
        choose (session, small);
        choose (session, normal);

        // The grip dragged far up and left stops at the smallest size.
        session.window.drag (designWidth - 6, designHeight - 6, 20, 20);
        expectSize (session, 550, 350, "the corner dragged past the smallest size");
        choose (session, large);

        // A host's own sizes: one below the smallest, and one on the locked aspect ratio.
        host.setEditorSize (300, 200);
        expectSize (session, 550, 350, "the host's resize to 300 x 200");
        host.setEditorSize (1147, 730);
        expectSize (session, 1147, 730, "the host's resize to 1147 x 730");
        problems = session.problems;
    }

    {
        Session reopened (host);
        expectSize (reopened, 1147, 730, "reopening after the host's resize to 1147 x 730");
        choose (reopened, normal);
        problems.insert (problems.end(), reopened.problems.begin(), reopened.problems.end());
    }

    return problems;
}

Problems optionsMenuOpensAtTheFirstClickAfterASizeChange (EditorHost& host)
{
    Session session (host);

    if (! session.isOpen())
        return session.problems;

    auto& window = session.window;
    host.setEditorSize (designWidth, designHeight);

    if (! window.settleUntil ([&] { return session.hasSize (designWidth, designHeight); }))
        return { "the host's resize to the design size was not taken" };

    // The menu's colour where it covers the editor, from its first opening, which may take a
    // person a second click as before.
    const auto opensAtTheFirstClick = [&] (unsigned long menuColour)
    {
        session.click (optionsButton);
        const auto shows = [&] { return session.colourAt (menuBackground) == menuColour; };

        if (! window.settleUntil (shows))
            return false;

        // Still open once a person has read it.
        window.settleFor (menuReadingTime);
        return shows();
    };

    const auto opened = session.openOptionsMenu();

    if (! opened)
        return { "the options menu never opened" };

    const auto menuColour = *opened;

    // Large and Normal in turn, now and then Small.
    const MenuWindowSize* sizes[] { &large, &normal, &small, &normal, &large, &normal, &small, &large, &normal, &large, &normal };

    for (const auto* size : sizes)
    {
        const auto change = std::string ("\"Window Size > ") + size->label + "\"";

        if (! session.openSizeSubMenu())
        {
            session.problem (change + ": the sub-menu did not open at the first click on \"Window Size\"");
            break;
        }

        window.settleFor (menuReadingTime);
        session.click (size->item);

        if (! window.settleUntil ([&] { return session.hasSize (size->width, size->height); }))
        {
            session.problem (change + ": the size was not taken at the first click on its entry");
            break;
        }

        // The menu goes with the choice; right after it, one click on "...".
        window.settleUntil ([&] { return session.colourAt (menuBackground) != menuColour; });

        if (! opensAtTheFirstClick (menuColour))
        {
            session.problem ("after " + change + ", the first click on \"...\" did not open the options menu, or it closed again");

            // A person clicks again.
            if (! opensAtTheFirstClick (menuColour) && ! opensAtTheFirstClick (menuColour))
                break;
        }
    }

    return session.problems;
}

Problems hidingTheEditorEndsItsKeyboardRequest (EditorHost& host)
{
    makeProbeBank();
    const XErrorLog errors;
    Problems problems;

    const struct
    {
        const char* what;
        void (*hide) (HostWindow&);
        bool (*show) (HostWindow&);
    } cases[] {
        { "the host closed the tab that holds the editor and opened it again",
          [] (HostWindow& window) { window.hideArea(); },
          [] (HostWindow& window) { window.showArea(); return true; } },
        { "the host hid its window and showed it again",
          [] (HostWindow& window) { window.hide(); },
          [] (HostWindow& window) { return window.show(); } },
    };

    for (const auto& c : cases)
    {
        Session session (host);

        if (session.isOpen())
        {
            auto& window = session.window;

            // The new-bank field asks for the keyboard, and keeps asking until a key reaches it.
            session.click (newBankButton);
            c.hide (window);
            window.settle();

            if (! c.show (window))
                session.problem ("the host's window was not shown again");

            window.settle();
        }

        for (const auto& problem : session.problems)
            problems.push_back (std::string (c.what) + ": " + problem);
    }

    for (const auto& error : errors.describe (host.getOwnXConnection()))
        problems.push_back ("an X request failed while the host hid the editor: " + error);

    return problems;
}

Problems anEditorKeepsWorkingWhenAnotherInstanceGoes (const std::function<std::unique_ptr<EditorHost>()>& makeInstance)
{
    Problems problems;

    for (const auto firstGoes : { false, true })
    {
        const std::string which = firstGoes ? "the first" : "the second";
        auto first = makeInstance(), second = makeInstance();

        if (first == nullptr || second == nullptr)
            return { "no instance could be made" };

        auto firstSession = std::make_unique<Session> (*first);
        auto secondSession = std::make_unique<Session> (*second);

        if (! firstSession->isOpen() || ! secondSession->isOpen())
        {
            problems.insert (problems.end(), firstSession->problems.begin(), firstSession->problems.end());
            problems.insert (problems.end(), secondSession->problems.begin(), secondSession->problems.end());
            return problems;
        }

        if (firstGoes)
        {
            firstSession.reset();
            first.reset();
        }
        else
        {
            secondSession.reset();
            second.reset();
        }

        auto& session = firstGoes ? *secondSession : *firstSession;
        auto& window = session.window;
        window.settleFor (menuReadingTime);

        // "..." opens the menu, and a click beside it closes it.
        const auto behindTheMenu = session.colourAt (menuBackground);

        if (! session.openOptionsMenu())
        {
            problems.push_back ("once " + which + " instance went, the other's \"...\" did not open its menu");
            continue;
        }

        session.click (emptyBackground);

        if (! window.settleUntil ([&] { return session.colourAt (menuBackground) == behindTheMenu; }))
            problems.push_back ("once " + which + " instance went, the other's menu did not close at a click beside it");

        // GENERATOR shows its page in place of the browser.
        std::vector<unsigned long> browserPage;

        for (const auto& probe : pageProbes)
            browserPage.push_back (session.colourAt (probe));

        session.click (generatorTab);

        const auto pageChanged = [&]
        {
            for (size_t i = 0; i < std::size (pageProbes); ++i)
                if (session.colourAt (pageProbes[i]) != browserPage[i])
                    return true;

            return false;
        };

        if (! window.settleUntil (pageChanged))
            problems.push_back ("once " + which + " instance went, a click on GENERATOR in the other's editor did not show that page");
    }

    return problems;
}
} // namespace vesk::embedding
