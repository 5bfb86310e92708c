#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/StereoBufferHelpers.h"
#include "processor/ParameterTexts.h"
#include "processor/ProcessorAccess.h"

// The audio callback: the block's control steps, the layouts, the convolution-mode routing and
// the IR preview.

using namespace ProcessorAccess;

namespace
{
using Vectors = juce::FloatVectorOperations;

/** Clears the first numSamples of every channel unless the buffer is already marked clear. */
void clearUnlessClear (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! buffer.hasBeenCleared() && numSamples > 0)
        buffer.clear (0, numSamples);
}

/** Both channels of destination := source channel c. */
void copyToBoth (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int c, int numSamples) noexcept
{
    destination.copyFrom (0, 0, source, c, 0, numSamples);
    destination.copyFrom (1, 0, source, c, 0, numSamples);
}

/** destination := (a + b) x 0.5, the sum rounded before the halving. */
void halfSum (float* destination, const float* a, const float* b, int numSamples) noexcept
{
    Vectors::add (destination, a, b, numSamples);
    Vectors::multiply (destination, 0.5f, numSamples);
}
} // namespace

void VeskConvolver2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWith (buffer, HostBypass::off);
}

void VeskConvolver2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWith (buffer, HostBypass::on);
}

void VeskConvolver2AudioProcessor::processBlockWith (juce::AudioBuffer<float>& buffer, HostBypass hostBypass)
{
    juce::ScopedNoDenormals noDenormals;

    // The render mode holds for the whole block: a switch meanwhile changes the next one.
    offlineWaits.beginBlock (isNonRealtime());

    const auto numSamples = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = juce::jmin (ins, 2); c < outs; ++c)
        buffer.clear (c, 0, numSamples);

    // One NaN from the host would otherwise stay in every filter and convolver state downstream.
    kestra::zeroNonFiniteSamples (buffer, numSamples);

    setHostBypass (hostBypass == HostBypass::on);
    startBlock (numSamples);

    if (resetRequested.exchange (false))
        clearSignalHistory();

    processLayout (buffer, numSamples);
}

void VeskConvolver2AudioProcessor::startBlock (int numSamples) noexcept
{
    readTransport();
    recallAutomatedSnapshot();
    syncTempoLfos();
    followIrLink();

    if (parametersDirty.exchange (false))
        updateDSPParameters();

    applyDSPParameters (blockClock.begin (numSamples));
}

void VeskConvolver2AudioProcessor::processLayout (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto ins = getTotalNumInputChannels();
    const auto outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const auto stereo = ins == 2 && outs == 2;
    const auto mono = ins == 1 && (outs == 1 || outs == 2);

    // Before the first preparation there is nothing to process with: the input passes.
    const auto prepared = dryBuffer.getNumSamples();

    if ((! stereo && ! mono) || prepared <= 0)
        return;

    if (numSamples <= 0)
    {
        processStereoBlock (stereo ? buffer : stereoWorkBuffer, numSamples);
        return;
    }

    // Hosts may call with more than they prepared for: the work buffers hold one prepared
    // block, so longer calls run in pieces.
    for (int start = 0; start < numSamples; start += prepared)
    {
        const auto length = juce::jmin (prepared, numSamples - start);

        if (stereo)
        {
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), 2, start, length);
            processStereoBlock (piece, length);
            continue;
        }

        stereoWorkBuffer.copyFrom (0, 0, buffer, 0, start, length);
        stereoWorkBuffer.copyFrom (1, 0, buffer, 0, start, length);
        processStereoBlock (stereoWorkBuffer, length);

        for (int c = 0; c < outs; ++c)
            buffer.copyFrom (c, start, stereoWorkBuffer, c, 0, length);
    }
}

//==============================================================================
void VeskConvolver2AudioProcessor::readTransport() noexcept
{
    auto* host = getPlayHead();

    if (host == nullptr)
        return;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return;

    auto& info = lastPositionInfo;
    info.resetToDefault();

    if (const auto bpm = position->getBpm())                 info.bpm = *bpm;
    if (const auto signature = position->getTimeSignature())
    {
        info.timeSigNumerator = signature->numerator;
        info.timeSigDenominator = signature->denominator;
    }
    if (const auto samples = position->getTimeInSamples())   info.timeInSamples = *samples;
    if (const auto seconds = position->getTimeInSeconds())   info.timeInSeconds = *seconds;
    if (const auto origin = position->getEditOriginTime())   info.editOriginTime = *origin;
    if (const auto ppq = position->getPpqPosition())         info.ppqPosition = *ppq;
    if (const auto bar = position->getPpqPositionOfLastBarStart()) info.ppqPositionOfLastBarStart = *bar;
    if (const auto rate = position->getFrameRate())          info.frameRate = *rate;
    if (const auto loop = position->getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }

    info.isPlaying = position->getIsPlaying();
    info.isRecording = position->getIsRecording();
    info.isLooping = position->getIsLooping();
}

