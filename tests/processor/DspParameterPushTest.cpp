/*
 * Checks how the processor turns its parameter values into a push and what the push does once the
 * audio side adopts it. DspParameterPush::read builds a Targets snapshot straight from the
 * parameters. updateDSPParameters posts a push, and applyDSPParameters adopts it into the EQ
 * sections, crossfaders, output stage and the two convolution engines. The engines are checked for
 * the IR edit sets they store and for when a rebuild gets armed. Each case builds a fresh
 * processor, sets its parameters through setValue, then runs read, or update followed by apply,
 * before it inspects the results.
 */
#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/IrEditSets.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Targets = DspParameterPush::Targets;

// Sends the value through the normalised helper when the case gives a slider position, and through
// the plain helper when it gives a value in the parameter's own units.
void setValue (Processor& p, const juce::String& name, float value, bool normalised)
{
    if (normalised)
        vesk::test::setNormalised (p, name, value);
    else
        vesk::test::setPlain (p, name, value);
}

using vesk::test::setPlain;

// One parameter to set by name. Most cases give plain values, so normalised defaults to false.
struct Setting
{
    const char* name;
    float value;
    bool normalised = false; // value is a normalised position rather than a plain value
};
} // namespace

// Each case sets a few parameters on a new processor and checks only the Targets fields they
// should reach. Slot and LFO indices start at zero, so "IR2" is slots[1] and "IR2-B" is lfos[3].
TEST (DspParameterPush, parameterValuesBecomeTargets)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
        std::function<void (const Targets&)> check;
    };

    const Case cases[] {
        { "HighPass 4-pole runs two high-pass stages", { { "Filter Type IR1", 3.0f } },
          [] (const Targets& t) { EXPECT_EQ (t.slots[0].filterOutput, StateVariableFilter::highPass); EXPECT_TRUE (t.slots[0].filterFourPole); } },
        { "BandPass 2-pole is one unit-gain band-pass", { { "Filter Type IR2", 4.0f } },
          [] (const Targets& t) { EXPECT_EQ (t.slots[1].filterOutput, StateVariableFilter::unitGainBandPass); EXPECT_FALSE (t.slots[1].filterFourPole); } },
        { "Notch 4-pole", { { "Filter Type IR1", 7.0f } },
          [] (const Targets& t) { EXPECT_EQ (t.slots[0].filterOutput, StateVariableFilter::notch); EXPECT_TRUE (t.slots[0].filterFourPole); } },
        { "LowPass 2-pole", { { "Filter Type IR1", 0.0f } },
          [] (const Targets& t) { EXPECT_EQ (t.slots[0].filterOutput, StateVariableFilter::lowPass); EXPECT_FALSE (t.slots[0].filterFourPole); } },
        { "cutoff and resonance from the parameters", { { "Filter Cutoff IR1", 1000.0f }, { "Filter Resonance IR1", 0.5f } },
          [] (const Targets& t)
          {
              // Without an LFO on the cutoff or resonance, both come from the parameters rather
              // than from modulation.
              EXPECT_TRUE (t.slots[0].cutoffFromParameter && t.slots[0].resonanceFromParameter);
              EXPECT_NEAR (t.slots[0].filterCutoffHz, 1000.0f, 1.0f);
              // The push carries 0.49 for a plain resonance of 0.5, so the value is mapped rather
              // than copied.
              EXPECT_NEAR (t.slots[0].filterResonance, 0.49f, 1.0e-5f);
          } },
        { "the A LFO on the cutoff takes it over", { { "LFO Enable IR1-A", 1.0f }, { "LFO Destination IR1-A", 13.0f } },
          [] (const Targets& t) { EXPECT_FALSE (t.slots[0].cutoffFromParameter); EXPECT_TRUE (t.slots[0].resonanceFromParameter); EXPECT_TRUE (t.slots[1].cutoffFromParameter); } },
        { "a disabled A LFO does not", { { "LFO Enable IR2-A", 0.0f }, { "LFO Destination IR2-A", 13.0f } },
          [] (const Targets& t) { EXPECT_TRUE (t.slots[1].cutoffFromParameter); } },
        { "the A LFO on the resonance", { { "LFO Enable IR2-A", 1.0f }, { "LFO Destination IR2-A", 14.0f } },
          [] (const Targets& t) { EXPECT_TRUE (t.slots[1].cutoffFromParameter); EXPECT_FALSE (t.slots[1].resonanceFromParameter); } },
        { "the B LFO leaves the push alone", { { "LFO Enable IR1-B", 1.0f }, { "LFO Destination IR1-B", 13.0f } },
          [] (const Targets& t) { EXPECT_TRUE (t.slots[0].cutoffFromParameter); } },
        { "LFO rate at its lowest", { { "LFO Rate IR1-A", 0.0f, true } },
          [] (const Targets& t) { EXPECT_NEAR (t.lfos[0].rateHz, 0.01, 1.0e-9); EXPECT_TRUE (t.lfos[0].freeRate); } },
        { "LFO rate at its highest", { { "LFO Rate IR2-B", 1.0f, true } },
          [] (const Targets& t) { EXPECT_NEAR (t.lfos[3].rateHz, 50.0, 1.0e-3); } },
        { "a synced LFO keeps its tempo rate", { { "LFO Sync IR2-A", 1.0f } },
          [] (const Targets& t) { EXPECT_FALSE (t.lfos[1].freeRate); EXPECT_TRUE (t.lfos[0].freeRate); } },
        { "LFO shape and level", { { "LFO Wave IR1-B", 9.0f }, { "LFO Amount IR1-B", 0.75f } },
          [] (const Targets& t) { EXPECT_EQ (t.lfos[2].shape, 9); EXPECT_FLOAT_EQ (t.lfos[2].level, 0.75f); } },
        { "a disabled chorus runs dry", { { "Chorus Enable", 0.0f }, { "Chorus Mix", 1.0f } },
          [] (const Targets& t) { EXPECT_EQ (t.chorusMix, 0.0f); } },
        { "an enabled chorus mixes", { { "Chorus Enable", 1.0f }, { "Chorus Mix", 0.6f }, { "Chorus Depth", 0.3f } },
          [] (const Targets& t) { EXPECT_FLOAT_EQ (t.chorusMix, 0.6f); EXPECT_FLOAT_EQ (t.chorusDepth, 0.3f); } },
        { "a disabled phaser runs dry", { { "Phaser Enable", 0.0f }, { "Phaser Mix", 0.8f } },
          [] (const Targets& t) { EXPECT_EQ (t.phaserMix, 0.0f); } },
        { "an enabled phaser mixes", { { "Phaser Enable", 1.0f }, { "Phaser Mix", 0.8f }, { "Phaser Feedback", 0.1f } },
          [] (const Targets& t) { EXPECT_FLOAT_EQ (t.phaserMix, 0.8f); EXPECT_FLOAT_EQ (t.phaserFeedback, 0.1f); } },
        { "compressor curves", { { "Compressor Threshold", 0.5f }, { "Compressor Attack", 0.5f }, { "Compressor Release", 1.0f } },
          [] (const Targets& t)
          {
              // Plain values of 0.5, 0.5 and 1.0 come out as -50 dB, 75 ms and 3000 ms, so each
              // control is mapped onto its own curve.
              EXPECT_FLOAT_EQ (t.compressorThresholdDb, -50.0f);
              EXPECT_FLOAT_EQ (t.compressorAttackMs, 75.0f);
              EXPECT_FLOAT_EQ (t.compressorReleaseMs, 3000.0f);
          } },
        { "wave shaper targets", { { "Waveshaper Shape", 1.0f }, { "Waveshaper Ceiling", 0.4f } },
          [] (const Targets& t) { EXPECT_FLOAT_EQ (t.waveshaperDrive, 20.1f); EXPECT_FLOAT_EQ (t.waveshaperCeiling, 0.4f); } },
        { "Bypass off bypasses", { { "Bypass", 0.0f } }, [] (const Targets& t) { EXPECT_TRUE (t.bypassed); } },
        { "IR Bypass 2 off bypasses slot 2 only", { { "IR Bypass 2", 0.0f } },
          [] (const Targets& t) { EXPECT_TRUE (t.slots[1].irBypassed); EXPECT_FALSE (t.slots[0].irBypassed); EXPECT_FALSE (t.bypassed); } },
        { "EQ values in argument order", { { "EQ Band3 Gain 2", -6.0f }, { "EQ LowPass Q 2", 2.0f } },
          [] (const Targets& t) { EXPECT_FLOAT_EQ ((float) t.slots[1].eq[7], -6.0f); EXPECT_NEAR (t.slots[1].eq[12], 2.0, 1.0e-4); EXPECT_FLOAT_EQ (t.slots[1].eqNormalised[7], 0.375f); } },
    };

    // Each case gets a new processor so that settings from an earlier case cannot leak into a
    // later one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor p;

        for (const auto& s : c.settings)
            setValue (p, s.name, s.value, s.normalised);

        // read works on the processor as constructed, with no prepareToPlay, and returns the
        // Targets by value for the check.
        c.check (DspParameterPush::read (p));
    }
}

