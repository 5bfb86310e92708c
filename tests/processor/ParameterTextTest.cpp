/*
 * Tests how parameter positions become display text and how typed text becomes a position again.
 * Parameters maps display names to the processor's parameters and adds free-standing float
 * parameters for units no processor parameter uses. setDisplay writes the processor settings the
 * texts read: the pitch unit, the trim unit and IR1-A's sync switch. Each case therefore applies
 * its display before reading any text. loadImpulse gives an engine a one-sample impulse of a
 * chosen length, so trim texts in milliseconds or samples have an IR length to work from.
 */
#include <gtest/gtest.h>

#include "processor/KestraParameterFloat.h"
#include "processor/ParameterTexts.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>
#include <limits>
#include <map>

using kestra::KestraParameterFloat;
using kestra::ParameterUnit;

namespace
{
/** The processor's parameters by display name, plus one float parameter for each unit kind that
    no processor parameter uses. */
class Parameters
{
public:
    // Each display name maps to its parameter as a RangedAudioParameter, which gives access to
    // getText, getValueForText and the plain range.
    Parameters()
    {
        for (auto* p : processor.getParameters())
            byName[p->getName (100)] = dynamic_cast<juce::RangedAudioParameter*> (p);

        addUnit ("unit bipolarPercent", ParameterUnit::bipolarPercent, 0.0f, 1.0f);
        addUnit ("unit logDecibels", ParameterUnit::logDecibels, 0.001f, 1.0f);
        addUnit ("unit stereoWidth", ParameterUnit::stereoWidth, 0.0f, 1.0f);
        addUnit ("unit offset", ParameterUnit::offset, -100.0f, 100.0f);
        addUnit ("unit gainDecibels 0..1", ParameterUnit::gainDecibels, 0.0f, 1.0f);
        addUnit ("unit gainDecibels 1..8", ParameterUnit::gainDecibels, 1.0f, 8.0f);
    }

    // An unknown name, or a parameter that is not ranged, leaves a null entry in the map and
    // throws. A missing name is inserted by the map lookup before the throw.
    juce::RangedAudioParameter& operator[] (const juce::String& name)
    {
        auto* p = byName[name];
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + name.toStdString());
        return *p;
    }

    /** The display settings a text depends on. */
    void setDisplay (int pitchUnit, int startEndUnit, bool lfoSynced)
    {
        // Only IR1-A's sync switch is set here, because that is the only LFO the table cases read.
        processor.pitchUnit = pitchUnit;
        processor.startEndUnit = startEndUnit;
        (*this)["LFO Sync IR1-A"].setValue (lfoSynced ? 1.0f : 0.0f);
    }

    VeskConvolver2AudioProcessor processor;

private:
    // Each extra parameter starts at normalised 0 with an empty change callback. It is owned by
    // standalone, so it lives as long as this object.
    void addUnit (const juce::String& name, ParameterUnit unit, float minimum, float maximum)
    {
        auto p = std::make_unique<KestraParameterFloat> (juce::ParameterID (name, 1), 0.0f, unit, minimum, maximum,
                                                         KestraParameterFloat::ChangeCallback(), false);
        byName[name] = p.get();
        standalone.push_back (std::move (p));
    }

    std::map<juce::String, juce::RangedAudioParameter*> byName;
    std::vector<std::unique_ptr<KestraParameterFloat>> standalone;
};

/** The display a case runs with: pitch in semitones, trim in percent, LFO not synced. */
struct Display
{
    int pitchUnit = 1;
    int startEndUnit = 0;
    bool lfoSynced = false;
};