double VeskConvolver2AudioProcessor::getBlockTempo() const noexcept
{
    const auto bpm = lastPositionInfo.bpm;

    if (! (bpm > 0.0))
        return 120.0;

    return juce::jlimit (lowestTempo, highestTempo, bpm);
}

void VeskConvolver2AudioProcessor::syncTempoLfos() noexcept
{
    const auto tempo = getBlockTempo();

    for (size_t k = 0; k < (size_t) numLfos; ++k)
    {
        if (! isOn (lfoParameters[lfoSyncRow][k]))
            continue;

        auto& lfo = lfoOscillators[k];

        // Aligned to the host's time before the new rate applies.
        if (lastPositionInfo.isPlaying)
        {
            const auto phase = juce::jlimit (0.0f, 1.0f, lfoParameters[lfoPhaseRow][k]->getValue());
            lfo.syncPhase (lastPositionInfo.timeInSeconds, juce::MathConstants<double>::twoPi * (double) phase);
        }

        const auto index = ParameterTexts::syncDivisionIndex (lfoParameters[lfoRateRow][k]->getValue());
        lfo.setRate (1.0 / (tempoSyncDivisions[(size_t) index] / tempo));
    }
}

void VeskConvolver2AudioProcessor::followIrLink() noexcept
{
    // Each change callback marks the parameters dirty, so the mirrored values reach the DSP in
    // this block; the host hears of them from the message thread.
    if (isOn (irLinkParameter))
    {
        if (irLinkEngaged.load() != 1)
        {
            irLinkEngaged = 1;
            backupIR2Parameters();
        }

        mirrorIrLink (SetterThread::audio);
        return;
    }

    if (irLinkEngaged.load() != 0)
    {
        irLinkEngaged = 0;

        for (size_t i = 0; i < irLinkRows.size(); ++i)
            setLinkedParameter (irLinkRows[i], irLinkBackup[i].load(), SetterThread::audio);
    }
}

void VeskConvolver2AudioProcessor::mirrorIrLink (SetterThread thread)
{
    for (const auto row : irLinkRows)
        setLinkedParameter (row, slotParameters[(size_t) row][0]->getValue(), thread);
}

void VeskConvolver2AudioProcessor::setLinkedParameter (SlotRow row, float normalisedValue, SetterThread thread)
{
    auto& linked = *slotParameters[(size_t) row][1];

    // Setting what is already stored would tell the host again on every block.
    if (linked.plainValueFor (normalisedValue) != linked.value.load())
        setParameterFromPlugin (linked, normalisedValue, thread);
}

void VeskConvolver2AudioProcessor::backupIR2Parameters() noexcept
{
    for (size_t i = 0; i < irLinkRows.size(); ++i)
        irLinkBackup[i] = slotParameters[(size_t) irLinkRows[i]][1]->getValue();
}

//==============================================================================
void VeskConvolver2AudioProcessor::processStereoBlock (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    housekeepingTicks.store (0, std::memory_order_relaxed);
    irHandOver.beginBlock (audioFlow.exchange (AudioFlow::running, std::memory_order_relaxed) != AudioFlow::running);

    // Fully bypassed: the block leaves as it came; nothing downstream advances.
    if (bypassCrossfader.settled)
    {
        clearUnlessClear (dryBuffer, dryBuffer.getNumSamples());
        restedInBypass = true;
        return;
    }

    // What rang when the bypass came to rest would now play out of its time, and the reverb
    // would start in the middle of a sound whose start it never heard. It starts from silence
    // instead, and takes its input in over the crossfade, so that it builds up from here as
    // smoothly as the crossfade moves.
    if (std::exchange (restedInBypass, false))
    {
        clearSignalHistory();
        inputFadeAfterBypass.restart();
    }

    if (numSamples > 0)
        kestra::copyStereoBuffer (dryBuffer, block, numSamples);

    if (! inputFadeAfterBypass.isFinished())
        inputFadeAfterBypass.apply (block, numSamples);

    for (size_t k = 0; k < (size_t) numLfos; ++k)
    {
        auto& signal = lfoSignalBuffers[k];

        if (! isOn (lfoParameters[lfoEnableRow][k]))
        {
            clearUnlessClear (signal, signal.getNumSamples());
            continue;
        }

        // An LFO aimed at nothing only moves on: nothing reads its values.
        if (indexOf (lfoParameters[lfoDestinationRow][k]) > LfoDestination::output)
        {
            lfoOscillators[k].skip (numSamples);
            clearUnlessClear (signal, signal.getNumSamples());
            continue;
        }

        if (numSamples > 0)
            lfoOscillators[k].fillBlock (signal.getWritePointer (0), numSamples);
    }

    if (previewActive[0].load() || previewActive[1].load())
    {
        playPreview (block, numSamples);
        return;
    }

    routeSlots (block, numSamples);
    processOutputStage (block, numSamples);
}

