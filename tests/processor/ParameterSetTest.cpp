/*
 * Pins down the processor's parameter set as a host sees it. expectedParameters writes out all 121
 * parameters in registration order, giving each one's name, kind, normalised default, plain range,
 * default text, choices and version hint. goldenIds expands ParameterHostIds.def into stored host
 * IDs, and the first test walks the processor, the expected list and the golden rows side by side
 * by index. The remaining tests check that the processor's pointer tables reach the right named
 * parameters, and that every change marks the parameters dirty except Snapshot, which sets
 * requestedSnapshot instead. A last test checks that an LFO rate's text follows its own sync
 * switch.
 */
#include <gtest/gtest.h>

#include "processor/VeskConvolver2AudioProcessor.h"

#include <cstdint>

using kestra::KestraParameterBool;
using kestra::KestraParameterChoice;
using kestra::KestraParameterFloat;
using Processor = VeskConvolver2AudioProcessor;

namespace
{
// One row of ParameterHostIds.def. The two numeric IDs are later checked against the hash of
// stringId.
struct GoldenId
{
    int index;
    const char* name;
    const char* stringId;
    std::uint32_t vst3Id;
    std::uint32_t clapId;
};

const GoldenId goldenIds[] {
// Each VESK_PARAMETER_ID entry in the included file becomes one brace initialiser. The macro is
// undefined right after so it does not leak further.
#define VESK_PARAMETER_ID(index, name, stringId, vst3Id, clapId) { index, name, stringId, vst3Id, clapId },
#include "ParameterHostIds.def"
#undef VESK_PARAMETER_ID
};

enum class Kind { floatKind, choiceKind, boolKind };

/** What the host must see of one parameter. */
struct Expected
{
    juce::String name;
    Kind kind;
    float normalisedDefault;
    float start, end;
    juce::String defaultText;
    juce::StringArray choices; // choice entries, or the off and on texts of a switch
    int versionHint = 1;
};

// A switch's texts at positions 0 and 1, in that order.
const juce::StringArray switchTexts { "off", "on" };

Expected floating (juce::String name, float normalisedDefault, float start, float end, juce::String text)
{
    return { std::move (name), Kind::floatKind, normalisedDefault, start, end, std::move (text), {} };
}

// A switch has a plain range of 0..1, and its default text matches its default state.
Expected switching (juce::String name, bool on)
{
    return { std::move (name), Kind::boolKind, on ? 1.0f : 0.0f, 0.0f, 1.0f, on ? "on" : "off", switchTexts };
}

// A choice's plain range is 0..count-1. Its default text is the entry at round(normalisedDefault ×
// last): Filter Mode has three choices and a default of 1.0, so last is 2 and the text is entry 2,
// "Post IR".
Expected choosing (juce::String name, juce::StringArray choices, float normalisedDefault = 0.0f, int versionHint = 1)
{
    const auto last = (float) (choices.size() - 1);
    const auto text = choices[juce::roundToInt (normalisedDefault * last)];
    return { std::move (name), Kind::choiceKind, normalisedDefault, 0.0f, last, text, std::move (choices), versionHint };
}

// The 18 named targets come first, then the list is padded with "none" to 50 entries. A typed
// "Output" is therefore entry 17 of 0..49, which is position 17/49.
juce::StringArray destinations()
{
    juce::StringArray list { "EQ HighPass Freq", "EQ HighPass Q", "EQ Band1 Freq", "EQ Band1 Q", "EQ Band1 Gain",
                             "EQ Band2 Freq", "EQ Band2 Q", "EQ Band2 Gain", "EQ Band3 Freq", "EQ Band3 Q",
                             "EQ Band3 Gain", "EQ LowPass Freq", "EQ LowPass Q", "Filter Cutoff",
                             "Filter Resonance", "Balance", "Mix", "Output" };
    while (list.size() < 50)
        list.add ("none");
    return list;
}

/** The 121 parameters in registration order. */
std::vector<Expected> expectedParameters()
{
    std::vector<Expected> e;

    // Each slot registers its 29 parameters as one block, so every parameter of slot 1 precedes
    // every parameter of slot 2. Within a slot, all EQ frequencies come before all Qs and then all
    // gains, which is not the row order of slotParameters.
    for (const juce::String& n : { juce::String ("1"), juce::String ("2") })
    {
        e.push_back (floating ("Pre-Delay " + n, 0.0f, 0.0f, 1.0f, "0 ms"));
        e.push_back (floating ("Gain " + n, 0.5f, 0.0f, 4.0f, "0.0 dB"));
        e.push_back (floating ("Pitch " + n, 0.5f, 0.0f, 1.0f, "off"));
        e.push_back (floating ("Start " + n, 0.0f, 0.0f, 1.0f, "0%"));
        e.push_back (floating ("End " + n, 1.0f, 0.0f, 1.0f, "100%"));
        e.push_back (floating ("Fade In " + n, 0.0f, 0.0f, 1.0f, "0%"));
        e.push_back (floating ("Fade In Curve " + n, 0.5f, 0.0f, 1.0f, "50%"));
        e.push_back (floating ("Fade Out " + n, 1.0f, 0.0f, 1.0f, "100%"));
        e.push_back (floating ("Fade Out Curve " + n, 0.5f, 0.0f, 1.0f, "50%"));
        e.push_back (switching ("Reverse " + n, false));
        e.push_back (switching ("Phase Invert " + n, false));
        e.push_back (floating ("Balance " + n, 0.5f, -100.0f, 100.0f, "Center"));
        e.push_back (floating ("Mix " + n, 1.0f, 0.0f, 1.0f, "100%"));
        e.push_back (floating ("Output " + n, 0.5f, 0.0f, 4.0f, "0.0 dB"));
        e.push_back (switching ("IR Bypass " + n, true));
        e.push_back (floating ("EQ HighPass Freq " + n, 0.0f, 20.0f, 20000.0f, "20Hz"));
        e.push_back (floating ("EQ Band1 Freq " + n, 0.3f, 20.0f, 20000.0f, "181Hz"));
        e.push_back (floating ("EQ Band2 Freq " + n, 0.5f, 20.0f, 20000.0f, "1.3kHz"));
        e.push_back (floating ("EQ Band3 Freq " + n, 0.7f, 20.0f, 20000.0f, "4.8kHz"));
        e.push_back (floating ("EQ LowPass Freq " + n, 1.0f, 20.0f, 20000.0f, "20.0kHz"));
        for (const auto* band : { "HighPass", "Band1", "Band2", "Band3", "LowPass" })
            e.push_back (floating ("EQ " + juce::String (band) + " Q " + n, 0.248226f, 0.1f, 10.0f, "0.7"));
        for (const auto* band : { "Band1", "Band2", "Band3" })
            e.push_back (floating ("EQ " + juce::String (band) + " Gain " + n, 0.5f, -24.0f, 24.0f, "0.0"));
        e.push_back (switching ("EQ Enable " + n, true));
    }

    const juce::StringArray waves { "SINE", "TRIANGLE", "RAMP UP", "RAMP DOWN", "SQUARE", "SINE UP", "SINE DOWN",
                                    "EXP UP", "EXP DOWN", "S&H" };

    // 29 per slot times 2, plus 7 per LFO times 4, brings the count to 86.
    for (const auto* s : { "IR1-A", "IR2-A", "IR1-B", "IR2-B" })
    {
        e.push_back (choosing ("LFO Wave " + juce::String (s), waves));
        e.push_back (floating ("LFO Phase " + juce::String (s), 0.0f, 0.0f, 1.0f, juce::CharPointer_UTF8 ("0\xc2\xb0")));
        e.push_back (floating ("LFO Rate " + juce::String (s), 0.5f, 0.01f, 2000.0f, "0.71 Hz"));
        e.push_back (switching ("LFO Sync " + juce::String (s), false));
        e.push_back (choosing ("LFO Destination " + juce::String (s), destinations()));
        e.push_back (floating ("LFO Amount " + juce::String (s), 0.0f, 0.0f, 1.0f, "0%"));
        e.push_back (switching ("LFO Enable " + juce::String (s), false));
    }

    // Each filter slot adds five more, bringing the count to 96.
    for (const juce::String& n : { juce::String ("1"), juce::String ("2") })
    {
        e.push_back (switching ("Filter Enable IR" + n, false));
        e.push_back (choosing ("Filter Type IR" + n, { "LowPass 2-pole", "LowPass 4-pole", "HighPass 2-pole", "HighPass 4-pole",
                                                       "BandPass 2-pole", "BandPass 4-pole", "Notch 2-pole", "Notch 4-pole" }));
        e.push_back (choosing ("Filter Mode IR" + n, { "Pre IR", "IR", "Post IR" }, 1.0f));
        e.push_back (floating ("Filter Cutoff IR" + n, 1.0f, 20.0f, 20000.0f, "20.0kHz"));
        e.push_back (floating ("Filter Resonance IR" + n, 0.07f, 0.0f, 1.0f, "7%"));
    }

    for (const juce::String effect : { "Chorus", "Phaser" })
    {
        e.push_back (floating (effect + " Rate", 0.5f, 0.01f, 20.0f, "0.45Hz"));
        e.push_back (floating (effect + " Depth", 1.0f, 0.0f, 1.0f, "100%"));
        e.push_back (floating (effect + " Feedback", 0.5f, 0.0f, 1.0f, "50%"));
        e.push_back (floating (effect + " Mix", 0.5f, 0.0f, 1.0f, "50%"));
        e.push_back (switching (effect + " Enable", false));
    }

    e.push_back (floating ("Compressor Threshold", 0.1f, 0.0f, 1.0f, "-10.0dB"));
    e.push_back (floating ("Compressor Ratio", 1.0f, 1.0f, 100.0f, "100.0:1"));
    e.push_back (floating ("Compressor Attack", 0.0f, 0.0f, 1.0f, "0.00ms"));
    e.push_back (floating ("Compressor Release", 0.5f, 0.0f, 1.0f, "757.50ms"));
    e.push_back (switching ("Compressor Enable", false));
    // Ten entries, of which only the first six have names; the pointer test expects
    // convolutionModeCount to be 6.
    e.push_back (choosing ("Convolution Mode", { "SINGLE", "SERIAL", "PARALLEL", "PARALLEL MIX", "TRUE STEREO",
                                                 "MID/SIDE", "-", "-", "-", "-" }));
    e.push_back (floating ("Waveshaper Shape", 0.0f, 0.0f, 1.0f, "0%"));
    e.push_back (floating ("Waveshaper Ceiling", 1.0f, 0.0f, 1.0f, "100%"));
    e.push_back (floating ("Waveshaper Mix", 0.5f, 0.0f, 1.0f, "50%"));
    e.push_back (switching ("Waveshaper Enable", false));
    e.push_back (switching ("IR Link", false));
    e.push_back (floating ("Wet", 0.5f, 0.0f, 4.0f, "0.0 dB"));
    e.push_back (floating ("Dry", 0.5f, 0.0f, 4.0f, "0.0 dB"));
    e.push_back (switching ("Bypass", true));
    // Snapshot is the only parameter with version hint 2, and it completes the count of 121.
    e.push_back (choosing ("Snapshot", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }, 0.0f, 2));

