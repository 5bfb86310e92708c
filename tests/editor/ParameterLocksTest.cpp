#include "editor/LFOBoxComponent.h"
#include "editor/RoutingWindow.h"

#include "EditorTestFixture.h"

#include "BinaryData.h"

// Padlocks that lock: the routing pop-up's knobs share the locks of the window's own Balance, Mix
// and Output knobs, they and the LFO boxes reach the processor's one lock list through the
// window's lock commands, and a preset file then leaves their parameters alone.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using RW = RoutingWindow;

/** The window's side of the lock commands, as the window keeps the list: its own Balance, Mix
    and Output knobs and its four LFO boxes, the lock list rebuilt from them on every lock
    message, and Lock All and Unlock All applied to all of them. */
class LockingWindow : public juce::ActionListener
{
public:
    explicit LockingWindow (Processor& p) : processor (p)
    {
        const auto strip = juce::ImageCache::getFromMemory (BinaryData::big_knob_lite_png, BinaryData::big_knob_lite_pngSize);

        for (int i = 0; i < RW::numKnobs; ++i)
        {
            auto& knob = knobs[(size_t) i];
            knob.setupForParameter (&routingParameter (processor, i), strip, 129, 0, 0);
            knob.addActionListener (this);
            knobPointers[(size_t) i] = &knob;
        }

        for (int lfo = 0; lfo < Processor::numLfos; ++lfo)
        {
            auto& box = lfoBoxes[(size_t) lfo];
            box.setParameters (processor.lfoParameters[Processor::lfoWaveRow][(size_t) lfo],
                               dynamic_cast<kestra::KestraParameterFloat*> (processor.lfoParameters[Processor::lfoPhaseRow][(size_t) lfo]));
            box.addActionListener (this);
        }
    }

    void actionListenerCallback (const juce::String& message) override
    {
        if (message == kestra::ControlCommands::lockAllMessage || message == kestra::ControlCommands::unlockAllMessage)
        {
            const auto lock = message == kestra::ControlCommands::lockAllMessage;

            for (auto& knob : knobs)
            {
                knob.locked = knob.randomLocked = lock;
                knob.updateLockOverlay();
            }

            for (auto& box : lfoBoxes)
            {
                box.locked = lock;
                box.updateLockOverlay();
            }
        }

        processor.lockedParameterNames.clear();

        for (const auto& knob : knobs)
            if (knob.parameter != nullptr && knob.locked)
                processor.lockedParameterNames.add (knob.parameterName);

        for (const auto& box : lfoBoxes)
            if (box.locked)
                processor.lockedParameterNames.addArray (box.getParameterNames());

        processor.parameterLockText = processor.lockedParameterNames.joinIntoString ("|");
    }

    Processor& processor;
    std::array<kestra::KestraKnob, RW::numKnobs> knobs;
    std::array<kestra::KestraKnob*, RW::numKnobs> knobPointers {};
    std::array<LFOBoxComponent, Processor::numLfos> lfoBoxes;
};

class Locks : public RoutingWindowTest
{
protected:
    void addControls() override
    {
        RoutingWindowTest::addControls();
        routing.shareLocksWith (lockingWindow.knobPointers);
    }

    // The routing pop-up, built first, goes last: it lets go of the window's knobs first.
    void TearDown() override
    {
        routing.shareLocksWith ({});
        RoutingWindowTest::TearDown();
    }

    kestra::KestraParameter& lfoParameter (Processor& p, Processor::LfoRow row, int lfo)
    {
        return *p.lfoParameters[(size_t) row][(size_t) lfo];
    }

    /** Writes a preset of another sound and loads it here. */
    void loadPresetOf (const std::function<void (Processor&)>& setUp)
    {
        Processor source;
        setUp (source);
        const auto file = folder.get().getChildFile ("Other.mvp");
        source.getPresetXML (false)->writeTo (file);
        processor.loadPresetFile (file.getFullPathName());
    }

    const kestra::ControlCommands::CommandNumbers knobCommands =
        kestra::ControlCommands::numbersFor (kestra::ControlCommands::Kind::knob);
    ScopedTempFolder folder;
    LockingWindow lockingWindow { processor };
};
} // namespace