/** Loads a unit impulse of the given length at 44100 Hz into the engine, unprocessed. */
juce::Result loadImpulse (kestra::ConvolverEngine& engine, int length)
{
    // Gain 1, pitch 0.5 and the full 0..1 start-to-end span, so the impulse is loaded unchanged.
    kestra::IrEditParameters identity;
    identity.gain = 1.0f;
    identity.pitch = 0.5f;
    identity.start = 0.0f;
    identity.end = 1.0f;

    // Two channels, each with a single 1.0 at sample 0 and zeros after it.
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();
    ir.setSample (0, 0, 1.0f);
    ir.setSample (1, 0, 1.0f);
    // The IR is read at 44100 Hz, so 88200 samples later report a length of 2.0 seconds.
    return engine.loadImpulseResponse (ir, 44100.0, 48000.0, 256.0, 1.0f, identity);
}

// Pitch unit 0 shows pitch as a length factor, such as "2.83x".
constexpr Display lengthFactor { 0, 0, false };
// Trim unit 1 shows milliseconds and trim unit 2 shows samples.
constexpr Display trimMilliseconds { 1, 1, false };
constexpr Display trimSamples { 1, 2, false };
// The synced display shows LFO rates as note lengths, such as "1/2T".
constexpr Display synced { 1, 0, true };
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// A position shows a text; typing that text gives back the position (within the text's
// resolution, or the position the audio settles at), and that position shows the same text.
TEST (ParameterTexts, valueTextValueRoundTrip)
{
    struct Case
    {
        const char* parameter;
        float position;
        const char* text;
        float back;
        float tolerance;
        Display display = {};
    };

    // Each case renders position to text, types the text back, checks that the result lies within
    // tolerance of back, then renders back again. Where back differs from position, the text is a
    // rounded or held value: Pitch at 1.0 shows "+27.00st" and types back to 0.875.
    const Case cases[] {
        // percent
        { "Mix 1", 1.0f, "100%", 1.0f, 0.0f },
        { "Mix 1", 0.999f, "99%", 0.99f, 1.0e-6f },
        { "Mix 1", 0.5f, "50%", 0.5f, 0.0f },
        { "Filter Resonance IR2", 0.07f, "7%", 0.07f, 1.0e-6f },
        // bipolar percent
        { "unit bipolarPercent", 0.75f, "+50%", 0.75f, 1.0e-6f },
        { "unit bipolarPercent", 0.25f, "-50%", 0.25f, 1.0e-6f },
        { "unit bipolarPercent", 0.5f, "off", 0.5f, 0.0f },
        // gain in dB, unity in the middle
        { "Gain 1", 0.5f, "0.0 dB", 0.5f, 1.0e-6f },
        { "Output 2", 1.0f, "12.0 dB", 0.99686f, 1.0e-4f },
        { "Wet", 0.25f, "-12.0 dB", 0.25059f, 1.0e-4f },
        { "Dry", 0.0f, "-inf", 0.0f, 0.0f },
        { "unit gainDecibels 0..1", 0.5f, "-12.0 dB", 0.50119f, 1.0e-4f },
        { "unit gainDecibels 1..8", 0.5f, "9.0 dB", 0.49829f, 1.0e-4f },
        // logarithmic dB
        { "unit logDecibels", 0.0f, "-60.0 dB", 0.0f, 1.0e-5f },
        { "unit logDecibels", 1.0f, "0.0 dB", 1.0f, 0.0f },
        // logarithmic frequency
        { "Filter Cutoff IR1", 1.0f, "20.0kHz", 1.0f, 0.0f },
        { "Filter Cutoff IR1", 0.0f, "20Hz", 0.0f, 0.0f },
        { "Filter Cutoff IR1", 0.5f, "632Hz", 0.49992f, 1.0e-4f },
        { "Chorus Rate", 0.0f, "0.010Hz", 0.0f, 1.0e-5f },
        { "Phaser Rate", 0.5f, "0.45Hz", 0.50082f, 1.0e-4f },
        // quartic frequency
        { "EQ Band2 Freq 1", 0.5f, "1.3kHz", 0.50311f, 1.0e-4f },
        { "EQ HighPass Freq 2", 0.0f, "20Hz", 0.0f, 0.0f },
        { "EQ LowPass Freq 1", 0.2f, "51Hz", 0.19847f, 1.0e-4f },
        { "EQ Band1 Freq 1", 0.3f, "181Hz", 0.29961f, 1.0e-4f },
        { "EQ Band3 Freq 2", 0.25f, "98Hz", 0.24996f, 1.0e-4f },
        // signed linear, square law
        { "EQ Band1 Gain 1", 0.75f, "+12.0", 0.75f, 1.0e-6f },
        { "EQ Band3 Gain 2", 0.25f, "-12.0", 0.25f, 1.0e-6f },
        { "EQ Band2 Gain 1", 0.5f, "0.0", 0.5f, 0.0f },
        { "EQ HighPass Q 1", 0.248226f, "0.7", 0.24618f, 1.0e-4f },
        // balance, stereo width, offset
        { "Balance 1", 0.5f, "Center", 0.5f, 0.0f },
        { "Balance 2", 0.25f, "50L", 0.25f, 1.0e-6f },
        { "Balance 1", 0.75f, "50R", 0.75f, 1.0e-6f },
        { "Balance 2", 0.6f, "20R", 0.6f, 1.0e-6f },
        { "unit stereoWidth", 0.0f, "mono", 0.0f, 0.0f },
        { "unit stereoWidth", 0.5f, "off", 0.5f, 0.0f },
        { "unit stereoWidth", 1.0f, "wide", 1.0f, 0.0f },
        { "unit stereoWidth", 0.3f, "30%", 0.3f, 1.0e-6f },
        { "unit offset", 0.75f, "+50", 0.75f, 1.0e-5f },
        { "unit offset", 0.25f, "-50", 0.25f, 1.0e-5f },
        { "unit offset", 0.5f, "off", 0.5f, 0.0f },
        // pre-delay
        { "Pre-Delay 1", 0.75f, "375 ms", 0.75f, 1.0e-6f },
        // pitch: what the rebuild applies, held at +27 semitones from 0.875 up
        { "Pitch 1", 0.75f, "+18.00st", 0.75f, 1.0e-6f },
        { "Pitch 2", 0.5f, "off", 0.5f, 0.0f },
        { "Pitch 1", 0.0f, "-36.00st", 0.0f, 0.0f },
        { "Pitch 1", 0.875f, "+27.00st", 0.875f, 0.0f },
        { "Pitch 1", 1.0f, "+27.00st", 0.875f, 0.0f },
        { "Pitch 1", 0.75f, "0.35x", 0.75243f, 1.0e-4f, lengthFactor },
        { "Pitch 1", 0.25f, "2.83x", 0.24983f, 1.0e-4f, lengthFactor },
        { "Pitch 1", 0.0f, "8.00x", 0.0f, 0.0f, lengthFactor },
        { "Pitch 1", 1.0f, "0.21x", 0.875f, 0.0f, lengthFactor },
        { "Pitch 1", 0.5f, "off", 0.5f, 0.0f, lengthFactor },
        // start and end
        { "Start 1", 0.25f, "25%", 0.25f, 1.0e-6f },
        { "End 2", 1.0f, "100%", 1.0f, 0.0f },
        { "Start 1", 0.25f, "0.0 ms", 0.0f, 0.0f, trimMilliseconds }, // no IR loaded
        { "End 1", 0.25f, "0 samples", 0.0f, 0.0f, trimSamples },
        // LFO phase and rate
        { "LFO Phase IR2-B", 0.5f, "180\xc2\xb0", 0.5f, 1.0e-6f },
        { "LFO Rate IR1-A", 0.5f, "0.71 Hz", 0.50048f, 1.0e-4f },
        { "LFO Rate IR1-A", 1.0f, "50.0 Hz", 1.0f, 1.0e-6f },
        { "LFO Rate IR1-A", 0.0f, "0.01 Hz", 0.0f, 1.0e-6f },
        { "LFO Rate IR1-A", 0.0f, "16 BARS", 0.025f, 1.0e-6f, synced },
        { "LFO Rate IR1-A", 0.5f, "1/2T", 0.525f, 1.0e-6f, synced },
        { "LFO Rate IR1-A", 1.0f, "1/32", 1.0f, 1.0e-6f, synced },
        { "LFO Rate IR1-A", 0.3f, "1/2D", 0.325f, 1.0e-6f, synced },
        // compressor
        { "Compressor Threshold", 0.1f, "-10.0dB", 0.1f, 1.0e-6f },
        { "Compressor Threshold", 0.0f, "0 dB", 0.0f, 0.0f },
        { "Compressor Ratio", 1.0f, "100.0:1", 1.0f, 0.0f },
        { "Compressor Attack", 1.0f, "300.00ms", 1.0f, 0.0f },
        { "Compressor Attack", 0.5f, "75.00ms", 0.5f, 1.0e-6f },
        { "Compressor Release", 1.0f, "3000.00ms", 1.0f, 0.0f },
        { "Compressor Release", 0.5f, "757.50ms", 0.5f, 1.0e-6f },
        // choices and switches
        { "Convolution Mode", 4.0f / 9.0f, "TRUE STEREO", 4.0f / 9.0f, 0.0f },
        { "Filter Type IR1", 1.0f, "Notch 4-pole", 1.0f, 0.0f },
        { "Snapshot", 0.0f, "1", 0.0f, 0.0f },
        { "Reverse 1", 0.7f, "on", 1.0f, 0.0f },
        { "IR Bypass 2", 0.3f, "off", 0.0f, 0.0f },
    };

    // One Parameters object serves every case, so the display is set again each time to undo
    // whatever the previous case left.
    Parameters parameters;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.parameter) + " at " + std::to_string (c.position));
        parameters.setDisplay (c.display.pitchUnit, c.display.startEndUnit, c.display.lfoSynced);
        auto& p = parameters[c.parameter];

        // getText only renders the given position; the parameter's value is left as it is.
        const auto text = p.getText (c.position, 50);
        EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 (c.text)));

        const auto back = p.getValueForText (text);
        EXPECT_NEAR (back, c.back, c.tolerance);
        // The position typed back must render to the very same text.
        EXPECT_EQ (p.getText (back, 50), text);
    }
}

