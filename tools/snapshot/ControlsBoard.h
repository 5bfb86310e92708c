#pragma once

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/KestraLookAndFeel.h"

/** One board with every parameter-bound control of the toolkit in its states (knobs at rest,
    locked, with each kind of read-out and the edit bubble; switches and push buttons off, on
    and held; choice boxes with arrows, pictures and lock; filter boxes of each type; value
    and image selectors) bound to the processor's real parameters, and the menus the controls
    build, painted. For looking at in a screenshot. */
class ControlsBoard : public juce::Component
{
public:
    explicit ControlsBoard (VeskConvolver2AudioProcessor&);
    ~ControlsBoard() override;

    void paint (juce::Graphics&) override;

    static constexpr int width = 1100, height = 680;

private:
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType>, juce::Rectangle<int> bounds, const juce::String& caption = {});
    /** A caption above the control. */
    void addCaption (const juce::String& text, juce::Rectangle<int> control);
    void addTitle (const juce::String& text, int x, int y);

    kestra::KestraParameter* parameterNamed (const juce::String& name) const;

    void addKnobs();
    void addButtons();
    void addBoxes();
    void addFilterBoxes();
    void addSelectors();
    void addMenus();

    /** The menu's items as the style draws them, from the area's top left and as wide. */
    void paintMenu (juce::Graphics&, const juce::PopupMenu&, juce::Rectangle<int> area, int highlighted);

    VeskConvolver2AudioProcessor& processor;
    kestra::KestraLookAndFeel style;
    juce::Image background;
    std::vector<std::unique_ptr<juce::Component>> parts;

    struct PaintedMenu
    {
        juce::PopupMenu menu;
        juce::Point<int> topLeft;
        int width, highlighted;
    };
    std::vector<PaintedMenu> menus;
};
