/*
 * Drives the plug-in's CLAP GUI extension as an X11 host would. The tests check which window APIs
 * it accepts, embed the editor in a host-made window, and check sizes, scale, resizing, and the
 * message timer's rate while an editor exists. HostWindow opens its own X connection. Tests
 * therefore poll it with eventually, firing the host's timers between checks until the plug-in's
 * requests show there. Two of the tests skip when no display is available.
 */
#include "plugin/clap/ClapClientFixture.h"
#include "support/TestHelpers.h"

#include <X11/Xlib.h>

#include <chrono>

namespace vesk::test
{
namespace
{
    using ClapGui = ClapClientFixture;

    /** The host's side of the embedding: its own X connection and a top-level window. */
    struct HostWindow
    {
        // XOpenDisplay with null uses the DISPLAY environment variable. If it fails, display stays
        // null and no window is made, and the test checks for that before use.
        HostWindow()
            : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
            {
                // Makes an 800 x 600 window at the origin with no border. It is mapped and synced
                // so that it exists on the server before the plug-in is given its id.
                window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
                XMapWindow (display, window);
                XSync (display, False);
            }
        }

        ~HostWindow()
        {
            if (display != nullptr)
            {
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        // Lists the host window's direct children, or returns an empty list if the query fails.
        // The sync first makes this connection catch up with the server.
        std::vector<::Window> children() const
        {
            ::Window root = 0, parent = 0, *list = nullptr;
            unsigned int count = 0;
            std::vector<::Window> result;
            XSync (display, False);

            if (XQueryTree (display, window, &root, &parent, &list, &count) != 0 && list != nullptr)
            {
                result.assign (list, list + count);
                // XQueryTree allocates the list, and XFree releases it after the ids are copied.
                XFree (list);
            }

            return result;
        }

        int mapState (::Window child) const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, child, &attributes);
            // The result is IsUnmapped, IsUnviewable or IsViewable.
            return attributes.map_state;
        }

        Display* display;
        ::Window window = 0;
    };

    /** The plug-in's requests travel on its own X connection: wait, boundedly, until this
        connection sees their effect. */
    template <typename Condition>
    bool eventually (const clap_plugin_t& plugin, FakeClapHost& host, Condition condition)
    {
        // Tries at most 400 times, 5 ms apart, which is about two seconds plus the time the checks
        // take.
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            // Timers fire before each check so that work the plug-in schedules on them can run.
            host.fireTimers (plugin);

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return false;
    }
} // namespace

