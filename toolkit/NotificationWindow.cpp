/*
 * Lays out and shows the notification panel: a dimmed overlay with a rounded box hanging from an
 * anchor, which holds the list in a viewport. The owner fills the list with clear and addEntry,
 * then calls updateLayout. That call sizes the box, decides on the scroll bar, fades the panel in
 * and resets the click count. resized rebuilds the box from the anchor each time the anchor or the
 * size changes, and clicks count towards hiding.
 */
#include "toolkit/NotificationWindow.h"

namespace kestra
{
NotificationWindow::NotificationWindow (int width) : boxWidth (width)
{
    viewport.setScrollBarsShown (false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // Passing false keeps the viewport from deleting the list, which is a member of this panel.
    viewport.setViewedComponent (&list, false);
    addAndMakeVisible (viewport);
    setAlwaysOnTop (true);
}

void NotificationWindow::setAnchorPosition (int x, int y)
{
    anchorX = x;
    anchorY = y;
    resized();
}

void NotificationWindow::clear()
{
    list.clear();
}

void NotificationWindow::addEntry (const juce::String& title, const juce::String& text, const juce::String& link,
                                   const juce::String& kind)
{
    list.addEntry (title, text, link, kind);
}

void NotificationWindow::updateLayout (int newClicksToClose)
{
    const auto n = list.entries.size();
    const auto scrolls = n > 2;

    // The panel is 66 high with no entry or one, and 130 with two or more. The scroll bar appears
    // only from three entries, and without it the box is 10 pixels narrower.
    boxHeight = n >= 2 ? 130 : 66;
    widthAdjust = scrolls ? 0 : -10;
    viewport.setScrollBarsShown (scrolls, false);

    resized();
    repaint();
    animator.fadeIn (this, fadeMs);

    clicksToClose = newClicksToClose;
    // Clicks from an earlier showing are dropped, so each showing counts from zero.
    clickCount = 0;
}

void NotificationWindow::hide()
{
    // Skips the fade when the panel is already hidden or fully transparent.
    if (isVisible() && getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);
}

void NotificationWindow::mouseDown (const juce::MouseEvent&)
{
    if (++clickCount >= clicksToClose)
        hide();
}

juce::Rectangle<float> NotificationWindow::boxOutline() const
{
    return { (float) boxX + 0.5f, (float) boxY + 0.5f, (float) (boxWidth + widthAdjust - 1), (float) (boxHeight - 1) };
}

void NotificationWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x73000000));

    const auto box = boxOutline();
    const juce::Colour boxColour (0xffd2d2d2);
    g.setColour (boxColour.withAlpha (0.95f));
    g.fillRoundedRectangle (box, 9.0f);
    g.setColour (boxColour.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (box, 9.0f, 1.0f);
}

void NotificationWindow::resized()
{
    // The box's right edge sits on the anchor's x and its top 24 pixels below it. An anchor at
    // (800, 30) with width 300 puts the box at (500, 54).
    boxX = anchorX - boxWidth;
    boxY = anchorY + 24;

    viewport.setBounds (boxX + 4, boxY + 4, boxWidth - 6, boxHeight - 8);
    // The list is 12 pixels narrower than the viewport, which is the scroll bar's thickness.
    list.setBounds (boxX + 6, boxY + 6, boxWidth - 18, NotificationList::entryHeight * list.entries.size());

    for (auto* entry : list.entries)
        entry->setSize (list.getWidth(), NotificationList::entryHeight);
}
} // namespace kestra