    return e;
}

// Any parameter that is neither float nor choice is classed as a switch, so an unexpected type
// would only show up as a kind mismatch.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<KestraParameterFloat*> (p) != nullptr)
        return Kind::floatKind;
    if (dynamic_cast<KestraParameterChoice*> (p) != nullptr)
        return Kind::choiceKind;
    return Kind::boolKind;
}
} // namespace

TEST (ParameterSet, everyParameterAsTheHostSeesIt)
{
    Processor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedParameters();

    // These assertions stop the test before any indexing if the processor, the expected list or
    // the golden table has a different length.
    ASSERT_EQ (parameters.size(), 121);
    ASSERT_EQ (expected.size(), 121u);
    ASSERT_EQ (std::size (goldenIds), 121u);

    std::set<std::uint32_t> vst3Ids, clapIds;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        const auto& golden = goldenIds[i];
        SCOPED_TRACE (std::to_string (i) + " " + e.name.toStdString());

        auto* p = dynamic_cast<kestra::KestraParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getName (100), e.name);
        // The ID is the display name with spaces removed, so "Pre-Delay 1" becomes "Pre-Delay1".
        EXPECT_EQ (p->getParameterID(), e.name.removeCharacters (" "));
        EXPECT_EQ (p->getVersionHint(), e.versionHint);
        EXPECT_EQ (kindOf (p), e.kind);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getLabel(), "");

        EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-5f);
        EXPECT_NEAR (p->getValue(), e.normalisedDefault, 1.0e-5f);
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
        EXPECT_NEAR (p->getNormalisableRange().start, e.start, 1.0e-6f);
        EXPECT_NEAR (p->getNormalisableRange().end, e.end, 1.0e-6f);

        if (e.kind == Kind::choiceKind)
        {
            EXPECT_EQ (dynamic_cast<KestraParameterChoice*> (p)->getChoices(), e.choices);
            EXPECT_EQ (p->getAllValueStrings(), e.choices);
            // For a choice, the number of steps equals the number of entries.
            EXPECT_EQ (p->getNumSteps(), e.choices.size());
        }

        if (e.kind == Kind::boolKind)
        {
            EXPECT_EQ (p->getText (0.0f, 50), e.choices[0]);
            EXPECT_EQ (p->getText (1.0f, 50), e.choices[1]);
        }

        // Host IDs: stable across versions and distinct in both plug-ins.
        const auto hash = (std::uint32_t) p->getParameterID().hashCode();
        EXPECT_EQ (golden.index, i);
        EXPECT_EQ (p->getName (100), juce::String (golden.name));
        EXPECT_EQ (p->getParameterID(), juce::String (golden.stringId));
        // The VST3 ID is the string ID's hash with the top bit cleared, while the CLAP ID is the
        // full 32-bit hash.
        EXPECT_EQ (hash & 0x7fffffffu, golden.vst3Id);
        EXPECT_EQ (hash, golden.clapId);
        // Both sets must end with 121 entries, which proves that no two golden IDs collide in
        // either format.
        vst3Ids.insert (golden.vst3Id);
        clapIds.insert (golden.clapId);
    }

    EXPECT_EQ (vst3Ids.size(), 121u);
    EXPECT_EQ (clapIds.size(), 121u);
}

