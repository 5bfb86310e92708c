/*
 * Declares the demo board: a component of fixed size that owns every part it shows. Its section
 * builders are defined in the board's main source, and its paint helpers are defined in the
 * pictures source.
 */
#pragma once

#include "toolkit/ConnectorLines.h"
#include "toolkit/EffectPreview.h"
#include "toolkit/KestraBubble.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/NavigationLookAndFeel.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/VerticalSeparator.h"
#include "toolkit/WaveShaperMonitor.h"

/** One board that shows every look-and-feel widget, painted decoration and embedded picture
    of the toolkit, each with a caption, for looking at in a screenshot. */
class DemoBoard : public juce::Component
{
public:
    DemoBoard();
    ~DemoBoard() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /* The constructor sets this size, and every hard-coded coordinate in both sources assumes it. */
    static constexpr int width = 1100, height = 760;

private:
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption = {});

    /* Returns the added button so that callers can chain extra settings such as enabling or
       connected edges. */
    juce::TextButton& addButton (juce::LookAndFeel& style, const juce::String& text, bool on, juce::Rectangle<int> bounds,
                                 const juce::String& caption = {});
    void addCaption (const juce::String& text, juce::Rectangle<int> above);

    void addTopBar();
    void addKestraWidgets();
    void addListWidgets();
    void addNavigationWidgets();
    void addDecorations();
    void addPictureCaptions();

    void paintImages (juce::Graphics&);
    void paintTopBarPictures (juce::Graphics&);
    void paintPopupMenu (juce::Graphics&, juce::Rectangle<int> area);
    void paintTooltip (juce::Graphics&, juce::Point<int> pointer);
    void paintFrequencyGrid (juce::Graphics&, juce::Rectangle<int> area);

    /* These look-and-feels are shared by the parts. Being declared before parts, they are
       destroyed after it. */
    kestra::KestraLookAndFeel kestraLookAndFeel;
    ListLookAndFeel listLookAndFeel;
    NavigationLookAndFeel navigationLookAndFeel;

    juce::Image background;
    /* Owns every child in the order it was added, which is also the order in which they stack. */
    std::vector<std::unique_ptr<juce::Component>> parts;
    /* A SafePointer that becomes null if the resizer component is deleted. */
    juce::Component::SafePointer<juce::Component> corner;
};
