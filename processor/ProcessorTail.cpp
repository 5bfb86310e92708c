#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/ProcessorAccess.h"

#include <algorithm>
#include <cmath>

// The tail the host is told: how long the output may go on sounding once the input has stopped.

using namespace ProcessorAccess;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using kestra::Ringing;
using kestra::RingingPath;

// The output has to fall below 1e-7, under the smallest step of 24-bit audio, from an input
// that may peak 12 dB above full scale.
constexpr double assumedInputPeak = 4.0;
constexpr double silentLevel = 1.0e-7;

// A bypass that has just engaged still fades the processed signal out for this long.
constexpr double bypassFadeSeconds = BypassCrossfader::fadeSeconds;

/** How far the two LFOs of a slot move what they aim at, either side of its position. */
struct SlotModulation
{
    std::array<float, EqSection::numParameters> eq {}; // by EqSection::Parameter; the LFOs add up
    float cutoff = 0.0f;
    float resonance = 0.0f;
    bool output = false;
};

SlotModulation modulationOf (const Processor& p, const DspParameterPush::Targets& targets, int slot)
{
    SlotModulation m;

    for (const auto k : { slot, slot + 2 }) // the slot's A and B LFOs
    {
        if (! isOn (p.lfoParameters[Processor::lfoEnableRow][(size_t) k]))
            continue;

        const auto amount = targets.lfos[(size_t) k].level;
        const auto destination = indexOf (p.lfoParameters[Processor::lfoDestinationRow][(size_t) k]);

        if (destination >= 0 && destination <= LfoDestination::lastEq)
            m.eq[(size_t) destination] += amount;
        else if (destination == LfoDestination::filterCutoff)
            m.cutoff = juce::jmax (m.cutoff, amount);
        else if (destination == LfoDestination::filterResonance)
            m.resonance = juce::jmax (m.resonance, amount);
        else if (destination == LfoDestination::output)
            m.output = true;
    }

    return m;
}

/** The stages of the slot's IR filter where the chain runs it, with the lowest cutoff and the
    highest resonance its LFOs reach. */
void addFilter (RingingPath& path, const Processor& p, const DspParameterPush::SlotTargets& slot,
                const SlotModulation& m, int s, double rate)
{
    const auto cutoffPosition = p.filterParameters[Processor::filterCutoffRow][(size_t) s]->getValue() - m.cutoff;
    const auto cutoffHz = m.cutoff > 0.0f ? 20.0f * std::pow (1000.0f, juce::jmax (0.0f, cutoffPosition)) : slot.filterCutoffHz;
    const auto stage = StateVariableFilter::ringing (rate, cutoffHz, slot.filterResonance + m.resonance, slot.filterOutput);

    for (int n = 0; n < (slot.filterFourPole ? 2 : 1); ++n)
        path.push_back (stage);
}

/** One slot's chain from its input to its output, in signal order. */
RingingPath slotPath (const Processor& p, const DspParameterPush::Targets& targets, int s, double rate)
{
    const auto& slot = targets.slots[(size_t) s];
    RingingPath path;

    // A bypassed slot passes its input on once its fade has run.
    if (slot.irBypassed)
    {
        path.push_back ({ bypassFadeSeconds * rate });
        return path;
    }

    const auto m = modulationOf (p, targets, s);
    const auto filterMode = indexOf (p.filterParameters[Processor::filterModeRow][(size_t) s]);
    const auto filterOn = isOn (p.filterParameters[Processor::filterEnableRow][(size_t) s]);

    if (filterOn && filterMode == FilterMode::beforeIr)
        addFilter (path, p, slot, m, s, rate);

    // The line reads between two samples, so a delayed sample may reach one sample further.
    if (slot.preDelaySamples > 0.0f)
        path.push_back ({ slot.preDelaySamples + 1.0 });

    if (const auto& engine = *p.engines[(size_t) s]; engine.isReady())
    {
        Ringing ir;
        ir.delaySamples = engine.getProcessedLengthSeconds() * rate;
        ir.gain = slot.irEdit.gain;
        path.push_back (ir);
    }

    if (isOn (p.slotParameters[Processor::eqEnableRow][(size_t) s]))
        for (const auto& band : EqSection::ringing (rate, slot.eq, slot.eqNormalised, m.eq))
            path.push_back (band);

    if (filterOn && filterMode == FilterMode::afterIr)
        addFilter (path, p, slot, m, s, rate);

    Ringing output;
    output.gain = m.output ? 4.0 : (double) p.slotParameters[Processor::outputRow][(size_t) s]->value.load();
    path.push_back (output);
    return path;
}