TEST (ParameterSet, pointerMembersReachTheirParameters)
{
    Processor processor;

    const auto nameOf = [] (const juce::AudioProcessorParameter* p) { return p != nullptr ? p->getName (100) : juce::String ("<none>"); };

    struct Cell { const kestra::KestraParameter* pointer; juce::String name; };
    std::vector<Cell> cells;

    const char* slotRows[] { "Pre-Delay ", "Gain ", "Pitch ", "Start ", "End ", "Fade In ", "Fade In Curve ", "Fade Out ",
                             "Fade Out Curve ", "Reverse ", "Phase Invert ", "Balance ", "Mix ", "Output ", "IR Bypass ",
                             nullptr, "EQ HighPass Q ", "EQ HighPass Freq ", "EQ Band1 Gain ", "EQ Band1 Freq ",
                             "EQ Band1 Q ", "EQ Band2 Gain ", "EQ Band2 Freq ", "EQ Band2 Q ", "EQ Band3 Gain ",
                             "EQ Band3 Freq ", "EQ Band3 Q ", "EQ LowPass Q ", "EQ LowPass Freq ", "EQ Enable " };
    // Ties the table's length to the processor's row count, so adding a row fails to compile until
    // the table is updated.
    static_assert (std::size (slotRows) == Processor::numSlotRows);

    const char* filterRows[] { "Filter Mode IR", "Filter Type IR", "Filter Cutoff IR", "Filter Resonance IR", "Filter Enable IR" };
    const char* lfoRows[] { "LFO Wave ", "LFO Phase ", "LFO Rate ", "LFO Sync ", "LFO Destination ", "LFO Amount ", "LFO Enable " };
    const char* lfoSuffixes[] { "IR1-A", "IR2-A", "IR1-B", "IR2-B" };

    // Slot suffixes are 1-based, so slot 0 pairs with names ending in "1".
    for (int slot = 0; slot < 2; ++slot)
    {
        for (int row = 0; row < Processor::numSlotRows; ++row)
            cells.push_back ({ processor.slotParameters[(size_t) row][(size_t) slot],
                               slotRows[row] != nullptr ? slotRows[row] + juce::String (slot + 1) : juce::String ("<none>") });

        for (int row = 0; row < Processor::numFilterRows; ++row)
            cells.push_back ({ processor.filterParameters[(size_t) row][(size_t) slot], filterRows[row] + juce::String (slot + 1) });
    }

    for (int lfo = 0; lfo < 4; ++lfo)
        for (int row = 0; row < Processor::numLfoRows; ++row)
            cells.push_back ({ processor.lfoParameters[(size_t) row][(size_t) lfo], lfoRows[row] + juce::String (lfoSuffixes[lfo]) });

    const char* effectEntries[] { " Rate", " Depth", " Feedback", " Mix", " Enable" };
    for (int i = 0; i < 5; ++i)
    {
        cells.push_back ({ processor.chorusParameters[(size_t) i], "Chorus" + juce::String (effectEntries[i]) });
        cells.push_back ({ processor.phaserParameters[(size_t) i], "Phaser" + juce::String (effectEntries[i]) });
    }

    const char* compressorEntries[] { "Threshold", "Ratio", "Attack", "Release", "Enable" };
    for (int i = 0; i < 5; ++i)
        cells.push_back ({ processor.compressorParameters[(size_t) i], "Compressor " + juce::String (compressorEntries[i]) });

    const char* shaperEntries[] { "Shape", "Ceiling", "Mix", "Enable" };
    for (int i = 0; i < 4; ++i)
        cells.push_back ({ processor.waveshaperParameters[(size_t) i], "Waveshaper " + juce::String (shaperEntries[i]) });

    cells.push_back ({ processor.convolutionModeParameter, "Convolution Mode" });
    cells.push_back ({ processor.irLinkParameter, "IR Link" });
    cells.push_back ({ processor.wetParameter, "Wet" });
    cells.push_back ({ processor.dryParameter, "Dry" });
    cells.push_back ({ processor.bypassParameter, "Bypass" });
    cells.push_back ({ processor.snapshotParameter, "Snapshot" });

    // Cells number 2 × (30 + 5) + 28 + 10 + 5 + 4 + 6 = 123. The two empty slot cells are skipped,
    // which leaves 121, so 121 distinct pointers means no parameter is reached twice and none is
    // missed.
    std::set<const kestra::KestraParameter*> distinct;
    for (const auto& c : cells)
    {
        EXPECT_EQ (nameOf (c.pointer), c.name);
        if (c.pointer != nullptr)
            distinct.insert (c.pointer);
    }

    EXPECT_EQ (distinct.size(), 121u);
    EXPECT_EQ (processor.convolutionModeCount, 6);
}

