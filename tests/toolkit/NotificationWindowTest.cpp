/*
 * Tests the notification panel, its list of entries and the unread badge through their public
 * members and pixel snapshots. The Panel fixture gives the window a look and feel, fixed bounds
 * and an anchor, adds the entries and lays the window out once. The tests then read back the box
 * geometry, the viewport and list sizes and the separator and icon drawing. They also cover the
 * open and close animation, link opening through a fake opener, hover highlighting and the badge's
 * painting. Every look and feel a test attaches is detached before it is destroyed.
 */
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/KestraTopNotificationAmount.h"
#include "toolkit/NotificationWindow.h"
#include "toolkit/PluginNotifications.h"

#include "ToolkitTestHelpers.h"
#include "support/FakeOpener.h"

#include <gtest/gtest.h>

// The notification panel, its list of notices and the unread badge.

using kestra::NotificationWindow;

namespace
{
/** A panel as the top bar places it: 1100 x 700, hanging from a button at (900, 20). */
struct Panel
{
    // Declared before the window, so it is built first and destroyed after it.
    kestra::KestraLookAndFeel lookAndFeel;
    NotificationWindow window { 300 };

    explicit Panel (int entries)
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (0, 0, 1100, 700);
        window.setAnchorPosition (900, 20);

        for (int i = 0; i < entries; ++i)
            window.addEntry ("Title " + juce::String (i), "Text " + juce::String (i), "#", "news");

        // Layout runs once, after every entry is added, so the box height and the scroll bar
        // reflect the final count.
        window.updateLayout (1);
    }

    // Clears the window's pointer to the look and feel before the members are destroyed.
    ~Panel() { window.setLookAndFeel (nullptr); }
};

// Builds a press event at a local position; the tests pass it to mouseDown, mouseEnter and
// mouseExit alike.
juce::MouseEvent clickAt (juce::Component& component, juce::Point<float> position)
{
    return vesk::test::pressAt (component, position);
}

// True when row h - 3 is a visible dark line at the left edge, the middle and the right edge: each
// of the three pixels needs alpha of at least 64 and red no higher than 0x40.
bool hasSeparator (const juce::Image& image, int w, int h)
{
    // A 1-pixel line centred on y = h - 3 covers half of the rows above and below it.
    for (const auto x : { 1, w / 2, w - 2 })
        if (image.getPixelAt (x, h - 3).getAlpha() < 64 || image.getPixelAt (x, h - 3).getRed() > 0x40)
            return false;

    return true;
}
} // namespace

TEST (NotificationWindow, theBoxFitsTheNumberOfNotices)
{
    struct Case { int entries; int boxHeight; int drawnWidth; bool scrollBar; };

    // The height steps from 66 for up to one entry to 130 for two or more. The drawn width grows
    // from 290 to 300 only when the scroll bar appears, from three entries on. The viewport is 8
    // shorter than the box, so 58 and 122 tall: one and two 64-high entries less the 6 pixels
    // below the last hover box.
    for (const auto c : { Case { 0, 66, 290, false }, Case { 1, 66, 290, false }, Case { 2, 130, 290, false },
                          Case { 3, 130, 300, true }, Case { 5, 130, 300, true } })
    {
        SCOPED_TRACE (c.entries);
        Panel panel (c.entries);
        auto& w = panel.window;

        EXPECT_EQ (w.boxHeight, c.boxHeight);
        EXPECT_EQ (w.boxWidth + w.widthAdjust, c.drawnWidth);
        EXPECT_EQ (juce::Point<int> (w.boxX, w.boxY), juce::Point<int> (600, 44)); // top-right corner 24 below the anchor
        // The viewport sits 4 in from the box's left and top edges and spans x 604 to 898.
        EXPECT_EQ (w.viewport.getBounds(), juce::Rectangle<int> (604, 48, 294, c.boxHeight - 8));
        EXPECT_EQ (w.viewport.isVerticalScrollBarShown(), c.scrollBar);
        // The thickness is 12 whether or not the bar shows, and the list is 294 - 12 = 282 wide,
        // so entries keep one width for every count.
        EXPECT_EQ (w.viewport.getScrollBarThickness(), 12);
        EXPECT_EQ (w.list.getWidth(), 282);
        // The list grows by 64 per entry and is 0 tall when empty, whatever the box height.
        EXPECT_EQ (w.list.getHeight(), 64 * c.entries);

        for (auto* entry : w.list.entries)
            EXPECT_EQ (entry->getWidth(), 282);
    }
}