/** The effects and output stage after the slots. */
RingingPath effectsPath (const Processor& p, const DspParameterPush::Targets& t, double rate)
{
    RingingPath path;

    if (isOn (p.compressorParameters[Processor::compressorEnable]))
    {
        Ringing compressor; // it only scales what passes: silence in, silence out
        compressor.gain = OutputStage::makeUpGain (p.compressorParameters[Processor::compressorThreshold]->getValue());
        path.push_back (compressor);
    }

    path.push_back (OutputStage::chorusRinging (rate, t.chorusDepth, t.chorusFeedback, t.chorusMix));
    path.push_back (OutputStage::phaserRinging (rate, t.phaserDepth, t.phaserFeedback, t.phaserMix));

    if (isOn (p.waveshaperParameters[Processor::waveshaperEnable]))
    {
        Ringing shaper;
        shaper.gain = OutputStage::waveshaperGain (t.waveshaperDrive, t.waveshaperCeiling,
                                                   p.waveshaperParameters[Processor::waveshaperMix]->value.load());
        path.push_back (shaper);
    }

    Ringing wet;
    wet.gain = p.wetParameter->value.load();
    path.push_back (wet);
    return path;
}
} // namespace

double VeskConvolver2AudioProcessor::estimateTailSeconds() const noexcept
{
    const auto rate = hostSampleRate.load();
    const auto targets = DspParameterPush::read (*this);

    if (targets.bypassed || ! (rate > 0.0))
        return bypassFadeSeconds;

    const std::array<RingingPath, numSlots> slots { slotPath (*this, targets, 0, rate), slotPath (*this, targets, 1, rate) };
    const auto effects = effectsPath (*this, targets, rate);

    // The slots in the arrangement of the mode: slot 1 alone, one after the other, side by side
    // (where their outputs may add up: a mid/side pair decodes into a sum), or neither.
    std::array<RingingPath, numSlots> branches;
    int numBranches = 0;
    const auto mode = indexOf (convolutionModeParameter);

    if (mode == singleMode)
    {
        branches[0] = slots[0];
        numBranches = 1;
    }
    else if (mode == serialMode)
    {
        branches[0] = slots[0];
        branches[0].append (slots[1]);
        numBranches = 1;
    }
    else if (mode >= parallelMode && mode <= midSideMode)
    {
        branches = slots;
        numBranches = numSlots;
    }

    double slotGain = numBranches == 0 ? 1.0 : 0.0;

    for (int b = 0; b < numBranches; ++b)
        slotGain += kestra::gainOf (branches[(size_t) b]);

    // How far every ringing part must fall: from the loudest the signal can get to silence.
    const auto nepers = std::log (assumedInputPeak * slotGain * kestra::gainOf (effects) / silentLevel);
    double slotSamples = 0.0;

    for (int b = 0; b < numBranches; ++b)
        slotSamples = juce::jmax (slotSamples, kestra::samplesToFallBy (branches[(size_t) b], nepers));

    return (slotSamples + kestra::samplesToFallBy (effects, nepers)) / rate;
}

double VeskConvolver2AudioProcessor::roundTailUp (double seconds)
{
    if (! (seconds > 0.0) || std::isinf (seconds))
        return seconds > 0.0 ? seconds : 0.0;

    const auto steps = std::max (0.0, std::ceil (4.0 * std::log2 (seconds / 0.001)));
    return std::max (seconds, 0.001 * std::exp2 (steps / 4.0));
}

VeskConvolver2AudioProcessor::TailInputs VeskConvolver2AudioProcessor::readTailInputs() const noexcept
{
    TailInputs inputs;
    inputs.changes = tailInputChanges.load();

    for (size_t s = 0; s < (size_t) numSlots; ++s)
        inputs.irLengths[s] = engines[s]->isReady() ? engines[s]->getProcessedLength() : -1;

    return inputs;
}

double VeskConvolver2AudioProcessor::getTailLengthSeconds() const
{
    // Read before the estimate, so that a change while it is worked out makes the next caller
    // work it out again.
    const auto inputs = readTailInputs();
    const juce::SpinLock::ScopedTryLockType cacheLock (tailCacheLock);

    if (cacheLock.isLocked() && cachedTailInputs == inputs)
        return cachedTailSeconds;

    const auto seconds = roundTailUp (estimateTailSeconds());

    if (cacheLock.isLocked())
    {
        cachedTailInputs = inputs;
        cachedTailSeconds = seconds;
    }

    return seconds;
}