void VeskConvolver2AudioProcessor::playPreview (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    clearUnlessClear (block, numSamples);
    clearUnlessClear (dryBuffer, dryBuffer.getNumSamples());

    const auto p = previewActive[0].load() ? 0 : 1;
    auto& engine = *engines[(size_t) p];
    auto& player = previewPlayers[(size_t) p];

    if (previewResetRequest[(size_t) p].load())
    {
        if (engine.isReady())
            engine.resetConvolvers();

        clearUnlessClear (slotBuffers[(size_t) p], slotBuffers[(size_t) p].getNumSamples());
        previewResetRequest[(size_t) p].store (false);
    }

    player.beginBlock();

    if (numSamples > 0)
    {
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            player.getNextSample (left[i], right[i]);
    }

    // Only the end of the material ends the preview here: a stop or a new start from the
    // message thread meanwhile keeps its own value.
    if (player.hasReachedEnd())
        previewActive[(size_t) p].store (false);

    if (numSamples <= 0)
        return;

    // The engine scaled the IR by its input gain when loading; the preview undoes that.
    const auto appliedGain = engine.getAppliedInputGain();
    const auto g = appliedGain > 0.0 ? (float) (1.0 / appliedGain) : 1.0f;

    for (int c = 0; c < 2; ++c)
    {
        auto* samples = block.getWritePointer (c);
        Vectors::multiply (samples, g, numSamples);
        Vectors::clip (samples, samples, -0.99f, 0.99f, numSamples);
    }
}

void VeskConvolver2AudioProcessor::routeSlots (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    // An empty block copies and mixes nothing but still runs both chains, whose control steps
    // (swap machine, rebuild cycle, reset requests, hand-overs) must go on while a host sends only
    // empty blocks.
    auto& a = slotBuffers[0];
    auto& b = slotBuffers[1];
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    const auto mode = indexOf (convolutionModeParameter);

    switch (mode)
    {
        case singleMode:
            kestra::copyStereoBuffer (a, block, numSamples);
            processIRChain (0, numSamples);

            // Slot 2 stands at its settings whenever a mode brings it in; once it stands there,
            // designing it again would give the same coefficients.
            if (eqSections[1].isGliding())
                eqSections[1].snapToTargets();
            kestra::copyStereoBuffer (block, a, numSamples);

            // A new IR still reaches slot 2 while it is not heard.
            if (! irHandOver.isIdle (1))
            {
                clearUnlessClear (b, b.getNumSamples());
                processIRChain (1, numSamples);
            }
            break;

        case serialMode:
            kestra::copyStereoBuffer (a, block, numSamples);
            processIRChain (0, numSamples);
            kestra::copyStereoBuffer (b, a, numSamples);
            processIRChain (1, numSamples);
            kestra::copyStereoBuffer (block, b, numSamples);
            break;

        case parallelMode:
        case trueStereoMode:
            // Each input side feeds one slot on both of its channels.
            copyToBoth (a, block, 0, numSamples);
            processIRChain (0, numSamples);
            copyToBoth (b, block, 1, numSamples);
            processIRChain (1, numSamples);

            if (mode == parallelMode)
            {
                // Each slot's stereo output folded to mono.
                halfSum (left, a.getReadPointer (0), a.getReadPointer (1), numSamples);
                halfSum (right, b.getReadPointer (0), b.getReadPointer (1), numSamples);
            }
            else
            {
                // Slot 1 holds the left input's responses, slot 2 the right input's.
                halfSum (left, a.getReadPointer (0), b.getReadPointer (0), numSamples);
                halfSum (right, a.getReadPointer (1), b.getReadPointer (1), numSamples);
            }
            break;

        case parallelMixMode:
            kestra::copyStereoBuffer (a, block, numSamples);
            processIRChain (0, numSamples);
            kestra::copyStereoBuffer (b, block, numSamples);
            processIRChain (1, numSamples);
            halfSum (left, a.getReadPointer (0), b.getReadPointer (0), numSamples);
            halfSum (right, a.getReadPointer (1), b.getReadPointer (1), numSamples);
            break;

        case midSideMode:
        {
            auto* mid = a.getWritePointer (0);
            auto* side = b.getWritePointer (0);

            halfSum (mid, left, right, numSamples);
            a.copyFrom (1, 0, a, 0, 0, numSamples);
            processIRChain (0, numSamples);

            Vectors::subtract (side, left, right, numSamples);
            Vectors::multiply (side, 0.5f, numSamples);
            b.copyFrom (1, 0, b, 0, 0, numSamples);
            processIRChain (1, numSamples);

            halfSum (mid, a.getReadPointer (0), a.getReadPointer (1), numSamples);
            halfSum (side, b.getReadPointer (0), b.getReadPointer (1), numSamples);
            Vectors::add (left, mid, side, numSamples);
            Vectors::subtract (right, mid, side, numSamples);
            break;
        }

        default:
            // The "-" choices pass the input on unconvolved.
            break;
    }
}
