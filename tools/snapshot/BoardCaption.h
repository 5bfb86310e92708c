#pragma once

#include "toolkit/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The small grey caption the snapshot boards put beside what they show, centred on a control
    of the given width and at least as wide as its text. */
inline std::pair<std::unique_ptr<juce::Label>, int> makeBoardCaption (const juce::String& text, int controlWidth)
{
    auto caption = std::make_unique<juce::Label> (juce::String(), text);
    caption->setFont (kestra::EmbeddedFonts::regular (11.0f));
    caption->setColour (juce::Label::textColourId, juce::Colour (0xffb3b7bb));
    caption->setJustificationType (juce::Justification::centredTop);
    caption->setBorderSize ({});
    const auto width = juce::jmax (controlWidth, caption->getFont().getStringWidth (text) + 4);
    return { std::move (caption), width };
}
