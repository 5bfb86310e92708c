#include "processor/VeskConvolver2AudioProcessor.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace Steinberg;

/** A host's component handler that records the restarts it is asked for and counts references. */
struct RecordingHandler : Vst::IComponentHandler
{
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler_iid) || FUnknownPrivate::iidEqual (wanted, FUnknown_iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        restarts.push_back (flags);
        return kResultOk;
    }

    int references = 1;
    std::vector<int32> restarts;
};

/** A host object that offers no component handler. */
struct OtherHostObject : FUnknown
{
    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** Sets "Pre-Delay 1" and lets the processor's message poll run once, as the message loop
    would run it. */
void setPreDelay (VeskConvolver2AudioProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == "Pre-Delay 1")
            parameter->setValueNotifyingHost (normalised);

    processor.timerCallback (VeskConvolver2AudioProcessor::messagePollTimerId);
}
} // namespace

// The framework's VST3 client hands the processor the host's handler; each new tail then asks
// the host for a restart with kLatencyChanged, the one way a VST3 host reads a tail again. The
// handler is held while kept and let go afterwards.
TEST (Vst3ComponentHandler, aNewTailAsksTheHostToReadItAgain)
{
    RecordingHandler handler;
    {
        VeskConvolver2AudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        processor.setIComponentHandler (&handler);
        EXPECT_EQ (handler.references, 2);

        setPreDelay (processor, 0.6f);
        EXPECT_EQ (handler.restarts, (std::vector<int32> { Vst::kLatencyChanged }));

        setPreDelay (processor, 0.6f); // unchanged: nothing to ask
        EXPECT_EQ (handler.restarts.size(), 1u);

        OtherHostObject other;
        processor.setIComponentHandler (&other);
        EXPECT_EQ (handler.references, 1);

        setPreDelay (processor, 0.2f);
        EXPECT_EQ (handler.restarts.size(), 1u);

        processor.setIComponentHandler (&handler);
    }

    EXPECT_EQ (handler.references, 1);
}