// Whatever a parameter shows, typed back, gives a position that shows the same text again, and
// so does the position a host reads back after setting it: at 20 points of every parameter's
// travel, in every display the texts depend on.
TEST (ParameterTexts, everyShownTextSurvivesBeingTypedBack)
{
    Parameters parameters;
    auto& processor = parameters.processor;

    // Trim texts in milliseconds and samples need an IR; a length that is no round number.
    for (auto& engine : processor.engines)
        ASSERT_TRUE (loadImpulse (*engine, 60417).wasOk());

    // The default display plus one display for each unit setting the texts depend on.
    const Display displays[] { {}, lengthFactor, trimMilliseconds, trimSamples, synced };
    constexpr int points = 20;

    for (const auto& display : displays)
    {
        processor.pitchUnit = display.pitchUnit;
        processor.startEndUnit = display.startEndUnit;

        for (auto* p : processor.getParameters())
        {
            // The LFO rates read their own LFO's sync switch while they build a text.
            if (p->getName (100).startsWith ("LFO Sync"))
                p->setValue (display.lfoSynced ? 1.0f : 0.0f);
        }

        for (auto* p : processor.getParameters())
        {
            const auto name = p->getName (100);
            const auto before = p->getValue();

            for (int k = 0; k < points; ++k)
            {
                // Positions k/19 for k = 0..19, which includes both ends of the travel.
                const auto position = (float) k / (float) (points - 1);
                // A 1024-character limit, so no text is cut short before the comparison.
                const auto shown = p->getText (position, 1024);
                const auto typed = p->getValueForText (shown);
                SCOPED_TRACE (name.toStdString() + " at " + std::to_string (position) + " shows '" + shown.toStdString()
                              + "', typed back " + std::to_string (typed) + ", pitch unit "
                              + std::to_string (display.pitchUnit) + ", trim unit " + std::to_string (display.startEndUnit));

                // Checks that rendering the typed-back position directly gives the same text.
                EXPECT_EQ (p->getText (typed, 1024), shown);

                p->setValue (typed);
                // Checks that the same holds after setValue, for any snapping done by setValue or
                // by the current-value path.
                EXPECT_EQ (p->getCurrentValueAsText(), shown);
            }

            // Restoring the old value leaves the processor as it was before the next parameter
            // runs, including sync switches that other texts read.
            p->setValue (before);
        }
    }
}

