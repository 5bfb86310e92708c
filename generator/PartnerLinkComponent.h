#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small logo that opens the room engine partner's web page: a click shows a one-item menu,
    and choosing the item opens the page in the desktop's browser through kestra::SafeOpener.
    The address is fixed. [message thread]
*/
class PartnerLinkComponent : public juce::Component
{
public:
    PartnerLinkComponent();

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The menu a click shows: one item (id 1) naming the partner's website. */
    static juce::PopupMenu createMenu();

    /** What choosing an item of the menu does (0: dismissed, nothing). */
    void menuItemChosen (int itemId);

    /** The partner's web page. */
    static constexpr const char* address = "https://www.merrowvale.com/partners/room-engine";

    /** The text of the menu's item. */
    static constexpr const char* menuItemText = "Visit the room engine partner's website";

    juce::Image logo;
    const juce::URL link { address };
};
