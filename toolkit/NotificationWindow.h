#pragma once

#include "toolkit/NotificationList.h"

namespace kestra
{
/** The notification panel of the top bar: it dims its whole area and shows a rounded box of
    notices hanging below an anchor point (the notifications button), its top-right corner 24
    pixels below the anchor. The box holds the list in a viewport that scrolls vertically
    once more than two notices are shown.

    The owner fills it (clear, addEntry), then calls updateLayout, which fades it in; a click on
    the dimmed area or the box's empty parts fades it out. Always on top of its siblings.
    [message thread]
*/
class NotificationWindow : public juce::Component
{
public:
    explicit NotificationWindow (int boxWidth);

    /** Stores the point the box hangs from and lays the box out again. */
    void setAnchorPosition (int x, int y);

    void clear();
    void addEntry (const juce::String& title, const juce::String& text, const juce::String& link, const juce::String& kind);

    /** Sizes the box for the entries (66 pixels high for none or one, 130 for more, narrower
        by 10 without a scroll bar), fades the panel in over 35 ms and makes clicksToClose
        clicks close it. */
    void updateLayout (int clicksToClose);

    /** Fades the panel out over 35 ms and hides it, when it shows. */
    void hide();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComponentAnimator animator;
    juce::Viewport viewport;
    NotificationList list;
    int boxWidth;
    int boxHeight = 72;
    int widthAdjust = 0;
    int boxX = 1, boxY = 1;
    int clickCount = 0;
    int clicksToClose = 1;
    int anchorX = 0, anchorY = 0;

    static constexpr int fadeMs = 35;
    static constexpr int scrollBarThickness = 12;

private:
    /** The box as drawn: its rounded outline in panel coordinates. */
    juce::Rectangle<float> boxOutline() const;
};
} // namespace kestra
