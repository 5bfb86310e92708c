/*
 * Builds every parameter of the processor and stores each pointer in the processor's tables. The
 * order is fixed: the per-slot rows for each slot, then the LFOs, then the per-slot filters, then
 * the global effects and controls. Each parameter is added with addParameter as it is made, so the
 * order of the calls fixes its index. Each parameter's change callback forwards the name and value
 * to onParameterChanged. Several text conversions capture the processor and read its unit settings
 * or the slot's IR length at the moment of conversion, so the same value can read differently
 * later.
 */
#include "processor/ParameterSet.h"

#include "processor/ParameterTexts.h"
#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
using kestra::KestraParameter;
using kestra::KestraParameterBool;
using kestra::KestraParameterChoice;
using kestra::KestraParameterFloat;
using kestra::ParameterUnit;
using Processor = VeskConvolver2AudioProcessor;

// The ID version hint for every parameter except Snapshot, which uses the second hint.
constexpr int versionHint = 1;
constexpr int snapshotVersionHint = 2;
constexpr float eqQDefault = 0.248226f; // Q of about 0.71

// A 0..1 range whose conversions return their input unchanged, so the plain and normalised values
// are equal. Its parameters get their meaning only from their text functions.
juce::NormalisableRange<float> identityRange()
{
    return { 0.0f, 1.0f, [] (float, float, float v) { return v; }, [] (float, float, float v) { return v; } };
}

/** Registers the parameters in call order and wires their callbacks to the processor. */
class Builder
{
public:
    // The callback keeps a reference to the processor, which owns every parameter once it has been
    // added.
    explicit Builder (Processor& p)
        : processor (p),
          onChange ([&p] (const juce::String& name, float value) { p.onParameterChanged (name, value); })
    {
    }

    // The plain range runs from minimum to maximum, shaped by the unit.
    KestraParameterFloat* unitFloat (const juce::String& name, float normalisedDefault, ParameterUnit unit, float minimum, float maximum)
    {
        return add (new KestraParameterFloat (id (name), normalisedDefault, unit, minimum, maximum, onChange, false));
    }

    KestraParameterFloat* rangeFloat (const juce::String& name, float normalisedDefault, juce::NormalisableRange<float> range,
                                      KestraParameterFloat::ValueToText toText, KestraParameterFloat::TextToValue toValue)
    {
        return add (new KestraParameterFloat (id (name), normalisedDefault, std::move (range), std::move (toText),
                                              std::move (toValue), onChange, false));
    }

    // Passes the name a second time along with a default. shortBool passes neither, and both use
    // the off/on texts.
    KestraParameterBool* longBool (const juce::String& name, bool defaultOn)
    {
        return add (new KestraParameterBool (id (name), name, defaultOn, onChange, ParameterSet::switchTexts()));
    }

    KestraParameterBool* shortBool (const juce::String& name)
    {
        return add (new KestraParameterBool (id (name), onChange, ParameterSet::switchTexts()));
    }

    // Takes the hint so that Snapshot can be built with its own.
    KestraParameterChoice* choice (const juce::String& name, const juce::StringArray& choices, int hint = versionHint)
    {
        return add (new KestraParameterChoice (juce::ParameterID (name, hint), onChange, choices));
    }

    KestraParameterChoice* fullChoice (const juce::String& name, float normalisedDefault, const juce::StringArray& choices)
    {
        return add (new KestraParameterChoice (id (name), normalisedDefault, onChange, choices, true));
    }

private:
    static juce::ParameterID id (const juce::String& name) { return juce::ParameterID (name, versionHint); }

    // addParameter hands ownership to the processor. The returned pointer is what the tables keep,
    // and each call takes the next parameter index.
    template <typename Parameter>
    Parameter* add (Parameter* parameter)
    {
        processor.addParameter (parameter);
        return parameter;
    }

    Processor& processor;
    const KestraParameter::ChangeCallback onChange;
};

