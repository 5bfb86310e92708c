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

void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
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
        processor.stopTimer (3); // its housekeeping would measure the tail of the settings instead
        processor.setIComponentHandler (&handler);
        EXPECT_EQ (handler.references, 2);

        processor.setTailLengthSeconds (1.5);
        pump();
        EXPECT_EQ (handler.restarts, (std::vector<int32> { Vst::kLatencyChanged }));

        processor.setTailLengthSeconds (1.5); // unchanged: nothing to ask
        pump();
        EXPECT_EQ (handler.restarts.size(), 1u);

        OtherHostObject other;
        processor.setIComponentHandler (&other);
        EXPECT_EQ (handler.references, 1);

        processor.setTailLengthSeconds (3.0);
        pump();
        EXPECT_EQ (handler.restarts.size(), 1u);

        processor.setIComponentHandler (&handler);
    }

    EXPECT_EQ (handler.references, 1);
}