TEST (ParameterSet, changesMarkTheParametersDirtyAndSnapshotIsHandedOver)
{
    Processor processor;

    // Cleared first so that only the next setValue can set the flag.
    processor.parametersDirty = false;
    // 4/9 on the ten-entry Snapshot lands on index 4, and that is handed to requestedSnapshot
    // without dirtying the parameters.
    processor.snapshotParameter->setValue (4.0f / 9.0f);
    EXPECT_FALSE (processor.parametersDirty.load());
    EXPECT_EQ (processor.requestedSnapshot.load(), 4);

    for (auto* p : processor.getParameters())
    {
        if (p == processor.snapshotParameter)
            continue;

        processor.parametersDirty = false;
        // Setting a parameter to its own current value must still mark the parameters dirty.
        p->setValue (p->getValue());
        EXPECT_TRUE (processor.parametersDirty.load()) << p->getName (100);
    }
}

TEST (ParameterSet, lfoRateTextsFollowTheirOwnSyncSwitch)
{
    Processor processor;
    // The third LFO's rate, paired with its own sync switch and with the second LFO's switch.
    auto* rate = processor.lfoParameters[Processor::lfoRateRow][2];
    auto* ownSync = processor.lfoParameters[Processor::lfoSyncRow][2];
    auto* otherSync = processor.lfoParameters[Processor::lfoSyncRow][1];

    // Turning on another LFO's sync must leave this rate shown in Hz.
    otherSync->setValue (1.0f);
    EXPECT_EQ (rate->getText (0.5f, 50), "0.71 Hz");
    ownSync->setValue (1.0f);
    EXPECT_EQ (rate->getText (0.5f, 50), "1/2T");
}
