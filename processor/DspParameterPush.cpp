/*
 * Turns the processor's parameter values into one plain Targets record and writes that record into
 * the DSP objects. read() goes over both slots, the chorus, phaser, compressor, wave shaper and
 * four LFOs, and converts normalised positions into units such as Hz, dB, ms and samples. post()
 * hands the record to the mailbox, and applyPending() on the audio thread takes the newest one and
 * passes it to apply(). apply() writes each slot's engine, bypass crossfader, EQ, filter stages
 * and pre-delay first, then the output effects and LFOs, and sets the global bypass last.
 */
#include "processor/DspParameterPush.h"

#include "processor/ParameterTexts.h"
#include "processor/ProcessorAccess.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>

namespace
{
using Processor = VeskConvolver2AudioProcessor;

// valueOf reads the parameter's plain value, while normalisedOf reads its normalised position
// through getValue().
float valueOf (const kestra::KestraParameter* p) noexcept      { return p->value.load(); }
float normalisedOf (const kestra::KestraParameter* p) noexcept { return p->getValue(); }
using ProcessorAccess::isOn;
using ProcessorAccess::indexOf;

constexpr int filterModeInsideIr = 1; // "IR": the filter is baked into the processed IR
// The LFO destination entries for the slot filter's cutoff and resonance, as compared in read().
constexpr int filterCutoffDestination = 13;
constexpr int filterResonanceDestination = 14;

// The EQ rows in setParameters() order.
constexpr std::array<int, EqSection::numParameters> eqRows {
    Processor::eqHighPassFreqRow, Processor::eqBand1FreqRow, Processor::eqBand2FreqRow, Processor::eqBand3FreqRow,
    Processor::eqLowPassFreqRow, Processor::eqBand1GainRow, Processor::eqBand2GainRow, Processor::eqBand3GainRow,
    Processor::eqHighPassQRow, Processor::eqBand1QRow, Processor::eqBand2QRow, Processor::eqBand3QRow,
    Processor::eqLowPassQRow
};
} // namespace

double DspParameterPush::lfoRateForPosition (float normalised) noexcept
{
    return ParameterTexts::lfoRateHz (normalised);
}

int DspParameterPush::filterOutputForType (int type) noexcept
{
    return StateVariableFilter::outputForFilterType (type);
}