// Update and apply run on a prepared processor, then each case compares both engines' stored edit
// sets with the neutral set plus the case's own edits.
TEST (DspParameterPush, parameterValuesBecomeTheEnginesIrEditSets)
{
    // What a processor with untouched parameters hands each engine.
    auto neutral = vesk::test::unchangedIrEdit();
    // These three fields differ from the unchanged edit that the helper returns. A processor with
    // untouched parameters reports a low-pass type, a 20000 Hz cutoff and a resonance of 0.207.
    neutral.filterType = 0;
    neutral.filterCutoff = 20000.0f;
    neutral.filterResonance = 0.207f;

    // The edit that filterAt1kHzSettings should produce when the filter sits inside the IR. A
    // normalised resonance of 0.5 arrives as 0.49.
    const auto filterAt1kHz = [] (kestra::IrEditParameters& e)
    {
        e.filterOn = true;
        e.filterType = 5;
        e.filterCutoff = 1000.0f;
        e.filterResonance = 0.49f;
    };

    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
        int slot;                                           // the other slot must stay neutral
        std::function<void (kestra::IrEditParameters&)> edit; // applied to the neutral set
    };

    // These are shared by the four filter-mode cases, so the mode and enable settings alone decide
    // whether the filter reaches the edit set.
    const std::vector<Setting> filterAt1kHzSettings { { "Filter Type IR1", 5.0f }, { "Filter Cutoff IR1", 1000.0f },
                                                      { "Filter Resonance IR1", 0.5f, true } };
    // Takes the extra settings by value and appends the shared filter settings, so the mode and
    // enable values are set before type, cutoff and resonance.
    const auto withFilter = [&filterAt1kHzSettings] (std::vector<Setting> extra)
    {
        extra.insert (extra.end(), filterAt1kHzSettings.begin(), filterAt1kHzSettings.end());
        return extra;
    };

    // In these cases the filter changes the edit set only in mode 1 (inside the IR) and only when
    // it is enabled. Modes 0 and 2, or a disabled filter, leave the set neutral.
    const Case cases[] {
        { "untouched parameters", {}, 0, [] (auto&) {} },
        { "reverse and invert", { { "Reverse 2", 1.0f }, { "Phase Invert 2", 1.0f } }, 1,
          [] (auto& e) { e.reverse = true; e.invertPhase = true; } },
        { "gain plain, the trims and fades normalised",
          { { "Gain 1", 2.0f }, { "Pitch 1", 0.25f, true }, { "Start 1", 0.1f, true }, { "End 1", 0.8f, true },
            { "Fade In 1", 0.2f, true }, { "Fade In Curve 1", 0.3f, true }, { "Fade Out 1", 0.7f, true },
            { "Fade Out Curve 1", 0.9f, true } },
          0,
          [] (auto& e)
          {
              e.gain = 2.0f;
              e.pitch = 0.25f;
              e.start = 0.1f;
              e.end = 0.8f;
              e.fadeInLength = 0.2f;
              e.fadeInCurve = 0.3f;
              e.fadeOutStart = 0.7f;
              e.fadeOutCurve = 0.9f;
          } },
        { "mode IR, enabled: the filter shapes the IR",
          withFilter ({ { "Filter Mode IR1", 1.0f }, { "Filter Enable IR1", 1.0f } }), 0, filterAt1kHz },
        { "mode IR, disabled", withFilter ({ { "Filter Mode IR1", 1.0f }, { "Filter Enable IR1", 0.0f } }), 0, [] (auto&) {} },
        { "mode Pre IR, enabled", withFilter ({ { "Filter Mode IR1", 0.0f }, { "Filter Enable IR1", 1.0f } }), 0, [] (auto&) {} },
        { "mode Post IR, enabled", withFilter ({ { "Filter Mode IR1", 2.0f }, { "Filter Enable IR1", 1.0f } }), 0, [] (auto&) {} },
        { "slot 2's filter leaves slot 1 alone",
          { { "Filter Mode IR2", 1.0f }, { "Filter Enable IR2", 1.0f }, { "Filter Type IR2", 2.0f }, { "Filter Resonance IR2", 1.0f, true } },
          1,
          [] (auto& e)
          {
              e.filterOn = true;
              e.filterType = 2;
              e.filterCutoff = 20000.0f; // the parameter's default
              // A normalised resonance of 1.0 arrives as 0.98.
              e.filterResonance = 0.98f;
          } },
    };

    // Compares field by field. The cutoff gets half a hertz of slack, the gain 1e-5, and the other
    // floats 1e-6.
    const auto expectSet = [] (const kestra::IrEditParameters& actual, const kestra::IrEditParameters& expected)
    {
        EXPECT_EQ (actual.reverse, expected.reverse);
        EXPECT_EQ (actual.invertPhase, expected.invertPhase);
        EXPECT_EQ (actual.filterOn, expected.filterOn);
        EXPECT_EQ (actual.filterType, expected.filterType);
        EXPECT_NEAR (actual.gain, expected.gain, 1.0e-5f);
        EXPECT_NEAR (actual.pitch, expected.pitch, 1.0e-6f);
        EXPECT_NEAR (actual.start, expected.start, 1.0e-6f);
        EXPECT_NEAR (actual.end, expected.end, 1.0e-6f);
        EXPECT_NEAR (actual.fadeInLength, expected.fadeInLength, 1.0e-6f);
        EXPECT_NEAR (actual.fadeInCurve, expected.fadeInCurve, 1.0e-6f);
        EXPECT_NEAR (actual.fadeOutStart, expected.fadeOutStart, 1.0e-6f);
        EXPECT_NEAR (actual.fadeOutCurve, expected.fadeOutCurve, 1.0e-6f);
        EXPECT_NEAR (actual.filterCutoff, expected.filterCutoff, 0.5f);
        EXPECT_NEAR (actual.filterResonance, expected.filterResonance, 1.0e-6f);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor p;
        // Prepared at 48 kHz with 256-sample blocks before any parameter is set, as in the other
        // engine tests.
        p.prepareToPlay (48000.0, 256);

        for (const auto& s : c.settings)
            setValue (p, s.name, s.value, s.normalised);

        // The engines' stored sets are read only after both halves have run. The test at the end
        // of this group shows that posting alone reaches no DSP object.
        p.updateDSPParameters();
        p.applyDSPParameters();

        auto expected = neutral;
        c.edit (expected);
        // There are two slots, so 1 - slot picks the one the case did not edit. That slot must
        // still hold the neutral set.
        const auto other = (size_t) (1 - c.slot);

        {
            SCOPED_TRACE ("edited slot");
            expectSet (p.engines[(size_t) c.slot]->getStoredParameters(), expected);
        }
        {
            SCOPED_TRACE ("other slot");
            expectSet (p.engines[other]->getStoredParameters(), neutral);
        }
    }
}