TEST_F (Locks, aPadlockedRoutingKnobOrLfoBoxKeepsItsParametersThroughAPresetLoad)
{
    routing.knobs[RW::balance1].handleMenuResult (knobCommands.lock);
    lockingWindow.lfoBoxes[0].handleMenuResult (5);
    pumpMessages();
    pumpMessages(); // the routing knob's message, then its window knob's

    EXPECT_EQ (processor.lockedParameterNames, juce::StringArray ({ "Balance 1", "LFO Wave IR1-A", "LFO Phase IR1-A" }));
    EXPECT_EQ (processor.parameterLockText, "Balance 1|LFO Wave IR1-A|LFO Phase IR1-A");

    const auto set = [this] (Processor& p, float balance, float mix, int wave, float phase, int otherWave)
    {
        const auto& waves = *dynamic_cast<kestra::KestraParameterChoice*> (p.lfoParameters[Processor::lfoWaveRow][0]);
        p.slotParameters[Processor::balanceRow][0]->setValueNotifyingHost (balance);
        p.slotParameters[Processor::mixRow][0]->setValueNotifyingHost (mix);
        lfoParameter (p, Processor::lfoWaveRow, 0).setValueNotifyingHost (waves.convertTo0to1 ((float) wave));
        lfoParameter (p, Processor::lfoPhaseRow, 0).setValueNotifyingHost (phase);
        lfoParameter (p, Processor::lfoWaveRow, 1).setValueNotifyingHost (waves.convertTo0to1 ((float) otherWave));
    };

    set (processor, 0.9f, 0.8f, 2, 0.1f, 1);
    const auto before = [this] (Processor::LfoRow row, int lfo) { return lfoParameter (processor, row, lfo).getValue(); };
    const auto wave = before (Processor::lfoWaveRow, 0), phase = before (Processor::lfoPhaseRow, 0);

    loadPresetOf ([&set] (Processor& p) { set (p, 0.2f, 0.3f, 5, 0.7f, 3); });

    EXPECT_FLOAT_EQ (processor.slotParameters[Processor::balanceRow][0]->getValue(), 0.9f) << "locked in the routing pop-up";
    EXPECT_FLOAT_EQ (before (Processor::lfoWaveRow, 0), wave) << "locked on the LFO box";
    EXPECT_FLOAT_EQ (before (Processor::lfoPhaseRow, 0), phase) << "locked on the LFO box";
    EXPECT_NEAR (processor.slotParameters[Processor::mixRow][0]->getValue(), 0.3f, 1.0e-6f) << "not locked";
    EXPECT_EQ (lfoParameter (processor, Processor::lfoWaveRow, 1).getCurrentValueAsText(), "RAMP DOWN") << "not locked";
}

TEST_F (Locks, lockAllAndUnlockAllReachTheLfoBoxesAndTheRoutingKnobs)
{
    lockingWindow.lfoBoxes[2].handleMenuResult (7);
    pumpMessages();

    EXPECT_EQ (processor.lockedParameterNames.size(), RW::numKnobs + 2 * Processor::numLfos);

    for (const auto& box : lockingWindow.lfoBoxes)
    {
        EXPECT_TRUE (box.locked);
        EXPECT_TRUE (box.lockOverlay.isVisible());

        for (const auto& name : box.getParameterNames())
            EXPECT_TRUE (processor.lockedParameterNames.contains (name)) << name;
    }

    routing.refreshFromParameters();

    for (const auto& knob : routing.knobs)
    {
        EXPECT_TRUE (knob.locked);
        EXPECT_TRUE (knob.lockOverlay.isVisible());
    }

    routing.knobs[RW::output2].handleMenuResult (knobCommands.unlockAll);
    pumpMessages();
    pumpMessages();
    routing.refreshFromParameters();

    EXPECT_TRUE (processor.lockedParameterNames.isEmpty());
    EXPECT_FALSE (lockingWindow.lfoBoxes[0].lockOverlay.isVisible());
    EXPECT_FALSE (routing.knobs[RW::balance1].locked);
    EXPECT_FALSE (routing.knobs[RW::balance1].lockOverlay.isVisible());
}

TEST_F (Locks, routingKnobsShareTheLocksOfTheWindowsKnobs)
{
    auto& knob = routing.knobs[RW::mix2];
    auto& windowKnob = lockingWindow.knobs[RW::mix2];

    // Locking here locks the window's knob, which tells the window.
    knob.handleMenuResult (knobCommands.lock);
    pumpMessages();
    pumpMessages();
    EXPECT_TRUE (windowKnob.locked);
    EXPECT_TRUE (windowKnob.randomLocked);
    EXPECT_EQ (processor.lockedParameterNames, juce::StringArray ("Mix 2"));

    // A refresh that comes between an unlock here and its message does not undo it.
    knob.handleMenuResult (knobCommands.unlock);
    routing.refreshFromParameters();
    EXPECT_FALSE (knob.locked);
    pumpMessages();
    pumpMessages();
    EXPECT_FALSE (windowKnob.locked);
    EXPECT_TRUE (processor.lockedParameterNames.isEmpty());

    // The window's locks show here at the next refresh.
    lockingWindow.knobs[RW::output1].handleMenuResult (knobCommands.lock);
    EXPECT_FALSE (routing.knobs[RW::output1].locked);
    routing.refreshFromParameters();
    EXPECT_TRUE (routing.knobs[RW::output1].locked);
    EXPECT_TRUE (routing.knobs[RW::output1].lockOverlay.isVisible());
    EXPECT_FALSE (routing.knobs[RW::output2].locked);
}