// Typed texts, malformed ones included, give a limited position or the one a non-number stands
// for; never NaN and never a crash.
TEST (ParameterTexts, typedTextsIncludingMalformedOnes)
{
    struct Case { const char* parameter; const char* typed; float position; float tolerance; Display display = {}; };

    // What unparseable input falls back to depends on the parameter: Mix gives 0, Gain 0.5,
    // Balance centre, Pitch 0.5 (off), and a synced LFO rate 0.725. Out-of-range numbers are
    // clamped to 0 or 1, and both the text and unit suffixes are matched without regard to case.
    const Case cases[] {
        { "Mix 1", "", 0.0f, 0.0f }, { "Mix 1", "abc", 0.0f, 0.0f }, { "Mix 1", "150%", 1.0f, 0.0f },
        { "Mix 1", "-20", 0.0f, 0.0f }, { "Mix 1", "NaN", 0.0f, 0.0f }, { "Mix 1", "inf", 1.0f, 0.0f },
        { "Mix 1", " 42 %", 0.42f, 1.0e-6f },
        { "Gain 1", "", 0.5f, 1.0e-6f }, { "Gain 1", "loud", 0.5f, 1.0e-6f }, { "Gain 1", "-inf", 0.0f, 0.0f },
        { "Gain 1", "-100 dB", 0.0f, 0.0f }, { "Gain 1", "100 dB", 1.0f, 0.0f }, { "Gain 1", "nan", 0.5f, 1.0e-6f },
        { "Gain 1", "-6.0 dB", 0.5f / 1.0f * (std::sqrt (0.501187f)), 1.0e-4f },
        { "Filter Cutoff IR1", "", 0.0f, 0.0f }, { "Filter Cutoff IR1", "5k", 0.79931f, 1.0e-4f },
        { "Filter Cutoff IR1", "1.5kHz", 0.62503f, 1.0e-4f }, { "Filter Cutoff IR1", "1e9", 1.0f, 0.0f },
        { "Filter Cutoff IR1", "NaN", 0.0f, 0.0f },
        { "EQ Band1 Q 2", "xyz", 0.0f, 0.0f }, { "EQ Band1 Q 2", "99", 1.0f, 0.0f },
        { "EQ Band1 Gain 2", "-99", 0.0f, 0.0f }, { "EQ Band1 Gain 2", "+6", 0.625f, 1.0e-6f },
        { "Balance 1", "abc", 0.5f, 0.0f }, { "Balance 1", "500R", 1.0f, 0.0f }, { "Balance 1", "500L", 0.0f, 0.0f },
        { "Balance 1", "50l", 0.25f, 1.0e-6f }, { "Balance 1", "Center", 0.5f, 0.0f },
        { "unit stereoWidth", "MONO", 0.0f, 0.0f }, { "unit stereoWidth", "Wide", 1.0f, 0.0f },
        { "unit offset", "zzz", 0.5f, 0.0f }, { "unit offset", "-500", 0.0f, 0.0f },
        { "unit bipolarPercent", "", 0.5f, 0.0f }, { "unit bipolarPercent", "-300", 0.0f, 0.0f },
        { "Pre-Delay 1", "abc", 0.0f, 0.0f }, { "Pre-Delay 1", "250", 0.5f, 1.0e-6f },
        { "Pre-Delay 1", "9999", 1.0f, 0.0f }, { "Pre-Delay 1", "-1", 0.0f, 0.0f },
        { "Pitch 1", "abc", 0.5f, 0.0f }, { "Pitch 1", "+100", 0.875f, 0.0f }, { "Pitch 1", "-100", 0.0f, 0.0f },
        { "Pitch 1", "NaN", 0.5f, 0.0f }, { "Pitch 1", "-12", 1.0f / 3.0f, 1.0e-6f },
        { "Pitch 1", "abc", 0.5f, 0.0f, lengthFactor }, { "Pitch 1", "-3", 0.5f, 0.0f, lengthFactor },
        { "Pitch 1", "100x", 0.0f, 0.0f, lengthFactor }, { "Pitch 1", "0.001", 0.875f, 0.0f, lengthFactor },
        { "Pitch 1", "2", 1.0f / 3.0f, 1.0e-6f, lengthFactor },
        { "Start 1", "abc", 0.0f, 0.0f }, { "Start 1", "250%", 1.0f, 0.0f },
        { "End 1", "12 ms", 0.0f, 0.0f, trimMilliseconds }, { "End 1", "500", 0.0f, 0.0f, trimSamples },
        { "LFO Phase IR1-B", "-90", 0.0f, 0.0f }, { "LFO Phase IR1-B", "720", 1.0f, 0.0f },
        { "LFO Phase IR1-B", "90", 0.25f, 1.0e-6f },
        { "LFO Rate IR1-A", "abc", 0.0f, 1.0e-6f }, { "LFO Rate IR1-A", "1000", 1.0f, 1.0e-6f },
        { "LFO Rate IR1-A", "NaN", 0.0f, 1.0e-6f }, { "LFO Rate IR1-A", "-4", 0.0f, 1.0e-6f },
        { "LFO Rate IR1-A", "abc", 0.725f, 1.0e-6f, synced }, { "LFO Rate IR1-A", "1/1", 0.275f, 1.0e-6f, synced },
        { "LFO Rate IR1-A", "16", 0.025f, 1.0e-6f, synced }, { "LFO Rate IR1-A", " 1 bar ", 0.275f, 1.0e-6f, synced },
        { "LFO Rate IR1-A", "1/16t", 0.975f, 1.0e-6f, synced }, { "LFO Rate IR1-A", "", 0.725f, 1.0e-6f, synced },
        { "Compressor Attack", "-5", 0.0f, 0.0f }, { "Compressor Attack", "99999", 1.0f, 0.0f },
        { "Compressor Release", "5", 0.0f, 0.0f }, { "Compressor Release", "3000", 1.0f, 0.0f },
        { "Compressor Threshold", "abc", 0.0f, 0.0f }, { "Compressor Threshold", "-250", 1.0f, 0.0f },
        { "Compressor Ratio", "abc", 0.0f, 0.0f }, { "Compressor Ratio", "1000:1", 1.0f, 0.0f },
        { "Convolution Mode", "nonsense", 0.0f, 0.0f }, { "Convolution Mode", "", 0.0f, 0.0f },
        { "Convolution Mode", "MID/SIDE", 5.0f / 9.0f, 0.0f }, { "LFO Destination IR2-A", "Output", 17.0f / 49.0f, 1.0e-6f },
        { "Reverse 1", "ON", 1.0f, 0.0f }, { "Reverse 1", "Enabled", 1.0f, 0.0f }, { "Reverse 1", "1", 1.0f, 0.0f },
        { "Reverse 1", "7", 1.0f, 0.0f }, { "Reverse 1", "no", 0.0f, 0.0f }, { "Reverse 1", "Disable", 0.0f, 0.0f },
        { "Reverse 1", "0", 0.0f, 0.0f }, { "Reverse 1", "whatever", 0.0f, 0.0f }, { "Reverse 1", "", 0.0f, 0.0f },
    };

    // The display defaults to semitones, percent and unsynced unless a case says otherwise.
    Parameters parameters;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.parameter) + " typed '" + c.typed + "'");
        parameters.setDisplay (c.display.pitchUnit, c.display.startEndUnit, c.display.lfoSynced);
        // Only the parsing is tested here; the parameter's value is not changed.
        const auto position = parameters[c.parameter].getValueForText (c.typed);
        EXPECT_NEAR (position, c.position, c.tolerance);
    }

    // The ratio is typed as n:1 and stored as the ratio itself.
    auto& ratio = parameters["Compressor Ratio"];
    // Typing "4:1" and converting back to the plain range gives a ratio of 4.
    EXPECT_NEAR (ratio.convertFrom0to1 (ratio.getValueForText ("4:1")), 4.0f, 1.0e-4f);
}