DspParameterPush::Targets DspParameterPush::read (const VeskConvolver2AudioProcessor& p) noexcept
{
    Targets t;

    for (size_t s = 0; s < t.slots.size(); ++s)
    {
        auto& slot = t.slots[s];

        // A value below 0.5 marks the slot's IR as bypassed.
        slot.irBypassed = valueOf (p.slotParameters[Processor::irBypassRow][s]) < 0.5f;

        for (size_t k = 0; k < eqRows.size(); ++k)
        {
            const auto* parameter = p.slotParameters[(size_t) eqRows[k]][s];
            slot.eq[k] = valueOf (parameter);
            slot.eqNormalised[k] = normalisedOf (parameter);
        }

        // The entry is clamped to 0..7 so that filterOutputForType never sees an out-of-range
        // index.
        const auto type = juce::jlimit (0, 7, indexOf (p.filterParameters[Processor::filterTypeRow][s]));
        slot.filterOutput = filterOutputForType (type);
        // Odd entries are the four-pole variants; for example, entry 3 sets filterFourPole and
        // entry 2 does not.
        slot.filterFourPole = (type % 2) == 1;

        // The filter is baked into the IR only in mode "IR" while enabled; a filter that is off
        // or works on the audio leaves the IR alone, so the set then carries neutral values.
        const auto filterOn = indexOf (p.filterParameters[Processor::filterModeRow][s]) == filterModeInsideIr
                              && isOn (p.filterParameters[Processor::filterEnableRow][s]);
        auto& edit = slot.irEdit;
        edit.reverse = isOn (p.slotParameters[Processor::reverseRow][s]);
        edit.invertPhase = isOn (p.slotParameters[Processor::phaseInvertRow][s]);
        edit.filterOn = filterOn;
        edit.filterType = filterOn ? type : 0;
        edit.gain = valueOf (p.slotParameters[Processor::gainRow][s]);
        edit.pitch = normalisedOf (p.slotParameters[Processor::pitchRow][s]);
        edit.start = normalisedOf (p.slotParameters[Processor::startRow][s]);
        edit.end = normalisedOf (p.slotParameters[Processor::endRow][s]);
        edit.fadeInLength = normalisedOf (p.slotParameters[Processor::fadeInRow][s]);
        edit.fadeInCurve = normalisedOf (p.slotParameters[Processor::fadeInCurveRow][s]);
        edit.fadeOutStart = normalisedOf (p.slotParameters[Processor::fadeOutRow][s]);
        edit.fadeOutCurve = normalisedOf (p.slotParameters[Processor::fadeOutCurveRow][s]);
        // 20000 Hz and a resonance of 0.207 are the neutral values handed to the engine whenever
        // the filter is not baked into the IR.
        edit.filterCutoff = filterOn ? valueOf (p.filterParameters[Processor::filterCutoffRow][s]) : 20000.0f;
        edit.filterResonance = filterOn ? 0.98f * normalisedOf (p.filterParameters[Processor::filterResonanceRow][s])
                                        : 0.207f;

        // The slot's A LFO has the same index as the slot; while it drives the filter, the slot
        // chain sets cutoff or resonance per sample instead.
        const auto aLfoOn = isOn (p.lfoParameters[Processor::lfoEnableRow][s]);
        const auto destination = indexOf (p.lfoParameters[Processor::lfoDestinationRow][s]);
        // With the A LFO on and aimed at cutoff, apply() leaves the stages' cutoff alone, so the
        // per-sample value is not overwritten each block.
        slot.cutoffFromParameter = ! (aLfoOn && destination == filterCutoffDestination);
        slot.resonanceFromParameter = ! (aLfoOn && destination == filterResonanceDestination);
        slot.filterCutoffHz = valueOf (p.filterParameters[Processor::filterCutoffRow][s]);
        slot.filterResonance = 0.98f * normalisedOf (p.filterParameters[Processor::filterResonanceRow][s]);
        // The parameter spans up to half a second: a position of 1.0 at a 48000 Hz host rate gives
        // 24000 samples, and 0.5 gives 12000.
        slot.preDelaySamples = (float) (0.5 * normalisedOf (p.slotParameters[Processor::preDelayRow][s]) * p.hostSampleRate);
    }

    const auto& chorus = p.chorusParameters;
    t.chorusRateHz = valueOf (chorus[Processor::effectRate]);
    t.chorusDepth = normalisedOf (chorus[Processor::effectDepth]);
    t.chorusFeedback = normalisedOf (chorus[Processor::effectFeedback]);
    // The enable value multiplies the mix, so an effect that is switched off (value 0) gets a mix
    // of 0 while its other settings are still carried.
    t.chorusMix = normalisedOf (chorus[Processor::effectMix]) * valueOf (chorus[Processor::effectEnable]);

    const auto& phaser = p.phaserParameters;
    t.phaserRateHz = valueOf (phaser[Processor::effectRate]);
    t.phaserDepth = normalisedOf (phaser[Processor::effectDepth]);
    t.phaserFeedback = normalisedOf (phaser[Processor::effectFeedback]);
    t.phaserMix = normalisedOf (phaser[Processor::effectMix]) * valueOf (phaser[Processor::effectEnable]);

    const auto& compressor = p.compressorParameters;
    const auto attack = normalisedOf (compressor[Processor::compressorAttack]);
    const auto release = normalisedOf (compressor[Processor::compressorRelease]);
    // Maps the position to 0 down to -100 dB; for example, 0.3 gives -30 dB.
    t.compressorThresholdDb = -100.0f * normalisedOf (compressor[Processor::compressorThreshold]);
    t.compressorRatio = valueOf (compressor[Processor::compressorRatio]);
    // The squared curve gives finer steps at short times: attack 0.5 gives 75 ms, and release 0.5
    // gives 0.25 x 2990 + 10 = 757.5 ms, with release kept within 10..3000 ms.
    t.compressorAttackMs = attack * attack * 300.0f;
    t.compressorReleaseMs = release * release * 2990.0f + 10.0f;

    // The drive runs from 0.1 to 20.1, so a shape position of 0.5 gives 10.1.
    t.waveshaperDrive = 0.1f + 20.0f * normalisedOf (p.waveshaperParameters[Processor::waveshaperShape]);
    t.waveshaperCeiling = normalisedOf (p.waveshaperParameters[Processor::waveshaperCeiling]);

    for (size_t j = 0; j < t.lfos.size(); ++j)
    {
        auto& lfo = t.lfos[j];
        lfo.freeRate = ! isOn (p.lfoParameters[Processor::lfoSyncRow][j]);
        lfo.rateHz = lfoRateForPosition (normalisedOf (p.lfoParameters[Processor::lfoRateRow][j]));
        lfo.shape = indexOf (p.lfoParameters[Processor::lfoWaveRow][j]);
        lfo.level = juce::jlimit (0.0f, 1.0f, normalisedOf (p.lfoParameters[Processor::lfoAmountRow][j]));
    }

    t.bypassed = valueOf (p.bypassParameter) < 0.5f;
    return t;
}

