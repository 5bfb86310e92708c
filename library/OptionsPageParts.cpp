/*
 * Gives the SETTINGS and EXPORT pages one look and one way to save. The style functions set a
 * RoundedBox's corner and colours, or a TextEditor's font and colour. placeBox and the add
 * functions style a control, place it and add it to the page. SettingsSaver saves the processor's
 * global settings, then reports through the page's BrowserInteraction any save problems gathered
 * since the last report.
 */
#include "library/OptionsPageParts.h"

#include "processor/SettingsSaveQueue.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedFonts.h"

namespace vesk::library::OptionsPageParts
{
void stylePanel (kestra::RoundedBox& panel)
{
    panel.cornerSize = 9;
    panel.fillColour = juce::Colour (0xff202c39);
    panel.outlineColour = juce::Colour (0xff000000);
    panel.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
}

void styleFieldBackground (kestra::RoundedBox& background, int cornerSize)
{
    background.cornerSize = cornerSize;
    background.fillColour = juce::Colour (0xff18191a);
    background.outlineColour = juce::Colour (0xff000000);
    background.outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
}

void styleEntry (juce::TextEditor& entry)
{
    entry.setMultiLine (false);
    entry.setFont (kestra::EmbeddedFonts::regular (14.0f));
    entry.setColour (juce::TextEditor::textColourId, textColour);
    // setFont and the textColourId colour cover only text typed later; these two calls also
    // restyle text already in the entry.
    entry.applyColourToAllText (textColour);
    entry.applyFontToAllText (kestra::EmbeddedFonts::regular (14.0f));
}

void placeBox (kestra::KestraBox& box, kestra::RoundedBox& background, juce::Rectangle<int> backgroundBounds,
               juce::ComboBox::Listener& listener)
{
    styleFieldBackground (background, 2);
    background.setBounds (backgroundBounds);

    box.setupForParameter (nullptr, backgroundBounds.getX(), backgroundBounds.getY() - 1, backgroundBounds.getWidth(), 22);
    box.lockEnabled = false;
    box.randomLockEnabled = false;
    // Removing before adding leaves the listener registered once, however often the box is placed
    // again.
    box.removeListener (&listener);
    box.addListener (&listener);
}

juce::Label& addFieldLabel (juce::Component& page, juce::OwnedArray<juce::Label>& list, const juce::String& text,
                            juce::Rectangle<int> bounds)
{
    return addLabel (page, list, text, bounds, kestra::EmbeddedFonts::regular (14.0f), juce::Justification::centredLeft);
}

void addSection (juce::Component& page, juce::OwnedArray<juce::Label>& list, LabelBracket& bracket,
                 const juce::String& text, juce::Rectangle<int> bounds, int gap)
{
    addLabel (page, list, text, bounds, kestra::EmbeddedFonts::bold (14.0f), juce::Justification::centred);
    bracket.labelGap = gap;
    bracket.setBounds (bounds);
    page.addAndMakeVisible (bracket);
}

bool SettingsSaver::save (BrowserInteraction& interaction)
{
    // The save runs before the problems are taken, so a problem from this very write is among
    // them.
    const auto saved = processor.saveGlobalSettings();

    // Told here, in the page the person works in, rather than later by the processor; a file
    // whose writes keep failing is told of once until one succeeds.
    if (const auto message = VeskConvolver2AudioProcessor::describeSettingsSaveProblems (kestra::takeSettingsSaveProblems());
        message.isNotEmpty())
        interaction.showMessage (juce::MessageBoxIconType::WarningIcon, "Problem saving Settings", message);

    // The result is the processor's own, whether or not a warning was shown.
    return saved;
}
} // namespace vesk::library::OptionsPageParts
