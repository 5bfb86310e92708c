#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::test
{
/** What a drawing touched of an image larger than the drawn area, which sits margin pixels in
    from every side. */
struct Coverage
{
    int pixelsInside = 0;
    int pixelsOutside = 0;
    /** The highest alpha inside, 0..255. */
    int maxAlphaInside = 0;
};

inline constexpr int coverageMargin = 8;

/** Runs the drawing with the origin at the area's top left and no clip but the image's. */
inline Coverage drawUnclipped (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width + 2 * coverageMargin, height + 2 * coverageMargin, true);
    {
        juce::Graphics g (image);
        g.setOrigin (coverageMargin, coverageMargin);
        draw (g);
    }

    Coverage coverage;
    const juce::Rectangle<int> area (coverageMargin, coverageMargin, width, height);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto alpha = image.getPixelAt (x, y).getAlpha(); alpha > 0)
            {
                if (area.contains (x, y))
                {
                    ++coverage.pixelsInside;
                    coverage.maxAlphaInside = juce::jmax (coverage.maxAlphaInside, (int) alpha);
                }
                else
                {
                    ++coverage.pixelsOutside;
                }
            }

    return coverage;
}

/** A component's own paint, without the clip to its bounds that the framework would add. */
inline Coverage paintUnclipped (juce::Component& component)
{
    return drawUnclipped (component.getWidth(), component.getHeight(), [&component] (juce::Graphics& g) { component.paint (g); });
}

/** The component drawn as the framework draws it, at scale 1. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** A left-button press at a point of the component, as the mouse would deliver it. */
inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, position, now, 1, false };
}

/** Pumps the message loop until the condition holds; false when it still fails after the
    time-out (a generous bound that only a hang reaches). */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** A click as the button's own mouse handling makes it (a toggling button toggles, then the
    listeners hear of it), pumped until it has arrived; false when it never did. */
[[nodiscard]] inline bool clickAndWait (juce::Button& button)
{
    auto clicked = false;
    const auto previous = button.onClick;
    button.onClick = [&clicked] { clicked = true; };
    button.triggerClick();
    const auto arrived = pumpUntil ([&clicked] { return clicked; });
    button.onClick = previous;
    return arrived;
}
} // namespace vesk::test