bool DspParameterPush::applyPending (VeskConvolver2AudioProcessor& p, const BlockStart& now) noexcept
{
    // Null means nothing new was posted since the last take, so the DSP objects keep what they
    // have.
    const auto* targets = mailbox.take();

    if (targets == nullptr)
        return false;

    apply (*targets, p, now);
    return true;
}

void DspParameterPush::apply (const Targets& t, VeskConvolver2AudioProcessor& p, const BlockStart& now) noexcept
{
    for (size_t s = 0; s < t.slots.size(); ++s)
    {
        const auto& slot = t.slots[s];

        // The engine only stores the set and arms its debounce; the rebuild itself runs later,
        // off the audio thread.
        if (auto* engine = p.engines[s].get())
            engine->setParameters (slot.irEdit);

        p.slotBypassCrossfaders[s].setBypass (slot.irBypassed);

        // Both the plain values and the normalised ones are stored, each in setParameters() order.
        p.eqSections[s].setParameters (false, false, slot.eq, now);
        p.eqSections[s].setNormalisedBase (slot.eqNormalised);

        // Every filter stage of the slot gets the same type and, unless an LFO drives them, the
        // same cutoff and resonance.
        for (auto& stage : p.irFilters[s])
        {
            stage.setType (slot.filterOutput);

            if (slot.cutoffFromParameter)
                stage.setCutoff (slot.filterCutoffHz, now);

            if (slot.resonanceFromParameter)
                stage.setResonance (slot.filterResonance, now);
        }

        // The four-pole flag is a plain field of the processor, read by the slot chain rather than
        // by the stages.
        p.irFilterFourPole[s] = slot.filterFourPole;
        p.preDelayLines[s].setDelayTarget (slot.preDelaySamples);
    }

    p.outputStage.setChorus (t.chorusRateHz, t.chorusDepth, t.chorusFeedback, t.chorusMix);
    p.outputStage.setPhaser (t.phaserRateHz, t.phaserDepth, t.phaserFeedback, t.phaserMix);
    p.outputStage.setCompressor (t.compressorThresholdDb, t.compressorRatio, t.compressorAttackMs, t.compressorReleaseMs);
    p.outputStage.setWaveshaper (t.waveshaperDrive, t.waveshaperCeiling, now);

    for (size_t j = 0; j < t.lfos.size(); ++j)
    {
        const auto& lfo = t.lfos[j];
        auto& oscillator = p.lfoOscillators[j];

        // A tempo-synced LFO's rate is set from the tempo, so only free-running ones take the rate
        // from the record.
        if (lfo.freeRate)
            oscillator.setRate (lfo.rateHz);

        oscillator.setShape (lfo.shape);
        oscillator.setTargetValue (lfo.level);
    }

    // Set after every other target, so a block that leaves bypass already has all the new values
    // in place.
    p.setBypass (t.bypassed);
}