TEST_F (ClapGui, embedsTheEditorInTheHostsWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display";

    const auto& gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    // Only embedded X11 is accepted, with floating windows and Wayland refused, so the preferred
    // API below must match.
    EXPECT_TRUE (gui.is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui.is_api_supported (plugin, CLAP_WINDOW_API_WAYLAND, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    HostWindow hostWindow;
    ASSERT_NE (hostWindow.display, nullptr);

    ASSERT_TRUE (gui.create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui.set_scale (plugin, 1.0));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    // Only a fixed-size editor is checked here, and it must refuse a new size.
    if (! gui.can_resize (plugin))
    {
        EXPECT_FALSE (gui.set_size (plugin, width + 10, height + 10));
    }

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    // The host window's id is what the plug-in embeds its editor into.
    window.x11 = hostWindow.window;
    ASSERT_TRUE (gui.set_parent (plugin, &window));
    ASSERT_TRUE (gui.show (plugin));

    ::Window child = 0;
    // Takes the first child of the host window as the editor and waits until it is viewable. The
    // child is kept for the hide and show checks.
    ASSERT_TRUE (eventually (*plugin, host, [&]
    {
        const auto children = hostWindow.children();
        child = children.empty() ? 0 : children.front();
        return child != 0 && hostWindow.mapState (child) == IsViewable;
    }));

    ASSERT_TRUE (gui.hide (plugin));
    EXPECT_TRUE (eventually (*plugin, host, [&] { return hostWindow.mapState (child) == IsUnmapped; }));

    ASSERT_TRUE (gui.show (plugin));
    EXPECT_TRUE (eventually (*plugin, host, [&] { return hostWindow.mapState (child) == IsViewable; }));

    // After destroy, the host window must have no children and the processor no active editor.
    gui.destroy (plugin);
    EXPECT_TRUE (eventually (*plugin, host, [&] { return hostWindow.children().empty(); }));
    EXPECT_EQ (processor().getActiveEditor(), nullptr);
}

// No create has been called and the window id is 0, so each call must fail. Wayland is refused at
// create.
TEST_F (ClapGui, refusesToEmbedBeforeCreateOrIntoNoWindow)
{
    const auto& gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0;

    EXPECT_FALSE (gui.set_parent (plugin, &window));
    EXPECT_FALSE (gui.show (plugin));
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui.get_size (plugin, &width, &height));
    EXPECT_FALSE (gui.create (plugin, CLAP_WINDOW_API_WAYLAND, false));
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (ClapGui, sizesFollowTheEditorAndTheHostScale)
{
    const auto& gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (plugin, CLAP_WINDOW_API_X11, false));

    auto* editor = processor().getActiveEditor();
    ASSERT_NE (editor, nullptr);

    // An editor that resizes itself asks the host for the new size.
    editor->setSize (500, 300);
    // At scale 1, the editor's own setSize reaches the host as a request of the same size.
    ASSERT_FALSE (host.resizeRequests.empty());
    EXPECT_EQ (host.resizeRequests.back(), (std::pair<uint32_t, uint32_t> { 500, 300 }));

    struct Case { double scale; uint32_t width, height; };
    // The host size is the editor size times the scale, so 500 x 300 at 1.5 gives 750 x 450. The
    // cases end at scale 1.5, which the refused request below depends on.
    const Case cases[] { { 1.0, 500, 300 }, { 2.0, 1000, 600 }, { 1.5, 750, 450 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        ASSERT_TRUE (gui.set_scale (plugin, c.scale));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui.get_size (plugin, &width, &height));
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);
    }

    // A host that refuses keeps its window as it is, and the editor goes back to that size.
    host.acceptResizeRequests = false;
    editor->setSize (600, 400);
    // At scale 1.5, 600 x 400 asks for 900 x 600. When that is refused, get_size still reports 750
    // x 450 and the editor returns to 500 wide.
    EXPECT_EQ (host.resizeRequests.back(), (std::pair<uint32_t, uint32_t> { 900, 600 }));
    uint32_t refusedWidth = 0, refusedHeight = 0;
    ASSERT_TRUE (gui.get_size (plugin, &refusedWidth, &refusedHeight));
    EXPECT_EQ (refusedWidth, 750u);
    EXPECT_EQ (refusedHeight, 450u);
    EXPECT_EQ (editor->getWidth(), 500);

    // Zero and NaN scales are refused.
    EXPECT_FALSE (gui.set_scale (plugin, 0.0));
    EXPECT_FALSE (gui.set_scale (plugin, std::numeric_limits<double>::quiet_NaN()));
    gui.destroy (plugin);
    EXPECT_EQ (processor().getActiveEditor(), nullptr);
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (ClapGui, resizableEditorsTakeTheHostsSizeWithinTheirLimits)
{
    const auto& gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (plugin, CLAP_WINDOW_API_X11, false));
    auto* editor = processor().getActiveEditor();

    // The editor is resizable without a corner resizer, with limits of 200 to 1000 wide and 100 to
    // 800 high in editor pixels.
    editor->setResizable (true, false);
    editor->setResizeLimits (200, 100, 1000, 800);
    ASSERT_TRUE (gui.can_resize (plugin));
    ASSERT_TRUE (gui.set_scale (plugin, 2.0));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);
    EXPECT_FALSE (hints.preserve_aspect_ratio);

    struct Case { uint32_t askedWidth, askedHeight, width, height; };
    // At scale 2, the limits become 400 to 2000 by 200 to 1600 in host pixels. So 100 x 100 rises
    // to 400 x 200, and 5000 x 5000 falls to 2000 x 1600.
    const Case cases[] {
        { 1200, 700, 1200, 700 },    // inside the limits (600 x 350 at scale 2)
        { 100, 100, 400, 200 },      // below the minimum
        { 5000, 5000, 2000, 1600 },  // above the maximum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askedWidth) + " x " + juce::String (c.askedHeight));
        auto width = c.askedWidth, height = c.askedHeight;
        ASSERT_TRUE (gui.adjust_size (plugin, &width, &height));
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);

        const auto requestsBefore = host.resizeRequests.size();
        // set_size must land on the same clamped size that adjust_size proposed.
        ASSERT_TRUE (gui.set_size (plugin, c.askedWidth, c.askedHeight));
        ASSERT_TRUE (gui.get_size (plugin, &width, &height));
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);
        EXPECT_EQ (host.resizeRequests.size(), requestsBefore);   // the host's own resize is not echoed
    }
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (ClapGui, theMessageTimerRunsAtFullRateWhileAnEditorExists)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display";

    using Instance = clap::ClapPluginInstance;
    const auto& gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    // Runs the timers over quietAfterMs in quietTimerPeriodMs steps, firing them ten times per
    // step. When a callback was requested, it answers on the main thread. Then it reports the
    // period of the one registered timer, or 0 if there is not exactly one.
    const auto quietSecond = [this]
    {
        for (uint32_t ms = 0; ms < Instance::quietAfterMs; ms += Instance::quietTimerPeriodMs)
        {
            const auto asked = host.callbackRequests.load();

            for (int i = 0; i < 10; ++i)
                host.fireTimers (*plugin);

            if (host.callbackRequests != asked)
                plugin->on_main_thread (plugin);
        }

        return host.timers.size() == 1 ? host.timers[0].second : 0u;
    };

    // With no editor, the timer settles at the quiet period.
    ASSERT_EQ (quietSecond(), Instance::quietTimerPeriodMs);

    ASSERT_TRUE (gui.create (plugin, CLAP_WINDOW_API_X11, false));
    // The main-thread call lets the instance act on the new editor. The test expects the message
    // rate at once, and it must hold over a quiet stretch while the editor is open.
    plugin->on_main_thread (plugin);
    EXPECT_EQ (host.timers[0].second, Instance::messageTimerPeriodMs);
    EXPECT_EQ (quietSecond(), Instance::messageTimerPeriodMs) << "slowed down under an open editor";

    gui.destroy (plugin);
    // Once the editor is gone, a quiet stretch must bring the timer back to the quiet period.
    EXPECT_EQ (quietSecond(), Instance::quietTimerPeriodMs);
}
} // namespace vesk::test
