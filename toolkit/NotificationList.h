#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The notices inside the notification window's scrolling box, one entry of entryHeight
    pixels per notice, top to bottom. Draws nothing itself. [message thread] */
class NotificationList : public juce::Component
{
public:
    /** One notice: its icon, its title in bold and its text below, and a link opened by a
        click. A hovered entry is highlighted; every entry but the bottom one ends in a
        separator line. */
    class NotificationEntry : public juce::Component
    {
    public:
        NotificationEntry();

        /** Fills the entry. The icon follows the kind (see NotificationKinds): the download
            arrow, the blank face, or a newspaper. A link that is empty or "#" opens nothing and
            keeps the arrow cursor. */
        void setContent (const juce::String& title, const juce::String& text, const juce::String& link,
                         const juce::String& kind);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        /** Opens the link through the safe opener (https addresses only). */
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool hasLink() const;

        bool isLast = true;
        bool isHovered = false;
        juce::AttributedString content;
        std::unique_ptr<juce::Drawable> icon;
        juce::String link;
    };

    void paint (juce::Graphics&) override {}

    /** Appends an entry below the others and grows the list to hold it. */
    void addEntry (const juce::String& title, const juce::String& text, const juce::String& link, const juce::String& kind);

    /** Deletes every entry. */
    void clear();

    juce::OwnedArray<NotificationEntry> entries;

    static constexpr int entryHeight = 64;
};
} // namespace kestra
