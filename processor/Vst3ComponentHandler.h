#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IComponentHandler;
}

/** The VST3 host's component handler, as the framework's VST3 client hands it to the processor
    (juce::VST3ClientExtensions::setIComponentHandler), kept so that the processor can ask the
    host to read its tail again.

    The framework tells a VST3 host of a latency change only when the latency in samples
    changed, and has no way at all to tell it of a new tail; hosts read the tail again when the
    plug-in asks for a restart with kLatencyChanged, which this sends itself.

    Holds a reference to the handler while it keeps it. In the CLAP deliverable nothing ever
    hands it one, and it stays empty.

    Thread contract: message thread only (VST3 asks for restarts from the UI thread).
*/
class Vst3ComponentHandler
{
public:
    Vst3ComponentHandler() = default;
    ~Vst3ComponentHandler();

    /** Keeps the host's handler, when the object offers one; null forgets it. */
    void set (Steinberg::FUnknown* hostObject);

    /** Asks the host to restart the component so that it reads latency and tail again.
        Returns false when there is no handler to ask, or the host refused. */
    bool requestLatencyAndTailReread();

private:
    Steinberg::Vst::IComponentHandler* handler = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Vst3ComponentHandler)
};
