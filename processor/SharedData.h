#pragma once

#include "toolkit/EmbeddedImages.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** What every processor of the process shares: the editor's pictures. Building a processor
    decodes none of them; each is decoded when an editor first needs it and then kept for every
    later editor of the process while any processor lives. */
class SharedData
{
public:
    SharedData() = default;

    /** The background picture at twice the editor's design size (2200 x 1400). [any thread but
        the audio thread] */
    juce::Image backgroundImage() const;

    /** The living instance, or a new one when none lives. [any thread] */
    static std::shared_ptr<SharedData> getInstance();

private:
    kestra::EmbeddedImages::Keeper keeper;

    JUCE_DECLARE_NON_COPYABLE (SharedData)
};