TEST (NotificationWindow, oneEntrysHoverBoxFillsTheViewportExactly)
{
    Panel panel (1);
    auto& entry = *panel.window.list.entries[0];
    // One 64-high entry less the 6 pixels under its hover box equals the 58-high viewport, so
    // nothing scrolls.
    EXPECT_EQ (entry.getHeight() - 6, panel.window.viewport.getHeight());
}

TEST (NotificationWindow, onlyTheBottomEntryLacksTheSeparatorLine)
{
    kestra::KestraLookAndFeel lookAndFeel;
    // A list on its own, 282 wide like the window's, starting 0 tall; addEntry sets its height.
    kestra::NotificationList list;
    list.setLookAndFeel (&lookAndFeel);
    list.setSize (282, 0);

    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        // Each new entry goes to the bottom, so the entry that was last must lose isLast and gain
        // its separator.
        list.addEntry ("Title", "Text", "#", "news");
        ASSERT_EQ (list.entries.size(), n);
        EXPECT_EQ (list.getHeight(), 64 * n);

        for (int i = 0; i < n; ++i)
        {
            auto& entry = *list.entries[i];
            const auto last = i == n - 1;
            EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (0, 64 * i, 282, 64));
            EXPECT_EQ (entry.isLast, last);
            // hasSeparator reads row 61, where each entry except the bottom one draws its dividing
            // line.
            EXPECT_EQ (hasSeparator (vesk::test::snapshot (entry), 282, 64), ! last);
        }
    }

    list.clear();
    EXPECT_TRUE (list.entries.isEmpty());
    list.setLookAndFeel (nullptr);
}

TEST (NotificationWindow, theKindPicksTheIconAndTheFirstMarkerWins)
{
    // The icon's corner of an entry, as drawn.
    const auto iconFor = [] (const juce::String& kind)
    {
        kestra::NotificationList::NotificationEntry entry;
        entry.setSize (282, 64);
        entry.setContent ("t", "x", "#", kind);
        // The icon lies inside the square from (5, 5) to (20, 20), so the 24 x 24 snapshot holds
        // all of it.
        EXPECT_TRUE (entry.icon != nullptr && juce::Rectangle<int> (5, 5, 15, 15).contains (entry.icon->getBoundsInParent()));
        return entry.createComponentSnapshot ({ 0, 0, 24, 24 }, true, 1.0f);
    };

    // Compares every pixel; all the images are 24 x 24, so a's size bounds both loops.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Three reference icons, from a kind with "update", one with "status" and an empty kind; each
    // pair must differ somewhere.
    const auto download = iconFor ("update"), face = iconFor ("status"), newspaper = iconFor ("");
    EXPECT_FALSE (same (download, face));
    EXPECT_FALSE (same (download, newspaper));
    EXPECT_FALSE (same (face, newspaper));

    struct Case { const char* kind; const juce::Image& icon; };
    // Matching ignores case and position: "UPDATE-2.5" gives the download icon, "Status" the face,
    // and a kind with neither marker, such as "news", the newspaper. A kind holding both markers
    // gets the download icon even when "status" comes first.
    const Case cases[] { { "UPDATE-2.5", download }, { "status then update", download }, { "Status", face }, { "news", newspaper } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_TRUE (same (iconFor (c.kind), c.icon));
    }
}

