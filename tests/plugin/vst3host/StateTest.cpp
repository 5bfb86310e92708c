/*
 * Checks that state saved from a hosted instance restores faithfully: IR paths and parameter
 * values survive, randomised states come back exactly and save the same bytes, a bypassed state
 * passes input untouched from the first sample, and damaged documents change nothing. The seeded
 * setters put every parameter at a value that can be reproduced, and the value maps, keyed by
 * parameter ID, are what each test compares before and after a restore. `HostState` decodes the
 * saved bytes into an editable document and re-encodes them, so a test can change paths or text
 * and restore the result.
 */
#include "HostedPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
namespace
{
/** A short decaying stereo IR file. */
juce::File writeWav (const juce::File& file)
{
    auto ir = vesk::test::makeNoise (2, 64, 3);

    // Scales the noise by 0.25·e^(−0.1·i), so it decays from 0.25 at sample 0 to about 0.0005 at
    // sample 63.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.25f * std::exp (-0.1f * (float) i));

    return writeFloatWav (file, ir, 48000);
}

// Maps each hosted parameter's ID to its normalised value, leaving out "Snapshot" and any
// parameter that is not a `HostedAudioProcessorParameter`.
std::map<juce::String, float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getName (100) != "Snapshot")
                values[hosted->getParameterID()] = hosted->getValue();

    return values;
}

// Each parameter except "Snapshot" gets one of 0.0, 0.1 … 1.0 from `nextInt (11) / 10`; the same
// seed always gives the same values.
void setSeededValues (juce::AudioPluginInstance& instance, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) != "Snapshot")
            parameter->setValueNotifyingHost ((float) random.nextInt (11) / 10.0f);
}
} // namespace

TEST (Vst3State, irPathsAndParametersSurviveARestore)
{
    vesk::test::ScopedTempFolder temp;
    const auto first = writeWav (temp.get().getChildFile ("First.wav"));
    const auto second = writeWav (temp.get().getChildFile ("Second.wav"));

    const auto source = createInstance();
    ASSERT_NE (source, nullptr);
    setSeededValues (*source, 5);

    juce::MemoryBlock initial;
    source->getStateInformation (initial);
    // Decodes the saved bytes so the plug-in's document can be edited; its root tag must be
    // "VeskConvolver2_SETTINGS".
    const HostState decoded (initial);
    ASSERT_NE (decoded.document, nullptr);
    ASSERT_TRUE (decoded.document->hasTagName ("VeskConvolver2_SETTINGS"));

    // Writes both IR paths into STATE and restores them, so the state saved next carries real
    // files.
    auto document = *decoded.document;
    document.getChildByName ("STATE")->setAttribute ("WaveFile", first.getFullPathName());
    document.getChildByName ("STATE")->setAttribute ("WaveFile2", second.getFullPathName());
    const auto withPaths = decoded.withDocument (document);
    source->setStateInformation (withPaths.getData(), (int) withPaths.getSize());

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    // Taken after the restore with paths, this map is the baseline that every later restore must
    // reproduce.
    const auto values = valuesOf (*source);
    const HostState savedState (saved);
    ASSERT_NE (savedState.document, nullptr);
    const auto* state = savedState.document->getChildByName ("STATE");
    EXPECT_EQ (state->getStringAttribute ("WaveFile"), first.getFullPathName());
    EXPECT_EQ (state->getStringAttribute ("WaveFile2"), second.getFullPathName());

    // Seed 6 moves the values away from the baseline, so the restore below has to change something
    // for the test to pass.
    setSeededValues (*source, 6);
    ASSERT_NE (valuesOf (*source), values);

    const auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);

    // Restores into a fresh instance and into the changed source; both must match the values and
    // save byte-identical state.
    for (auto* instance : { fresh.get(), source.get() })
    {
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (valuesOf (*instance), values);

        juce::MemoryBlock again;
        instance->getStateInformation (again);
        EXPECT_EQ (again, saved);
    }
}
} // namespace vesk::vst3host

namespace vesk::vst3host
{
namespace
{
/** Every parameter, "Snapshot" among them, at a seeded value anywhere in its range: any value
    of a continuous one, any step of a stepped one whose text is its own (a document names an
    entry by its text, and "-" stands for several entries of "Convolution Mode"). */
void setAnyValues (juce::AudioPluginInstance& instance, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : instance.getParameters())
    {
        // The host's bypass parameter is skipped; the plug-in's own "Bypass" is set like any other
        // parameter.
        if (parameter == instance.getBypassParameter())
            continue;

        auto value = random.nextFloat();
        const auto numSteps = parameter->getNumSteps();

        // Only stepped parameters are snapped. Step k sits at k/(n−1); with n = 5, step 3 is 0.75.
        if (numSteps > 1 && numSteps < 0x7fffffff)
        {
            const auto positionOf = [numSteps] (int step) { return (float) step / (float) (numSteps - 1); };
            const auto sharesItsText = [&] (int step)
            {
                for (int lower = 0; lower < step; ++lower)
                    if (parameter->getText (positionOf (lower), 100) == parameter->getText (positionOf (step), 100))
                        return true;

                return false;
            };

            // Redraws until the step is the lowest one with its text. Step 0 never shares a text
            // with a lower step, so the loop can always end.
            auto step = random.nextInt (numSteps);

            while (sharesItsText (step))
                step = random.nextInt (numSteps);

            value = positionOf (step);
        }

        parameter->setValueNotifyingHost (value);
    }

    // A linked sound holds slot 1's values in slot 2's linked parameters, as the plug-in keeps it.
    const auto named = [&instance] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    };

