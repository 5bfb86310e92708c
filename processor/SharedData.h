#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** What every processor of the process shares: the editor's background picture, decoded once
    while any processor lives. */
class SharedData
{
public:
    SharedData();

    /** The background picture at twice the editor's design size (2200 x 1400). */
    const juce::Image backgroundImage;

    /** The living instance, or a new one when none lives. [any thread] */
    static std::shared_ptr<SharedData> getInstance();

    JUCE_DECLARE_NON_COPYABLE (SharedData)
};