TEST (NotificationWindow, aClickClosesThePanelAndItOpensAgain)
{
    Panel panel (1);
    auto& w = panel.window;
    // Laying out starts the opening animation; each check waits until the animator is idle.
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! w.animator.isAnimating(); }));
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.getAlpha(), 1.0f);

    // (10, 10) lies far left of the box, which starts at x 600, so the press lands on the dimmed
    // area outside it.
    w.mouseDown (clickAt (w, { 10.0f, 10.0f }));
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! w.animator.isAnimating(); }));
    EXPECT_FALSE (w.isVisible());

    // Refilling the list and laying it out again opens the hidden panel, now with two entries.
    w.clear();
    w.addEntry ("a", "b", "#", "news");
    w.addEntry ("c", "d", "#", "news");
    w.updateLayout (2);
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! w.animator.isAnimating(); }));
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.list.entries.size(), 2);

    // Two clicks to close now.
    w.mouseDown (clickAt (w, { 10.0f, 10.0f }));
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! w.animator.isAnimating(); }));
    // Once the animator is idle after the first press, the panel is still shown; only the second
    // press hides it.
    EXPECT_TRUE (w.isVisible());
    w.mouseDown (clickAt (w, { 10.0f, 10.0f }));
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! w.animator.isAnimating(); }));
    EXPECT_FALSE (w.isVisible());
}

TEST (NotificationWindow, thePanelDimsAndTheBoxIsDrawnWhereItHangs)
{
    Panel panel (1);
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! panel.window.animator.isAnimating(); }));
    // A snapshot of the whole 1100 x 700 window, with the dimming drawn outside the box.
    const auto image = panel.window.createComponentSnapshot (panel.window.getLocalBounds(), false, 1.0f);

    // (100, 400) lies outside the box, so only the dimming colour is drawn there.
    EXPECT_EQ (image.getPixelAt (100, 400), juce::Colour (0x73000000));
    // Inside the box, clear of the text and the icon, the box colour f2d2d2d2 over the dimming.
    const auto inBox = image.getPixelAt (880, 100);
    // The expected pixel is the box colour composed over the dimming; red and alpha may differ by
    // 2 to allow for blending rounding.
    const auto expected = juce::Colour (0x73000000).overlaidWith (juce::Colour (0xf2d2d2d2));
    EXPECT_NEAR (inBox.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (inBox.getAlpha(), expected.getAlpha(), 2);
    // The drawn box is 290 wide: right of it, the dimming alone.
    EXPECT_EQ (image.getPixelAt (893, 100), juce::Colour (0x73000000));
}