    // With "IR Link" on, slot 2's linked parameters take slot 1's values, so the saved state is
    // one the plug-in itself would keep.
    if (auto* link = named ("IR Link"); link != nullptr && link->getValue() >= 0.5f)
        for (const auto* name : { "Pre-Delay", "Gain", "Pitch", "Start", "End", "Fade In", "Fade In Curve",
                                  "Fade Out", "Fade Out Curve", "Reverse", "Phase Invert" })
            if (auto* one = named (juce::String (name) + " 1"))
                if (auto* two = named (juce::String (name) + " 2"))
                    two->setValueNotifyingHost (one->getValue());
}

// Like `valuesOf`, but "Snapshot" is included, because `setAnyValues` sets it too.
std::map<juce::String, float> allValuesOf (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            values[hosted->getParameterID()] = hosted->getValue();

    return values;
}

// Returns the parameter named "Bypass" that is not the host's bypass parameter, or null if there
// is none.
juce::AudioProcessorParameter* ownBypass (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (100) == "Bypass")
            return parameter;

    return nullptr;
}
} // namespace

// Randomised states, several seeds: a fresh instance restores every parameter exactly as saved,
// "Snapshot" included, and saves the very same bytes again.
TEST (Vst3State, randomisedStatesRestoreExactlyAndSaveTheSameBytes)
{
    for (const juce::int64 seed : { 21, 22, 23, 24 })
    {
        SCOPED_TRACE (seed);
        const auto source = createInstance();
        const auto target = createInstance();
        ASSERT_NE (source, nullptr);
        ASSERT_NE (target, nullptr);

        setAnyValues (*source, seed);
        // Runs the message loop before saving, and again after restoring, so that values are read
        // only after pending messages have run.
        pumpMessages (50);
        juce::MemoryBlock saved;
        source->getStateInformation (saved);
        const auto values = allValuesOf (*source);

        target->setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages (50);

        const auto restored = allValuesOf (*target);
        EXPECT_EQ (restored, values);

        // Names each parameter that differs; an ID missing from the restored map is caught only by
        // the comparison above.
        for (const auto& [id, value] : values)
            if (restored.count (id) != 0 && restored.at (id) != value)
                ADD_FAILURE() << "parameter " << id << ": saved " << value << ", restored " << restored.at (id);

        juce::MemoryBlock again;
        target->getStateInformation (again);
        EXPECT_EQ (again, saved);
    }
}

// A state saved bypassed passes the input untouched from its first sample, whether it is
// restored before the audio starts or while it runs.
TEST (Vst3State, aStateSavedBypassedRestoresDryFromTheFirstSample)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const auto source = createInstance (sampleRate, blockSize);
    ASSERT_NE (source, nullptr);
    auto* bypass = ownBypass (*source);
    ASSERT_NE (bypass, nullptr);
    // This is the state saved with the plug-in's own Bypass at 0.0.
    bypass->setValueNotifyingHost (0.0f);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    // In the first pass the state is restored before `prepareToPlay`; in the second, after one
    // block has been processed.
    for (const auto restoreWhileRunning : { false, true })
    {
        SCOPED_TRACE (restoreWhileRunning ? "restored while the audio runs" : "restored before the audio starts");
        const auto instance = createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        const auto input = test::makeNoise (2, blockSize, 5);

        if (! restoreWhileRunning)
            instance->setStateInformation (saved.getData(), (int) saved.getSize());

        instance->prepareToPlay (sampleRate, blockSize);

        if (restoreWhileRunning)
        {
            processInCalls (*instance, input, { blockSize });
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
        }

        // The first block after the restore must equal the input sample for sample; `ASSERT_EQ`
        // stops at the first mismatch and reports its channel and sample.
        const auto output = processInCalls (*instance, input, { blockSize });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;

        // Releases the instance before the next pass creates another one.
        instance->releaseResources();
    }
}

// Damaged documents, one of them the text that made the framework's XML reader spin for ever,
// come back promptly and change nothing.
TEST (Vst3State, damagedDocumentsChangeNothing)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setAnyValues (*instance, 31);
    pumpMessages (50);

    juce::MemoryBlock before;
    instance->getStateInformation (before);
    const auto values = allValuesOf (*instance);
    const HostState decoded (before);
    ASSERT_NE (decoded.document, nullptr);
    // Writes the document on a single line, so the damaged variants below can cut it in half or
    // insert text before STATE.
    const auto text = decoded.document->toString (juce::XmlElement::TextFormat().singleLine());

    // There are four variants: a short malformed fragment, the saved text with a processing
    // instruction and stray text before STATE, the first half of the saved text, and a DOCTYPE
    // that points at an external system file.
    const juce::String damaged[] { "<V><?\?>a", text.replace ("<STATE ", "<?x?>text<STATE "), text.substring (0, text.length() / 2),
                                   "<!DOCTYPE a SYSTEM \"/dev/zero\"><VeskConvolver2_SETTINGS/>" };

    for (const auto& document : damaged)
    {
        SCOPED_TRACE (document.substring (0, 40));
        // Swaps only the document text and keeps the rest of the host state as it was saved.
        const auto state = decoded.withDocumentText (document);
        // The test fails if a restore takes longer than 10 seconds.
        test::finishWithin (10.0, "a damaged VST3 state", [&] { instance->setStateInformation (state.getData(), (int) state.getSize()); });
        pumpMessages (20);

        // Both the values and the saved bytes must still be what they were before any damaged
        // restore.
        EXPECT_EQ (allValuesOf (*instance), values);
        juce::MemoryBlock after;
        instance->getStateInformation (after);
        EXPECT_EQ (after, before);
    }
}
} // namespace vesk::vst3host