// Builds one slot's row entries. Each name is the base with the slot number appended, so slot 0
// gives "Gain 1".
void createSlotParameters (Builder& b, Processor& p, int slot)
{
    auto& row = p.slotParameters;
    const auto name = [slot] (const char* base) { return ParameterSet::slotName (base, slot); };

    // The pre-delay text and value are worked out from the normalised position.
    row[Processor::preDelayRow][(size_t) slot] = b.rangeFloat (
        name ("Pre-Delay "), 0.0f, { 0.0f, 1.0f },
        [] (float, float normalised, int) { return ParameterTexts::preDelayText (normalised); },
        ParameterTexts::preDelayValue);

    // Gain and Output share the range 0..4 in gainDecibels with a normalised default of 0.5.
    row[Processor::gainRow][(size_t) slot] = b.unitFloat (name ("Gain "), 0.5f, ParameterUnit::gainDecibels, 0.0f, 4.0f);

    // The text is made with the processor's pitchUnit at the time of each call, so a change of
    // unit changes how a stored value reads.
    row[Processor::pitchRow][(size_t) slot] = b.rangeFloat (
        name ("Pitch "), 0.5f, { 0.0f, 1.0f },
        [&p] (float, float normalised, int) { return ParameterTexts::pitchText (normalised, p.pitchUnit); },
        [&p] (const juce::String& text) { return ParameterTexts::pitchValue (text, p.pitchUnit); });

    // Looks up the slot's IR length and rate on every call, so the Start and End texts follow
    // whichever IR is loaded. Start and End share both lambdas.
    const auto trimText = [&p, slot] (float, float normalised, int)
    {
        const auto [length, rate] = p.getSlotIrLength (slot);
        return ParameterTexts::startEndText (normalised, p.startEndUnit, length, rate);
    };

    const auto trimValue = [&p, slot] (const juce::String& text)
    {
        const auto [length, rate] = p.getSlotIrLength (slot);
        return ParameterTexts::startEndValue (text, p.startEndUnit, length, rate);
    };

    // The defaults of 0 and 1 span the whole IR.
    row[Processor::startRow][(size_t) slot] = b.rangeFloat (name ("Start "), 0.0f, identityRange(), trimText, trimValue);
    row[Processor::endRow][(size_t) slot] = b.rangeFloat (name ("End "), 1.0f, identityRange(), trimText, trimValue);

    row[Processor::fadeInRow][(size_t) slot] = b.unitFloat (name ("Fade In "), 0.0f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::fadeInCurveRow][(size_t) slot] = b.unitFloat (name ("Fade In Curve "), 0.5f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::fadeOutRow][(size_t) slot] = b.unitFloat (name ("Fade Out "), 1.0f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::fadeOutCurveRow][(size_t) slot] = b.unitFloat (name ("Fade Out Curve "), 0.5f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::reverseRow][(size_t) slot] = b.longBool (name ("Reverse "), false);
    row[Processor::phaseInvertRow][(size_t) slot] = b.longBool (name ("Phase Invert "), false);
    row[Processor::balanceRow][(size_t) slot] = b.unitFloat (name ("Balance "), 0.5f, ParameterUnit::balance, -100.0f, 100.0f);
    row[Processor::mixRow][(size_t) slot] = b.unitFloat (name ("Mix "), 1.0f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::outputRow][(size_t) slot] = b.unitFloat (name ("Output "), 0.5f, ParameterUnit::gainDecibels, 0.0f, 4.0f);
    // IR Bypass starts on.
    row[Processor::irBypassRow][(size_t) slot] = b.longBool (name ("IR Bypass "), true);

    // The EQ helpers: frequencies range over 20..20000, Q over 0.1..10 on squareLaw, and gains
    // over -24..24 with a centred default.
    const auto frequency = [&] (const char* base, float normalisedDefault)
    { return b.unitFloat (name (base), normalisedDefault, ParameterUnit::frequencyQuartic, 20.0f, 20000.0f); };
    const auto q = [&] (const char* base)
    { return b.unitFloat (name (base), eqQDefault, ParameterUnit::squareLaw, 0.1f, 10.0f); };
    const auto gain = [&] (const char* base)
    { return b.unitFloat (name (base), 0.5f, ParameterUnit::signedLinear, -24.0f, 24.0f); };

    // The high-pass default is normalised 0 and the low-pass default is normalised 1, the two ends
    // of the frequency range. The three bands sit between them at 0.3, 0.5 and 0.7.
    row[Processor::eqHighPassFreqRow][(size_t) slot] = frequency ("EQ HighPass Freq ", 0.0f);
    row[Processor::eqBand1FreqRow][(size_t) slot] = frequency ("EQ Band1 Freq ", 0.3f);
    row[Processor::eqBand2FreqRow][(size_t) slot] = frequency ("EQ Band2 Freq ", 0.5f);
    row[Processor::eqBand3FreqRow][(size_t) slot] = frequency ("EQ Band3 Freq ", 0.7f);
    row[Processor::eqLowPassFreqRow][(size_t) slot] = frequency ("EQ LowPass Freq ", 1.0f);
    row[Processor::eqHighPassQRow][(size_t) slot] = q ("EQ HighPass Q ");
    row[Processor::eqBand1QRow][(size_t) slot] = q ("EQ Band1 Q ");
    row[Processor::eqBand2QRow][(size_t) slot] = q ("EQ Band2 Q ");
    row[Processor::eqBand3QRow][(size_t) slot] = q ("EQ Band3 Q ");
    row[Processor::eqLowPassQRow][(size_t) slot] = q ("EQ LowPass Q ");
    row[Processor::eqBand1GainRow][(size_t) slot] = gain ("EQ Band1 Gain ");
    row[Processor::eqBand2GainRow][(size_t) slot] = gain ("EQ Band2 Gain ");
    row[Processor::eqBand3GainRow][(size_t) slot] = gain ("EQ Band3 Gain ");
    // EQ Enable starts on.
    row[Processor::eqEnableRow][(size_t) slot] = b.longBool (name ("EQ Enable "), true);
}