TEST (NotificationWindow, anEntryOpensItsHttpsLinkThroughTheSafeOpenerOnly)
{
    vesk::test::ScopedTempFolder work;
    // Each launch the entry starts is recorded by the fake opener, and waitForArguments returns
    // the next record.
    vesk::test::FakeXdgOpen opener (work.get());

    struct Case { const char* link; bool opens; juce::MouseCursor::StandardCursorType cursor; };
    // Only the https links open. "#" and the empty link also show the normal cursor, while the
    // http and file links show the pointing hand yet open nothing. The second link carries shell
    // command text that must reach the opener unchanged.
    const Case cases[] { { kestra::PluginNotifications::accountPage, true, juce::MouseCursor::PointingHandCursor },
                         { "https://example.org/a?b=$(touch%20pwned)", true, juce::MouseCursor::PointingHandCursor },
                         { "#", false, juce::MouseCursor::NormalCursor },
                         { "", false, juce::MouseCursor::NormalCursor },
                         { "http://example.org", false, juce::MouseCursor::PointingHandCursor },
                         { "file:///etc/passwd", false, juce::MouseCursor::PointingHandCursor } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        kestra::NotificationList::NotificationEntry entry;
        entry.setSize (282, 64);
        entry.setContent ("t", "x", c.link, "update");
        EXPECT_EQ (entry.getMouseCursor(), juce::MouseCursor (c.cursor));

        entry.mouseDown (clickAt (entry, { 100.0f, 30.0f }));

        if (c.opens)
        {
            // The opener receives "1" and then the link, byte for byte, shell text included.
            EXPECT_EQ (opener.waitForArguments(), juce::StringArray ({ "1", c.link }));
        }
        else
        {
            // Refusals start nothing, so a second, opening click is the next record.
            kestra::NotificationList::NotificationEntry check;
            // check has no size; a press at its origin still opens its link.
            check.setContent ("t", "x", "https://example.org/check", "update");
            check.mouseDown (clickAt (check, {}));
            EXPECT_EQ (opener.waitForArguments(), juce::StringArray ({ "1", "https://example.org/check" }));
        }
    }

    // No file named by the second link's command text exists in the working directory, so that
    // text was never run.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (NotificationWindow, hoveringAnEntryHighlightsIt)
{
    kestra::KestraLookAndFeel lookAndFeel;
    kestra::NotificationList::NotificationEntry entry;
    entry.setLookAndFeel (&lookAndFeel);
    entry.setSize (282, 64);
    entry.setContent ("t", "x", "#", "news");

    // The pixel before hovering is kept to show that leaving restores it exactly.
    const auto before = vesk::test::snapshot (entry).getPixelAt (150, 50);
    entry.mouseEnter (clickAt (entry, { 150.0f, 50.0f }));
    EXPECT_TRUE (entry.isHovered);
    const auto hovered = vesk::test::snapshot (entry);
    // The hover colour is the look and feel's highlighted menu background, brightened by 0.08 and
    // set to alpha 0.95.
    const auto expected = lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f).withAlpha (0.95f);
    EXPECT_NE (before, hovered.getPixelAt (150, 50));
    EXPECT_NEAR (hovered.getPixelAt (150, 50).getRed(), expected.getRed(), 2);
    EXPECT_EQ (hovered.getPixelAt (150, 61).getAlpha(), 0);   // the hover box ends 6 above the bottom

    entry.mouseExit (clickAt (entry, { 150.0f, 50.0f }));
    EXPECT_FALSE (entry.isHovered);
    EXPECT_EQ (vesk::test::snapshot (entry).getPixelAt (150, 50), before);
    entry.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (NotificationBadge, showsTheCountCentredAndNothingAtZero)
{
    kestra::KestraTopNotificationAmount badge;
    badge.setSize (20, 16);
    bool takesClicks = true, childrenTakeClicks = true;
    // The badge intercepts no clicks itself or through children, so presses pass through to
    // whatever lies under it.
    badge.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks || childrenTakeClicks);

    // With count 0 nothing is painted, even without clipping to the bounds.
    badge.count = 0;
    EXPECT_EQ (vesk::test::paintUnclipped (badge).pixelsInside, 0);

    badge.count = 12;
    const auto image = vesk::test::snapshot (badge);
    // At mid height, x 1 already has the fill colour while x 0 stays transparent.
    EXPECT_EQ (image.getPixelAt (1, 8), juce::Colour (0xffe74f47));
    EXPECT_EQ (image.getPixelAt (0, 8).getAlpha(), 0);   // 1 pixel in from every side

    // The digits: light pixels, centred.
    juce::Rectangle<int> text;
    // The digit box is the union of every pixel light enough in green to stand out from the red
    // fill.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            if (image.getPixelAt (x, y).getGreen() > 0xa0)
                text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (text.isEmpty());
    // For count 12 on a 20 x 16 badge, the digits centre on (10, 8) within a pixel.
    EXPECT_NEAR (text.getCentreX(), 10, 1);
    EXPECT_NEAR (text.getCentreY(), 8, 1);
    EXPECT_GT (text.getWidth(), 8);   // two digits
}
