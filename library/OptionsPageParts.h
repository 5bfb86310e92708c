#pragma once

#include "library/BrowserInteraction.h"
#include "toolkit/KestraBox.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/RoundedBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VeskConvolver2AudioProcessor;

/** What the SETTINGS and EXPORT pages draw and do alike: their panel, field backgrounds,
    entries, choice boxes, labels and section titles, and saving the global settings.
    [message thread] */
namespace vesk::library::OptionsPageParts
{
/** The colour of every text on the pages. */
inline const juce::Colour textColour { 0xffd0d5d8 };

/** The page panel: corner 9, fill 0xff202c39, black edge, lower edge 0xff373938 at alpha 0.5. */
void stylePanel (kestra::RoundedBox&);

/** The dark field behind an entry (corner 3) or a choice box (corner 2). */
void styleFieldBackground (kestra::RoundedBox&, int cornerSize);

/** A single-line entry in plain 14 and the page's text colour. */
void styleEntry (juce::TextEditor&);

/** A choice box bound to no parameter, without lock menu, reporting to the listener, placed
    one pixel above its background with the background's x and width and 22 high. */
void placeBox (kestra::KestraBox&, kestra::RoundedBox& background, juce::Rectangle<int> backgroundBounds,
               juce::ComboBox::Listener&);

/** A label of the page's text colour made, added to the page and kept in list. */
template <typename LabelType = juce::Label>
LabelType& addLabel (juce::Component& page, juce::OwnedArray<juce::Label>& list, const juce::String& text,
                     juce::Rectangle<int> bounds, const juce::Font& font, juce::Justification justification)
{
    auto* label = new LabelType();
    list.add (label);
    label->setText (text, juce::dontSendNotification);
    label->setFont (font);
    label->setJustificationType (justification);
    label->setColour (juce::Label::textColourId, textColour);
    label->setBorderSize ({});
    label->setInterceptsMouseClicks (false, false);
    label->setBounds (bounds);
    page.addAndMakeVisible (label);
    return *label;
}

/** A field label: plain 14, left-justified. */
juce::Label& addFieldLabel (juce::Component& page, juce::OwnedArray<juce::Label>& list, const juce::String& text,
                            juce::Rectangle<int> bounds);

/** A section title (bold 14, centred) with its bracket on the same bounds, gap pixels open. */
void addSection (juce::Component& page, juce::OwnedArray<juce::Label>& list, LabelBracket& bracket,
                 const juce::String& text, juce::Rectangle<int> bounds, int gap);

/** Saves the processor's global settings and tells the person when that fails, with the
    file's path and the system's reason. A failure is shown once, and again only after a write
    of that file has succeeded in between, so a page that saves on every keystroke does not pile
    up message boxes. */
class SettingsSaver
{
public:
    explicit SettingsSaver (VeskConvolver2AudioProcessor& p) : processor (p) {}

    /** The save's result. */
    bool save (BrowserInteraction&);

private:
    VeskConvolver2AudioProcessor& processor;
};
} // namespace vesk::library::OptionsPageParts