// The steps run in order on one processor, and each setting stays in force for the steps after it.
// So "then its cutoff" arms only because the previous step moved the filter into the IR.
TEST (DspParameterPush, onlyARealIrEditArmsTheEnginesRebuild)
{
    Processor p;
    p.prepareToPlay (48000.0, 256);
    auto& engine = *p.engines[0];
    // The countdown value the engine reports while no rebuild is armed.
    constexpr int disarmed = -9999999;

    // Loads a short stereo noise IR with the edit set the parameters give now. The loaded set then
    // matches the parameters, so a push that repeats it changes nothing.
    ASSERT_TRUE (engine.loadImpulseResponse (vesk::test::makeNoise (2, 480, 3), 48000.0, 48000.0, 256.0, 1.0f,
                                             DspParameterPush::read (p).slots[0].irEdit)
                     .wasOk());

    struct Step
    {
        const char* what;
        Setting setting;
        bool arms;
    };

    // Changes that only touch the mix, slot 2, or a filter running before or after the IR leave
    // engine 0 disarmed. Changes to its trim, or to a filter inside its IR, arm it.
    const Step steps[] {
        { "a push of the loaded set", { "Mix 1", 0.3f, true }, false },
        { "the cutoff of a disabled filter", { "Filter Cutoff IR1", 500.0f }, false },
        { "enabling the filter after the IR (the default mode)", { "Filter Enable IR1", 1.0f }, false },
        { "its type after the IR", { "Filter Type IR1", 3.0f }, false },
        { "slot 2's trim", { "Start 2", 0.5f, true }, false },
        { "the trim", { "Start 1", 0.5f, true }, true },
        { "moving the filter into the IR", { "Filter Mode IR1", 1.0f }, true },
        { "then its cutoff", { "Filter Cutoff IR1", 2000.0f }, true },
        { "then its type", { "Filter Type IR1", 4.0f }, true },
        { "moving it before the IR", { "Filter Mode IR1", 0.0f }, true },
        { "the cutoff of the filter before the IR", { "Filter Cutoff IR1", 300.0f }, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        // An earlier arm comes due and the cycle returns to idle, so that each step stands alone.
        engine.countDownRebuild (1 << 20);
        engine.countDownRebuild (1 << 20);
        engine.resetConvolvers();
        // Confirms the reset actually returned the engine to idle before the step's own push, so a
        // leftover arm cannot pass for a new one.
        ASSERT_EQ (engine.getRebuildCountdown(), disarmed);
        ASSERT_EQ (engine.getEditState(), -1);

        setValue (p, step.setting.name, step.setting.value, step.setting.normalised);
        p.updateDSPParameters();
        p.applyDSPParameters();

        // A step counts as arming when the countdown has left the disarmed value.
        EXPECT_EQ (engine.getRebuildCountdown() != disarmed, step.arms);
    }
}

// Sets values on five different parts, checks that update alone leaves every DSP object as it was,
// then checks that apply delivers them all.
TEST (DspParameterPush, aPushReachesTheDspObjectsOnlyWhenTheAudioSideAdoptsIt)
{
    Processor p;
    p.prepareToPlay (48000.0, 256);

    setPlain (p, "EQ Band1 Gain 2", 12.0f);
    setPlain (p, "Filter Type IR1", 5.0f);
    setPlain (p, "Waveshaper Ceiling", 0.3f);
    setPlain (p, "Bypass", 0.0f);
    setPlain (p, "IR Bypass 1", 0.0f);

    p.updateDSPParameters();

    // Before apply, the EQ target, the four-pole flag and the bypass state keep their old values.
    EXPECT_NE (p.eqSections[1].getTarget (EqSection::band1Gain), 12.0f);
    EXPECT_FALSE (p.irFilterFourPole[0]);
    EXPECT_FALSE (p.bypassCrossfader.bypassed);

    p.applyDSPParameters();

    EXPECT_EQ (p.eqSections[1].getTarget (EqSection::band1Gain), 12.0f);
    EXPECT_TRUE (p.irFilterFourPole[0]);
    EXPECT_FLOAT_EQ (p.outputStage.waveshaperCeiling.target.load(), 0.3f);
    // A Bypass value of 0 means bypassed here, and the switch starts a crossfade rather than
    // cutting over.
    EXPECT_TRUE (p.bypassCrossfader.bypassed && p.bypassCrossfader.isFading());
    EXPECT_TRUE (p.bypassRequested);
    EXPECT_TRUE (p.slotBypassCrossfaders[0].bypassed);
    EXPECT_FALSE (p.slotBypassCrossfaders[1].bypassed);

    // Nothing new posted: adopting again changes nothing.
    p.slotBypassCrossfaders[0].processedOut.gain = 0.5f;
    p.applyDSPParameters();
    // The 0.5 gain survives the second apply, so an apply with no new push leaves the crossfader
    // alone.
    EXPECT_EQ (p.slotBypassCrossfaders[0].processedOut.gain, 0.5f);
}

// Only the value seen at the push counts, so flipping and restoring a slot bypass between two
// pushes starts no fade.
TEST (DspParameterPush, irBypassToggledBetweenPushesChangesNothingButAPendingChangeRestartsTheFades)
{
    Processor p;
    p.prepareToPlay (48000.0, 256);
    auto& crossfader = p.slotBypassCrossfaders[0];

    setPlain (p, "IR Bypass 1", 0.0f);
    setPlain (p, "IR Bypass 1", 1.0f);
    p.updateDSPParameters();
    p.applyDSPParameters();
    // IR Bypass went to 0 and back to 1 before the push, so the push sees no change and no fade
    // starts.
    EXPECT_FALSE (crossfader.bypassed || crossfader.isFading());

    setPlain (p, "IR Bypass 1", 0.0f);
    p.updateDSPParameters();
    p.applyDSPParameters();
    // A real change to 0 bypasses the slot and starts its fade.
    EXPECT_TRUE (crossfader.bypassed && crossfader.isFading());

    // Mid-fade reversal: the fades of the new direction start from their start gains.
    crossfader.processedOut.gain = 0.4f;
    crossfader.dryIn.gain = 0.6f;
    setPlain (p, "IR Bypass 1", 1.0f);
    p.updateDSPParameters();
    p.applyDSPParameters();
    EXPECT_FALSE (crossfader.bypassed);
    // Reversing mid-fade resets the incoming processed path to 0 and the outgoing dry path to 1.
    // The 0.4 and 0.6 set above do not carry over.
    EXPECT_EQ (crossfader.processedIn.gain, 0.0f);
    EXPECT_EQ (crossfader.dryOut.gain, 1.0f);
}

// Runs twenty push-and-apply rounds inside the allocation trap. The rounds touch an EQ gain, an IR
// trim and a reverse flag, and each round must allocate nothing.
TEST (DspParameterPush, pushingAndAdoptingOnTheAudioThreadDoesNotAllocate)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "no counting allocator in this build";

    Processor p;
    p.prepareToPlay (48000.0, 256);

    // A ready engine, so that IR edits take its whole path: store, arm, change message.
    ASSERT_TRUE (p.engines[0]->loadImpulseResponse (vesk::test::makeNoise (2, 480, 5), 48000.0, 48000.0, 256.0, 1.0f,
                                                    DspParameterPush::read (p).slots[0].irEdit)
                     .wasOk());

    // The slot parameter table is indexed by row, then by slot. The third pointer belongs to slot
    // 2.
    auto* gain = p.slotParameters[Processor::eqBand2GainRow][0];
    auto* start = p.slotParameters[Processor::startRow][0];
    auto* reverse = p.slotParameters[Processor::reverseRow][1];
    int allocations = 0;
    {
        const vesk::test::AllocationTrap trap;

        for (int i = 0; i < 20; ++i)
        {
            // Steps through 0, 0.05 … 0.95, so every round changes the gain.
            gain->setValue ((float) i / 20.0f);
            start->setValue ((float) (i / 2) / 20.0f); // every other push repeats the set
            // Alternates 0 and 1, so slot 2's reverse flag changes on every push.
            reverse->setValue ((float) (i % 2));
            p.updateDSPParameters();
            p.applyDSPParameters();
        }

        // The count is read while the trap is still in scope, before its destructor runs.
        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
}
