#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/StereoBufferHelpers.h"
#include "processor/ProcessorAccess.h"

#include <utility>

//==============================================================================
// The IR slot chain

using namespace ProcessorAccess;

namespace
{
constexpr int filterModePreIr = 0;
constexpr int filterModePostIr = 2;
constexpr int lastEqDestination = 12;     // LFO destinations 0..12 aim at the EQ
constexpr int cutoffDestination = 13, resonanceDestination = 14, balanceDestination = 15,
              mixDestination = 16, outputDestination = 17;

/** The Output gain for a normalised position: (2p)^2 up to the middle, then 1 + 6 (p - 0.5). */
float outputGainForPosition (float p) noexcept
{
    if (p <= 0.0f)
        return 0.0f;

    if (p >= 1.0f)
        return 4.0f;

    return p <= 0.5f ? (2.0f * p) * (2.0f * p) : 1.0f + 6.0f * (p - 0.5f);
}

/** Output, Balance and Mix with every ramp at rest and no LFO on them: the per-sample steps of
    the chain with the same values throughout, as whole-block loops. */
void applyRestingOutputBalanceMix (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples,
                                   float gain, float balance, float mix) noexcept
{
    using FloatVectors = juce::FloatVectorOperations;

    if (gain != 1.0f)
    {
        FloatVectors::multiply (left, gain, numSamples);
        FloatVectors::multiply (right, gain, numSamples);
    }

    const auto b = balance + 0.0f;

    if (b < 0.0f)
        FloatVectors::clear (right, numSamples);
    else if (b > 1.0f)
        FloatVectors::clear (left, numSamples);
    else if (b < 0.5f)
        FloatVectors::multiply (right, 2.0f * b, numSamples);
    else if (const auto scale = 2.0f * (1.0f - b); scale != 1.0f)
        FloatVectors::multiply (left, scale, numSamples);

    const auto m = juce::jlimit (0.0f, 1.0f, mix + 0.0f);

    // All wet is the processed signal alone: the blend would leave the dry signal's rounding in
    // it, loud against a quiet IR.
    if (m == 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = dryLeft[i] + m * (left[i] - dryLeft[i]);
        right[i] = dryRight[i] + m * (right[i] - dryRight[i]);
    }
}
} // namespace

void VeskConvolver2AudioProcessor::routeSlotLfos (int slot, int numSamples, int& cutoffLfo, int& resonanceLfo,
                                                  int& balanceLfo, int& mixLfo, int& outputLfo) noexcept
{
    auto& eq = eqSections[(size_t) slot];

    for (int source = 0; source < 2; ++source)
    {
        const auto k = slot + 2 * source; // the slot's A LFO, then its B LFO
        const auto* signal = lfoSignalBuffers[(size_t) k].getReadPointer (0);

        if (! isOn (lfoParameters[lfoEnableRow][(size_t) k]))
        {
            eq.setModulation (source, -1, nullptr, 0);
            continue;
        }

        const auto d = indexOf (lfoParameters[lfoDestinationRow][(size_t) k]);

        if (d <= lastEqDestination)
        {
            eq.setModulation (source, d, signal, numSamples);
            eqModulated[(size_t) slot].store (true);
            continue;
        }

        eq.setModulation (source, -1, nullptr, 0);

        if (d == cutoffDestination)          cutoffLfo = k;
        else if (d == resonanceDestination)  resonanceLfo = k;
        else if (d == balanceDestination)    balanceLfo = k;
        else if (d == mixDestination)        mixLfo = k;
        else if (d == outputDestination)     outputLfo = k;
    }
}

