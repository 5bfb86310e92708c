#include "processor/Vst3ComponentHandler.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

Vst3ComponentHandler::~Vst3ComponentHandler()
{
    set (nullptr);
}

void Vst3ComponentHandler::set (Steinberg::FUnknown* hostObject)
{
    Steinberg::Vst::IComponentHandler* newHandler = nullptr;

    // The interface's id as its header spells it out, so that nothing here depends on where
    // the framework's VST3 client defines the SDK's interface ids.
    if (hostObject != nullptr
        && hostObject->queryInterface (Steinberg::Vst::IComponentHandler_iid, (void**) &newHandler) != Steinberg::kResultOk)
        newHandler = nullptr;

    if (handler != nullptr)
        handler->release();

    handler = newHandler;
}

bool Vst3ComponentHandler::requestLatencyAndTailReread()
{
    JUCE_ASSERT_MESSAGE_THREAD

    return handler != nullptr && handler->restartComponent (Steinberg::Vst::kLatencyChanged) == Steinberg::kResultOk;
}
