/*
 * Builds the stacked notices of the notification list. Each NotificationEntry formats its title
 * and text into an attributed string, picks an icon from the notice's kind and keeps an optional
 * link that a click opens. It paints a hover highlight, the text to the right of the icon, and a
 * separator unless it is the bottom entry. addEntry places entries entryHeight apart, grows the
 * list to fit, and clears the former bottom entry's isLast flag so that its separator appears.
 */
#include "toolkit/NotificationList.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/EmbeddedIcons.h"
#include "toolkit/PluginNotifications.h"
#include "toolkit/SafeOpener.h"
#include "toolkit/ShownText.h"

#include <BinaryData.h>

namespace kestra
{
namespace
{
    const juce::Colour inkColour { 0xff202020 };

    std::unique_ptr<juce::Drawable> iconForKind (const juce::String& kind)
    {
        // Kinds are matched as substrings, ignoring case, and update is tested first, so a kind
        // naming both gets the download icon. Any other kind, empty included, gets the newspaper.
        if (kind.containsIgnoreCase (NotificationKinds::update))
            return EmbeddedIcons::create (BinaryData::download_svg, BinaryData::download_svgSize, inkColour);

        if (kind.containsIgnoreCase (NotificationKinds::status))
            return EmbeddedIcons::create (BinaryData::mehblank_svg, BinaryData::mehblank_svgSize, inkColour);

        return EmbeddedIcons::create (BinaryData::newspaper_svg, BinaryData::newspaper_svgSize, inkColour);
    }
} // namespace

NotificationList::NotificationEntry::NotificationEntry() = default;

void NotificationList::NotificationEntry::setContent (const juce::String& title, const juce::String& text,
                                                      const juce::String& newLink, const juce::String& kind)
{
    // Clearing first lets setContent refill an existing entry instead of appending to its old
    // text.
    content.clear();
    // Both come from the maker's news, fetched from the network: shown bounded.
    content.append (ShownText::message (title) + "\n", EmbeddedFonts::bold (14.0f), inkColour);
    content.append (ShownText::message (text) + "\n", EmbeddedFonts::regular (14.0f), inkColour);
    content.setJustification (juce::Justification::left);
    content.setWordWrap (juce::AttributedString::byWord);

    link = newLink;
    setMouseCursor (hasLink() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The old icon is detached before the assignment below deletes it.
    if (icon != nullptr)
        removeChildComponent (icon.get());

    icon = iconForKind (kind);

    if (icon != nullptr)
    {
        addAndMakeVisible (*icon);
        // The icon fits a 15-pixel square at (5, 5), inside the 26-pixel left margin that paint
        // leaves before the text.
        icon->setTransformToFit ({ 5.0f, 5.0f, 15.0f, 15.0f }, juce::RectanglePlacement::centred);
    }

    repaint();
}

bool NotificationList::NotificationEntry::hasLink() const
{
    // "#" counts as no link, so a placeholder link neither opens anything nor shows the hand
    // cursor.
    return link.isNotEmpty() && link != "#";
}

void NotificationList::NotificationEntry::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown (const juce::MouseEvent&)
{
    // A refused address opens nothing; the list has no place to say so.
    if (hasLink())
        SafeOpener::openLink (link);
}

void NotificationList::NotificationEntry::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (isHovered)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f).withAlpha (0.95f));
        // The highlight stops 6 pixels short of the bottom so it clears the separator. With
        // entryHeight 64 it covers 0 to 58, and the line lies at 61.
        g.fillRoundedRectangle (0.0f, 0.0f, w, h - 6.0f, 9.0f);
    }

    content.draw (g, { 26.0f, 4.0f, w - 30.0f, h - 6.0f });

    if (! isLast)
    {
        g.setColour (inkColour);
        g.drawLine (0.0f, h - 3.0f, w, h - 3.0f);
    }
}

//==============================================================================
void NotificationList::addEntry (const juce::String& title, const juce::String& text, const juce::String& link,
                                 const juce::String& kind)
{
    // This is taken before the add, so it is null for the first entry.
    auto* previousLast = entries.getLast();
    auto* entry = entries.add (std::make_unique<NotificationEntry>());
    const auto n = entries.size();

    addAndMakeVisible (*entry);
    // Entry n goes at y = entryHeight * (n - 1). The third entry lands at 128 and the list becomes
    // 192 high.
    entry->setBounds (0, entryHeight * (n - 1), getWidth(), entryHeight);
    entry->setContent (title, text, link, kind);
    setSize (getWidth(), entryHeight * n);

    if (previousLast != nullptr)
    {
        previousLast->isLast = false;
        previousLast->repaint();
    }
}

void NotificationList::clear()
{
    // Deletes every entry. The height then drops to 0, so the surrounding viewport has nothing to
    // scroll.
    entries.clear();
    setSize (getWidth(), 0);
}
} // namespace kestra