void VeskConvolver2AudioProcessor::processSlotEq (int slot, float* left, float* right, int numSamples) noexcept
{
    auto& eq = eqSections[(size_t) slot];
    auto& onOff = eqSwitches[(size_t) slot];
    onOff.fade.set (slotParameters[eqEnableRow][(size_t) slot]->value.load() > 0.0f);

    // Nothing of the EQ is heard until its switch moves off 0: it waits where its controls
    // stand, so that switching it on plays them from the first sample, instead of gliding there
    // from what it played when it was switched off, or ringing on from that. From its cleared
    // state it then takes in its input as its switch fades in.
    if (onOff.fade.getWeight() <= 0.0f)
    {
        eq.restartAtTargets();
        onOff.blend.rest();

        if (! onOff.fade.isOn())
            return;
    }

    if (! onOff.fade.isMoving() && onOff.blend.isAwake())
    {
        eq.process (left, right, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto weights = onOff.blend.next (onOff.fade.next());
        const auto heardLeft = weights.input * left[i], heardRight = weights.input * right[i];
        auto l = heardLeft, r = heardRight;
        eq.processSample (l, r, i);
        left[i] += weights.output * (l - heardLeft);
        right[i] += weights.output * (r - heardRight);
    }
}

void VeskConvolver2AudioProcessor::processIRFilter (int slot, IrFilterSwitching::Place where, float* left, float* right,
                                                    int numSamples, int cutoffLfo, int resonanceLfo) noexcept
{
    auto& stages = irFilters[(size_t) slot];
    const auto cutoffBase = filterParameters[filterCutoffRow][(size_t) slot]->getValue();
    const auto resonanceBase = 0.98f * filterParameters[filterResonanceRow][(size_t) slot]->getValue();
    const auto* cutoffSignal = cutoffLfo >= 0 ? lfoSignalBuffers[(size_t) cutoffLfo].getReadPointer (0) : nullptr;
    const auto* resonanceSignal = resonanceLfo >= 0 ? lfoSignalBuffers[(size_t) resonanceLfo].getReadPointer (0) : nullptr;

    const auto modulate = [&] (int i)
    {
        if (cutoffSignal != nullptr)
        {
            const auto x = cutoffBase + cutoffSignal[i];
            const auto hz = x < 0.0f ? 20.0f : (x > 1.0f ? 20000.0f : std::exp (2.9957323f + 6.907755f * x));

            for (auto& stage : stages)
                stage.setCutoff (hz);
        }

        if (resonanceSignal != nullptr)
            for (auto& stage : stages)
                stage.setResonance (resonanceBase + resonanceSignal[i]);
    };

    irFilterSwitching[(size_t) slot].process (where, stages, left, right, numSamples,
                                              cutoffSignal != nullptr || resonanceSignal != nullptr, modulate);
}

void VeskConvolver2AudioProcessor::processIRChain (int slot, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto s = (size_t) slot;
    auto& buffer = slotBuffers[s];
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto& engine = *engines[s];

    // The EQ follows this block's LFO signals whether or not the slot is bypassed: pointers kept
    // from an earlier block may name buffers that a new preparation has since replaced.
    eqModulated[s].store (false);

    int cutoffLfo = -1, resonanceLfo = -1, balanceLfo = -1, mixLfo = -1, outputLfo = -1;
    routeSlotLfos (slot, numSamples, cutoffLfo, resonanceLfo, balanceLfo, mixLfo, outputLfo);

    const auto filterMode = indexOf (filterParameters[filterModeRow][s]);
    const auto filterPlace = filterMode == filterModePreIr ? IrFilterSwitching::Place::beforeIr
                           : filterMode == filterModePostIr ? IrFilterSwitching::Place::afterIr
                                                            : IrFilterSwitching::Place::none;
    auto& filterSwitching = irFilterSwitching[s];
    filterSwitching.beginBlock (irFilters[s], filterParameters[filterEnableRow][s]->value.load() > 0.0f, filterPlace,
                                irFilterFourPole[s], ! slotBypassCrossfaders[s].settled && ! previewActive[s].load());

    if (slotBypassCrossfaders[s].settled)
    {
        const auto serial = indexOf (convolutionModeParameter) == ProcessorAccess::serialMode;

        if (muteIrWhenBypassed.load() && (! serial || slot == 1))
            buffer.clear (0, numSamples);

        // The EQ keeps running on silence so its ramps are current when the slot returns; its
        // state then holds nothing of the signal, so it takes in its input as a section
        // switched on.
        chainDryBuffer.clear (0, numSamples);
        processSlotEq (slot, chainDryBuffer.getWritePointer (0), chainDryBuffer.getWritePointer (1), numSamples);
        eqSwitches[s].heardSilence = true;
        return;
    }

    kestra::copyStereoBuffer (chainDryBuffer, buffer, numSamples);

    if (previewActive[s].load())
        return;

    if (filterSwitching.runsAt (IrFilterSwitching::Place::beforeIr))
        processIRFilter (slot, IrFilterSwitching::Place::beforeIr, left, right, numSamples, cutoffLfo, resonanceLfo);

    preDelayLines[s].process (left, right, numSamples);

    // Nothing of the slot outstanding: the next load it waits for has the whole bound, also
    // when the slot caught up while the host played in real time between two renders.
    if (offlineWaits.hasWaited (slot) && ! slotHasLateWork (slot))
        offlineWaits.slotCaughtUp (slot);

    advanceIRSwap (slot);

    // Offline, an edit's rebuild on the engine's thread is waited for here, before the block
    // adopts the convolvers it posts, instead of being faded around however late it is.
    const auto rebuildRunning = [&engine] { return engine.isRebuildRunning(); };
    awaitLateWorkWhenOffline (slot, rebuildRunning);

    if (! engine.serveResetRequest())
    {
        engine.advanceRebuildCycle();

        // A rebuild asked for just now ends in this block (silent, at the fade's floor): it builds
        // from this block's values, and the next block's automation finds no rebuild running.
        awaitLateWorkWhenOffline (slot, rebuildRunning);

        engine.convolve (left, right, numSamples, &boolRamp (slotParameters[irBypassRow][s]));
        engine.applyRebuildFade (buffer.getArrayOfWritePointers(), 2, numSamples);
        engine.countDownRebuild (numSamples);
    }

    irHandOver.applyFade (slot, buffer.getArrayOfWritePointers(), 2, numSamples);

    if (std::exchange (eqSwitches[s].heardSilence, false))
        eqSwitches[s].blend.rest();

    processSlotEq (slot, left, right, numSamples);
    spectroscopeFeeds[s].pushSamples (buffer, numSamples);

    if (filterSwitching.runsAt (IrFilterSwitching::Place::afterIr))
        processIRFilter (slot, IrFilterSwitching::Place::afterIr, left, right, numSamples, cutoffLfo, resonanceLfo);

    auto& output = floatParameter (slotParameters[outputRow][s]);
    auto& balance = floatParameter (slotParameters[balanceRow][s]).normalisedRamp;
    auto& mix = floatParameter (slotParameters[mixRow][s]).plainRamp;
    const auto* outputSignal = outputLfo >= 0 ? lfoSignalBuffers[(size_t) outputLfo].getReadPointer (0) : nullptr;
    const auto* balanceSignal = balanceLfo >= 0 ? lfoSignalBuffers[(size_t) balanceLfo].getReadPointer (0) : nullptr;
    const auto* mixSignal = mixLfo >= 0 ? lfoSignalBuffers[(size_t) mixLfo].getReadPointer (0) : nullptr;
    const auto* dryLeft = chainDryBuffer.getReadPointer (0);
    const auto* dryRight = chainDryBuffer.getReadPointer (1);

    if (outputSignal == nullptr && balanceSignal == nullptr && mixSignal == nullptr && ! output.plainRamp.isSmoothing()
        && ! balance.isSmoothing() && ! mix.isSmoothing())
        applyRestingOutputBalanceMix (left, right, dryLeft, dryRight, numSamples, output.plainRamp.target.load(),
                                      balance.target.load(), mix.target.load());
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // An LFO on Output moves the knob's position, so it follows the knob's gain curve.
            const auto gain = outputSignal == nullptr ? output.plainRamp.getNextValue()
                                                      : outputGainForPosition (output.normalisedRamp.getNextValue() + outputSignal[i]);
            left[i] *= gain;
            right[i] *= gain;

            const auto b = balance.getNextValue() + (balanceSignal != nullptr ? balanceSignal[i] : 0.0f);

            if (b < 0.0f)
                right[i] = 0.0f;
            else if (b > 1.0f)
                left[i] = 0.0f;
            else if (b < 0.5f)
                right[i] *= 2.0f * b;
            else
                left[i] *= 2.0f * (1.0f - b);

            const auto m = juce::jlimit (0.0f, 1.0f, mix.getNextValue() + (mixSignal != nullptr ? mixSignal[i] : 0.0f));
            left[i] = dryLeft[i] + m * (left[i] - dryLeft[i]);
            right[i] = dryRight[i] + m * (right[i] - dryRight[i]);
        }
    }

    slotBypassCrossfaders[s].process (buffer, chainDryBuffer, numSamples);
}

//==============================================================================
void VeskConvolver2AudioProcessor::auditionSlot (int slot, bool on)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    auto& player = previewPlayers[(size_t) slot];

    if (on)
    {
        // The processed IR is already at the host rate.
        player.start (engines[(size_t) slot]->getProcessedIr(), hostSampleRate);
        previewResetRequest[(size_t) slot].store (true);
    }
    else
    {
        player.stop();
    }

    previewActive[(size_t) slot].store (on);
}