TEST (ParameterTexts, notANumberPositionsNeverReachTheTexts)
{
    Parameters parameters;

    for (const auto* name : { "Gain 1", "Pitch 1", "LFO Rate IR2-B", "Convolution Mode", "EQ Enable 1" })
    {
        SCOPED_TRACE (name);
        auto& p = parameters[name];
        const auto before = p.getValue();
        // A NaN is refused by setValue, which leaves the value as it was.
        p.setValue (notANumber);
        EXPECT_EQ (p.getValue(), before);
        // A NaN position renders as the current value.
        EXPECT_EQ (p.getText (notANumber, 50), p.getText (before, 50));
    }
}

TEST (ParameterTexts, trimTextsOfALoadedIr)
{
    using namespace ParameterTexts;

    struct Case { int unit; double length, rate; float position; const char* text; float back; };
    // With an IR of 2.0 s at 44100 Hz, position 0.25 reads as 25%, as 0.25 × 2000 = 500.0 ms, or
    // as 0.25 × 2 × 44100 = 22050 samples. Without a length, or with a rate of 0, the time units
    // read 0 and type back to position 0.
    const Case cases[] {
        { 0, 2.0, 44100.0, 0.25f, "25%", 0.25f },
        { 1, 2.0, 44100.0, 0.25f, "500.0 ms", 0.25f },
        { 2, 2.0, 44100.0, 0.25f, "22050 samples", 0.25f },
        { 1, noIrLength, 44100.0, 0.25f, "0.0 ms", 0.0f },
        { 2, noIrLength, 44100.0, 0.25f, "0 samples", 0.0f },
        { 2, 2.0, 0.0, 0.25f, "0 samples", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (startEndText (c.position, c.unit, c.length, c.rate), c.text);
        EXPECT_NEAR (startEndValue (c.text, c.unit, c.length, c.rate), c.back, 1.0e-6f);
    }
}

TEST (ParameterTexts, trimTextsFollowTheSlotEngine)
{
    VeskConvolver2AudioProcessor processor;
    processor.startEndUnit = 1;

    using Length = std::pair<double, double>;
    // With no IR loaded, a slot reports noIrLength and a rate of 0.
    EXPECT_EQ (processor.getSlotIrLength (0), (Length { ParameterTexts::noIrLength, 0.0 }));

    // 88200 samples at 44100 Hz, so slot 0 reports 2.0 seconds.
    ASSERT_TRUE (loadImpulse (*processor.engines[0], 88200).wasOk());

    EXPECT_EQ (processor.getSlotIrLength (0), (Length { 2.0, 44100.0 }));
    EXPECT_EQ (processor.getSlotIrLength (1), (Length { ParameterTexts::noIrLength, 0.0 }));
    // Each start parameter reads its own slot's engine: slot 0 shows 500.0 ms at 0.25, while the
    // unloaded slot 1 shows 0.0 ms.
    EXPECT_EQ (processor.slotParameters[VeskConvolver2AudioProcessor::startRow][0]->getText (0.25f, 50), "500.0 ms");
    EXPECT_EQ (processor.slotParameters[VeskConvolver2AudioProcessor::startRow][1]->getText (0.25f, 50), "0.0 ms");

    // After unloading, slot 0 reports noIrLength again, just like a slot that was never loaded.
    processor.engines[0]->unloadImpulseResponse();
    EXPECT_EQ (processor.getSlotIrLength (0), (Length { ParameterTexts::noIrLength, 0.0 }));
}
