#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The corner and colours every rounded panel starts with. */
namespace PanelDefaults
{
inline constexpr int cornerSize = 3;
inline const juce::Colour fillColour { 0xff1f2020 };
inline const juce::Colour outlineColour { 0xff000000 };
/** Drawn one pixel lower than the outline, so it shows as a line under the bottom edge. */
inline const juce::Colour outerOutlineColour = juce::Colour (0xff232526).darker (0.1f);
} // namespace PanelDefaults

/** A rounded panel behind a group of controls: the fill, a 1-pixel outline and a lighter
    line under its bottom edge. Takes no mouse clicks, nor do its children. Owners may fade it
    with its animator. */
class RoundedBox : public juce::Component
{
public:
    RoundedBox();
    void paint (juce::Graphics&) override;

    int cornerSize = PanelDefaults::cornerSize;
    juce::Colour fillColour = PanelDefaults::fillColour;
    juce::Colour outlineColour = PanelDefaults::outlineColour;
    juce::Colour outerOutlineColour = PanelDefaults::outerOutlineColour;
    juce::ComponentAnimator animator;
};

/** The panel of the top bar: drawn as RoundedBox, not buffered, no animator. */
class KestraTopBox : public juce::Component
{
public:
    KestraTopBox();
    void paint (juce::Graphics&) override;

    int cornerSize = PanelDefaults::cornerSize;
    juce::Colour fillColour = PanelDefaults::fillColour;
    juce::Colour outlineColour = PanelDefaults::outlineColour;
    juce::Colour outerOutlineColour = PanelDefaults::outerOutlineColour;
};

/** The fill of a RoundedBox alone, to lie below other children of the owner. */
class RoundedBoxBack : public juce::Component
{
public:
    RoundedBoxBack();
    void paint (juce::Graphics&) override;
    void resized() override;

    int cornerSize = PanelDefaults::cornerSize;
    juce::Colour fillColour = PanelDefaults::fillColour;
};

/** The two outlines of a RoundedBox alone, to lie above other children of the owner. */
class RoundedBoxFront : public juce::Component
{
public:
    RoundedBoxFront();
    void paint (juce::Graphics&) override;
    void resized() override;

    int cornerSize = PanelDefaults::cornerSize;
    juce::Colour outlineColour = PanelDefaults::outlineColour;
    juce::Colour outerOutlineColour = PanelDefaults::outerOutlineColour;
};
} // namespace kestra

/** A rounded panel with a slightly lighter footer strip of footerHeight pixels, divided from
    the body by a line. */
class RoundedBoxWithSeparator : public juce::Component
{
public:
    RoundedBoxWithSeparator();
    void paint (juce::Graphics&) override;

    int cornerSize = kestra::PanelDefaults::cornerSize;
    int footerHeight = 30;
    juce::Colour fillColour = kestra::PanelDefaults::fillColour;
    juce::Colour outlineColour = kestra::PanelDefaults::outlineColour;
    juce::Colour outerOutlineColour = kestra::PanelDefaults::outerOutlineColour;
};
