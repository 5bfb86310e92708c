#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
/** Counts the repaints that reach a component while the counter lives, with the areas asked for
    (in the component's coordinates). It stands in for the component's cached image, so it sees
    the component's own repaints and those its visible children pass up; a component that was
    buffered to an image draws unbuffered once the counter is gone. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        auto image = std::make_unique<Image> (*this);
        component.setCachedComponentImage (image.release());
        reset(); // installing it repaints once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const noexcept { return repaints; }
    const juce::RectangleList<int>& getAreas() const noexcept { return areas; }

    void reset()
    {
        repaints = 0;
        areas.clear();
    }

private:
    struct Image : juce::CachedComponentImage
    {
        explicit Image (RepaintCounter& o) : owner (o) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.component.getLocalBounds()); }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++owner.repaints;
            owner.areas.add (area);
            return true;
        }

        void releaseResources() override {}

        RepaintCounter& owner;
    };

    juce::Component& component;
    int repaints = 0;
    juce::RectangleList<int> areas;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};
} // namespace vesk::test