// Names each LFO parameter with lfoSuffix instead of slotName.
void createLfoParameters (Builder& b, Processor& p, int lfo)
{
    auto& row = p.lfoParameters;
    const auto suffix = ParameterSet::lfoSuffix (lfo);

    // The rate reads its own LFO's sync switch, which does not exist yet while the rate is built.
    const auto synced = [&p, lfo]
    {
        // The sync row is nulled by create() before building, so any conversion made before this
        // LFO's sync switch exists reads as unsynced.
        const auto* sync = p.lfoParameters[Processor::lfoSyncRow][(size_t) lfo];
        return sync != nullptr && sync->value.load() >= 0.5f;
    };

    row[Processor::lfoWaveRow][(size_t) lfo] = b.choice ("LFO Wave " + suffix, ParameterSet::lfoWaveChoices());
    row[Processor::lfoPhaseRow][(size_t) lfo] = b.rangeFloat (
        "LFO Phase " + suffix, 0.0f, identityRange(),
        [] (float, float normalised, int) { return ParameterTexts::lfoPhaseText (normalised); },
        ParameterTexts::lfoPhaseValue);
    // The rate's text and parsing both depend on the sync switch's value at the time of the call.
    row[Processor::lfoRateRow][(size_t) lfo] = b.rangeFloat (
        "LFO Rate " + suffix, 0.5f, ParameterTexts::lfoRateRange(),
        [synced] (float, float normalised, int) { return ParameterTexts::lfoRateText (normalised, synced()); },
        [synced] (const juce::String& text) { return ParameterTexts::lfoRateValue (text, synced()); });
    row[Processor::lfoSyncRow][(size_t) lfo] = b.longBool ("LFO Sync " + suffix, false);
    row[Processor::lfoDestinationRow][(size_t) lfo] = b.choice ("LFO Destination " + suffix, ParameterSet::lfoDestinationChoices());
    row[Processor::lfoAmountRow][(size_t) lfo] = b.unitFloat ("LFO Amount " + suffix, 0.0f, ParameterUnit::percent, 0.0f, 1.0f);
    row[Processor::lfoEnableRow][(size_t) lfo] = b.longBool ("LFO Enable " + suffix, false);
}

// The names have no space before the number, so slot 0 gives "Filter Enable IR1".
void createFilterParameters (Builder& b, Processor& p, int slot)
{
    auto& row = p.filterParameters;
    const auto name = [slot] (const char* base) { return ParameterSet::slotName (base, slot); };

    row[Processor::filterEnableRow][(size_t) slot] = b.longBool (name ("Filter Enable IR"), false);
    row[Processor::filterTypeRow][(size_t) slot] = b.choice (name ("Filter Type IR"), ParameterSet::filterTypeChoices());
    // Filter Mode defaults to normalised 1, the top of its range.
    row[Processor::filterModeRow][(size_t) slot] = b.fullChoice (name ("Filter Mode IR"), 1.0f, ParameterSet::filterModeChoices());
    row[Processor::filterCutoffRow][(size_t) slot] = b.unitFloat (name ("Filter Cutoff IR"), 1.0f, ParameterUnit::frequencyLog, 20.0f, 20000.0f);
    row[Processor::filterResonanceRow][(size_t) slot] = b.unitFloat (name ("Filter Resonance IR"), 0.07f, ParameterUnit::percent, 0.0f, 1.0f);
}

