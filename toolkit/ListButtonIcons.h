#pragma once

#include <juce_graphics/juce_graphics.h>

/** The vector icons that ListLookAndFeel draws in place of a button's text. */
namespace kestra::ListButtonIcons
{
/** Draws the icon of the key in the current colour into a w x h button, the icon's shape
    chosen by the toggle state where it has two. Returns false, drawing nothing, when the text
    is no icon key ("+" and any ordinary text are drawn as text by the caller); "irEnable_icon"
    is a key whose icon is empty. */
bool draw (juce::Graphics&, const juce::String& key, bool toggledOn, int w, int h);
} // namespace kestra::ListButtonIcons