// Fills the five entries of one effect, named "<effect> Rate", "<effect> Depth", and so on. The
// rate runs from 0.01 to 20 on a log scale.
void createModulationEffect (Builder& b, std::array<KestraParameter*, Processor::numModulationEffectEntries>& entries, const juce::String& effect)
{
    entries[Processor::effectRate] = b.unitFloat (effect + " Rate", 0.5f, ParameterUnit::frequencyLog, 0.01f, 20.0f);
    entries[Processor::effectDepth] = b.unitFloat (effect + " Depth", 1.0f, ParameterUnit::percent, 0.0f, 1.0f);
    entries[Processor::effectFeedback] = b.unitFloat (effect + " Feedback", 0.5f, ParameterUnit::percent, 0.0f, 1.0f);
    entries[Processor::effectMix] = b.unitFloat (effect + " Mix", 0.5f, ParameterUnit::percent, 0.0f, 1.0f);
    entries[Processor::effectEnable] = b.shortBool (effect + " Enable");
}

void createGlobalParameters (Builder& b, Processor& p)
{
    createModulationEffect (b, p.chorusParameters, "Chorus");
    createModulationEffect (b, p.phaserParameters, "Phaser");

    auto& compressor = p.compressorParameters;
    // The texts are given the plain value. On the identity range it equals the normalised 0..1
    // value.
    compressor[Processor::compressorThreshold] = b.rangeFloat (
        "Compressor Threshold", 0.1f, identityRange(),
        [] (float plain, float, int) { return ParameterTexts::compressorThresholdText (plain); },
        ParameterTexts::compressorThresholdValue);
    // The range runs from 1 to 100 with skew 0.25, which gives the low ratios most of the travel.
    // Normalised 0.5 gives 1 + 99 x 0.5^4 = 7.19, and the default of 1 gives 100.
    compressor[Processor::compressorRatio] = b.rangeFloat (
        "Compressor Ratio", 1.0f, { 1.0f, 100.0f, 0.0f, 0.25f },
        [] (float plain, float, int) { return ParameterTexts::compressorRatioText (plain); },
        ParameterTexts::compressorRatioValue);
    compressor[Processor::compressorAttack] = b.rangeFloat (
        "Compressor Attack", 0.0f, identityRange(),
        [] (float plain, float, int) { return ParameterTexts::compressorAttackText (plain); },
        ParameterTexts::compressorAttackValue);
    compressor[Processor::compressorRelease] = b.rangeFloat (
        "Compressor Release", 0.5f, identityRange(),
        [] (float plain, float, int) { return ParameterTexts::compressorReleaseText (plain); },
        ParameterTexts::compressorReleaseValue);
    compressor[Processor::compressorEnable] = b.shortBool ("Compressor Enable");

    // Only the first six of the ten choices are named, and the other four are "-". The count
    // records the six.
    p.convolutionModeParameter = b.choice ("Convolution Mode", ParameterSet::convolutionModeChoices());
    p.convolutionModeCount = 6;

    auto& shaper = p.waveshaperParameters;
    shaper[Processor::waveshaperShape] = b.unitFloat ("Waveshaper Shape", 0.0f, ParameterUnit::percent, 0.0f, 1.0f);
    shaper[Processor::waveshaperCeiling] = b.unitFloat ("Waveshaper Ceiling", 1.0f, ParameterUnit::percent, 0.0f, 1.0f);
    shaper[Processor::waveshaperMix] = b.unitFloat ("Waveshaper Mix", 0.5f, ParameterUnit::percent, 0.0f, 1.0f);
    shaper[Processor::waveshaperEnable] = b.shortBool ("Waveshaper Enable");

    p.irLinkParameter = b.shortBool ("IR Link");
    // Wet and Dry take the same range as the slots' Gain.
    p.wetParameter = b.unitFloat ("Wet", 0.5f, ParameterUnit::gainDecibels, 0.0f, 4.0f);
    p.dryParameter = b.unitFloat ("Dry", 0.5f, ParameterUnit::gainDecibels, 0.0f, 4.0f);
    // Bypass starts on.
    p.bypassParameter = b.longBool ("Bypass", true);
    p.snapshotParameter = b.choice ("Snapshot", ParameterSet::snapshotChoices(), snapshotVersionHint);
}
} // namespace

//==============================================================================
void ParameterSet::create (VeskConvolver2AudioProcessor& processor)
{
    // Clears the sync pointers that the LFO rate texts check, and the bypass pointer, before
    // anything is built.
    for (auto& sync : processor.lfoParameters[Processor::lfoSyncRow])
        sync = nullptr;
    processor.bypassParameter = nullptr;

    Builder builder (processor);

    // Parameter indexes come from this order. Moving a group shifts the index of every parameter
    // after it.
    for (int slot = 0; slot < Processor::numSlots; ++slot)
        createSlotParameters (builder, processor, slot);

    for (int lfo = 0; lfo < Processor::numLfos; ++lfo)
        createLfoParameters (builder, processor, lfo);

    for (int slot = 0; slot < Processor::numSlots; ++slot)
        createFilterParameters (builder, processor, slot);

    createGlobalParameters (builder, processor);
}

// The base carries its own trailing space, for example "Gain " gives "Gain 1".
juce::String ParameterSet::slotName (const juce::String& base, int slot)
{
    return base + juce::String (slot + 1);
}

juce::String ParameterSet::lfoSuffix (int lfo)
{
    // LFO 0 gives "IR1-A", 1 gives "IR2-A", 2 gives "IR1-B" and 3 gives "IR2-B".
    return "IR" + juce::String (lfo % 2 + 1) + (lfo < 2 ? "-A" : "-B");
}

const juce::StringArray& ParameterSet::lfoWaveChoices()
{
    // Ten wave shapes, in choice-index order.
    static const juce::StringArray choices { "SINE", "TRIANGLE", "RAMP UP", "RAMP DOWN", "SQUARE",
                                             "SINE UP", "SINE DOWN", "EXP UP", "EXP DOWN", "S&H" };
    return choices;
}

const juce::StringArray& ParameterSet::lfoDestinationChoices()
{
    static const juce::StringArray choices = []
    {
        juce::StringArray list { "EQ HighPass Freq", "EQ HighPass Q", "EQ Band1 Freq", "EQ Band1 Q", "EQ Band1 Gain",
                                 "EQ Band2 Freq", "EQ Band2 Q", "EQ Band2 Gain", "EQ Band3 Freq", "EQ Band3 Q",
                                 "EQ Band3 Gain", "EQ LowPass Freq", "EQ LowPass Q", "Filter Cutoff",
                                 "Filter Resonance", "Balance", "Mix", "Output" };
        // The 18 named destinations are padded with 32 "none" entries to a fixed 50. The list is
        // built once, at the first call.
        while (list.size() < 50)
            list.add ("none");
        return list;
    }();
    return choices;
}

const juce::StringArray& ParameterSet::filterTypeChoices()
{
    // Eight filter types, each in a 2-pole and a 4-pole form.
    static const juce::StringArray choices { "LowPass 2-pole", "LowPass 4-pole", "HighPass 2-pole", "HighPass 4-pole",
                                             "BandPass 2-pole", "BandPass 4-pole", "Notch 2-pole", "Notch 4-pole" };
    return choices;
}

const juce::StringArray& ParameterSet::filterModeChoices()
{
    // Three positions for the filter, relative to the IR.
    static const juce::StringArray choices { "Pre IR", "IR", "Post IR" };
    return choices;
}

const juce::StringArray& ParameterSet::convolutionModeChoices()
{
    static const juce::StringArray choices { "SINGLE", "SERIAL", "PARALLEL", "PARALLEL MIX", "TRUE STEREO",
                                             "MID/SIDE", "-", "-", "-", "-" };
    return choices;
}

const juce::StringArray& ParameterSet::snapshotChoices()
{
    // Ten snapshot choices, labelled 1 to 10.
    static const juce::StringArray choices { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" };
    return choices;
}

const juce::StringArray& ParameterSet::switchTexts()
{
    // Index 0 reads "off" and index 1 reads "on" for every switch.
    static const juce::StringArray texts { "off", "on" };
    return texts;
}
