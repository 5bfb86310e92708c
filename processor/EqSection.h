#pragma once

#include "engine/GlideTiming.h"
#include "engine/RelaxedAtomic.h"
#include "engine/Ringing.h"
#include "processor/EqBandDesign.h"

#include <array>
#include <cmath>
#include <limits>

/** The stereo five-band equaliser of an IR slot: a high-pass, three peak bands and a low-pass,
    each a state-variable filter per channel, whose thirteen settings glide to each new value and
    may be modulated by up to two LFO signals of the slot.

    The filters are designed and run in double precision (EqBandDesign), the samples in and out
    are float. The state-variable form keeps a band from ringing up however fast its settings
    move: an LFO may swing a narrow band across octaves fifty times a second. A peak's band-pass
    gain and the high-pass's damping term feed the integrators instead of mixing their outputs,
    so that a move of gain or Q reaches the output through the filter, as through a biquad,
    instead of jumping at every step and ringing back. Gains and Qs glide in equal steps,
    frequencies in equal ratios: a large move then crosses each octave in the same time instead
    of sweeping the low range in a few samples.

    A change the parameters give at a block start glides as its GlideTiming decides: a step over
    10 ms, a point of a curve (automation moving on at every write) long enough to move on
    through every block instead of reaching each value early and waiting for the next. A change
    given without a block start, and every move of modulation, glides over 10 ms.

    While any setting glides, the filters are designed every eighth sample for the ramp values
    eight samples ahead and their recursions interpolated linearly in between, so the filters
    follow the ramps sample by sample at an eighth of the design cost.

    The high-pass is out of the path at 20 Hz and below, the low-pass at 20 kHz and above, as
    the values asked for say (EqBandDesign::isInPath), whatever limit the rate puts on the
    frequency they run at. A corner band that enters or leaves the path fades in or out over
    10 ms; entering, its state is set as if it had been passing its input on unchanged, so that
    it continues the signal instead of starting from silence.

    A channel whose filter state turns non-finite clears that state and outputs 0 for the
    sample, instead of emitting NaN from then on.

    Thread contract: one thread at a time. The audio thread runs process(), processSample(),
    restartAtTargets() and the modulation; the processor's parameter hand-over, preparation and
    preset application call setParameters(), setNormalisedBase(), prepare() and snapToTargets()
    on the audio thread or while no audio block runs. Only getRequestedValue() may be read from
    another thread (the editor's) meanwhile. Nothing here allocates, locks or blocks.
*/
class EqSection
{
public:
    /** The settings in the order of the LFO destinations. */
    enum Parameter
    {
        highPassFrequency = 0, highPassQ,
        band1Frequency, band1Q, band1Gain,
        band2Frequency, band2Q, band2Gain,
        band3Frequency, band3Q, band3Gain,
        lowPassFrequency, lowPassQ,
        numParameters
    };

    /** The thirteen settings in the argument order of setParameters(): the five frequencies
        (high-pass, bands 1 to 3, low-pass), the three band gains, the five Qs. */
    using Settings = std::array<double, numParameters>;

    /** Prepared for 44100 Hz with placeholder settings that no parameter repeats, so the first
        update from the parameters always takes effect. */
    EqSection() noexcept;

    /** Adopts a new sample rate: limits every frequency to EqBandDesign::maximumFrequency, gives
        the ramps 10 ms at the rate and stops them at their targets. Does nothing when the rate
        is unchanged or not positive. */
    void prepare (double newSampleRate) noexcept;

    /** Sets the ramp targets. Frequencies in Hz, gains in dB, Q dimensionless. Unless force is
        set, a call with the last values set from the parameters changes nothing. Each value is
        clamped (gains to +-24 dB, the high-pass to [1, maximum] Hz, the other frequencies to
        [20, maximum] Hz, Qs to [0.1, 10]); only a clamped value that differs from its ramp's
        target restarts that ramp, timed by the block start it was seen at (see above). A
        non-finite value leaves its ramp alone. Unless transient is set, the values become the
        reference for modulation and later comparisons. */
    void setParameters (bool force, bool transient,
                        double highPassFrequencyHz, double band1FrequencyHz, double band2FrequencyHz,
                        double band3FrequencyHz, double lowPassFrequencyHz,
                        double band1GainDb, double band2GainDb, double band3GainDb,
                        double highPassQValue, double band1QValue, double band2QValue, double band3QValue,
                        double lowPassQValue, const BlockStart& now = {}) noexcept;

    /** As above with the values in argument order. */
    void setParameters (bool force, bool transient, const Settings& values, const BlockStart& now = {}) noexcept;

    /** The parameters' normalised positions (0..1), in argument order: what modulation offsets
        add to. */
    void setNormalisedBase (const std::array<float, numParameters>& positions) noexcept;

    /** Points modulation source 0 (the slot's A LFO) or 1 (its B LFO) at this block's signal,
        aimed at a Parameter, or at -1 for none. The samples must stay valid while the block is
        processed. Changing the aim first returns every setting to its parameter value. */
    void setModulation (int source, int target, const float* signal, int numSamples) noexcept;

    /** Advances every ramp one step, designs all five bands from the ramps' values and loads
        them into both channels at once. */
    void updateCoefficients() noexcept;

    /** Every ramp jumps to its target and the bands are designed once: no glide. */
    void snapToTargets() noexcept;

    /** Starts afresh where its settings stand, as a section that nobody heard for a while: any
        modulation at the block's first frame applied, every glide and corner fade at its end and
        every filter state clear. Called while the section is switched off, so that switching it
        on plays its settings from the first sample instead of gliding to them from those it had
        when it was switched off. */
    void restartAtTargets() noexcept;

    /** Filters one stereo frame in place. sampleIndex is the frame's position in the block and
        indexes the modulation signals, which are read every eighth frame. */
    void processSample (float& left, float& right, int sampleIndex) noexcept;

    /** Filters a block in place: the same as processSample() for frames 0 .. numSamples - 1.
        While nothing glides or modulates, the coefficients are read once per chunk of frames.
        A peak band resting at exactly 0 dB, once what it held from before has died away, is left
        out, its state cleared (it gives out its input unchanged), in both. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Clears every filter state. */
    void resetState() noexcept;

    double getSampleRate() const noexcept                   { return sampleRate; }
    double getMaximumFrequency() const noexcept             { return maxFrequency; }
    /** Where a setting glides to and where it is, both limited to its range at the rate. */
    float getTarget (Parameter p) const noexcept            { return (float) glides[(size_t) p].target; }
    float getCurrentValue (Parameter p) const noexcept      { return (float) glides[(size_t) p].current; }
    /** The value last asked for, by the parameters or by modulation, before any limit: what
        decides whether a corner band is in the path. [any thread] */
    float getRequestedValue (Parameter p) const noexcept    { return (float) requested[(size_t) p].load(); }
    bool isGliding() const noexcept                         { return gliding; }

    /** The biquad a band as loaded equals: b0, b1, b2, a1, a2 (normalised by a0). */
    using Coefficients = EqBandDesign::Coefficients;

    /** Band 0 high-pass, 1 to 3 the peaks, 4 low-pass. */
    Coefficients getCoefficients (int band) const noexcept { return EqBandDesign::biquadOf (band, getFilter (band)); }
    /** The band's filter as last designed and loaded. */
    const EqBandDesign::Svf& getFilter (int band) const noexcept { return coefficients[(size_t) band].filter; }

    static constexpr int numBands = EqBandDesign::numBands;
    static constexpr int modulationInterval = 8;

    /** How the five bands ring at a rate, with the values and normalised positions of
        setParameters() (argument order), while LFOs move each setting (by Parameter) up to
        spread either side of its position: for each band its slowest pole and its largest gain
        over that range. A band that stays out of the signal (the high-pass asked for 20 Hz or
        below, the low-pass 20 kHz or above, at any rate) or at exactly 0 dB does not ring. */
    static std::array<kestra::Ringing, numBands> ringing (double sampleRate, const Settings& values,
                                                          const std::array<float, numParameters>& positions,
                                                          const std::array<float, numParameters>& spread) noexcept;

private:
    /** A value for each channel, which the block path steps in one register. */
    using Stereo = double __attribute__ ((vector_size (2 * sizeof (double))));

    /** A band's two integrator states, by channel. */
    struct BandState
    {
        Stereo c1 {};
        Stereo c2 {};
    };

    /** A band's filter step in state-space form, worked out from its Svf: with x the input and
        c1, c2 the states before the step, y = outX x + outC1 c1 + outC2 c2, then the states
        become c1X x + c1C1 c1 + c1C2 c2 and c2X x + c2C1 c1 + c2C2 c2. The output then waits
        for its input by one multiply-add, as in a biquad, while the states follow the filter's
        own recursion, which never lengthens them without input; nor does a mix of two such
        recursions, so coefficients interpolated between two designs keep that bound. */
    enum Term { outX, outC1, outC2, c1X, c1C1, c1C2, c2X, c2C1, c2C2, numTerms };
    using Recursion = std::array<Stereo, numTerms>; // each term for both channels, as the block path multiplies by it

    struct BandDesign
    {
        EqBandDesign::Svf filter;
        Recursion recursion;
    };

    /** A setting's glide to its target over the ramp time, or as its timing decides: in equal
        steps, or for a frequency in equal ratios (step is then the factor per sample), along a
        CurvePath (of the frequency's logarithm) where it continues a curve, and for at least
        octaveTimeSeconds per octave, so that a move across the range passes a tone's frequency no
        faster than a host's 50 ms ramp of the parameter does. Lands exactly on the target. */
    struct Glide
    {
        double current = 0.0;
        double target = 0.0;
        double step = 0.0;
        int countdown = -1;     // samples left; idle when 0 or less
        int steps = 441;        // the ramp time in samples
        double stepsPerOctave = 220.5;
        bool inRatios = false;
        bool followsCurve = false;
        CurvePath path;         // in the glide's units: the value, or a frequency's base-2 logarithm
        GlideTiming timing;

        static constexpr double rampTimeSeconds = 0.01;
        static constexpr double octaveTimeSeconds = 0.005;

        /** Glides to v as the timing decides for a change seen at the block start now (over
            the ramp time for a step), or longer for a far frequency. */
        void setTarget (double v, const BlockStart& now) noexcept;
        double getNextValue() noexcept;
        /** As numSamples calls of getNextValue(), the same arithmetic. */
        void skip (int numSamples) noexcept;
        /** The ramp time at the rate, the glide stopped at its target and its timing afresh. */
        void reset (double newSampleRate) noexcept;
        bool isSmoothing() const noexcept { return countdown > 0; }
        /** setTarget for a change seen at a known block start. */
        void glideTimed (double v, const BlockStart& now) noexcept;

        /** Takes v as the target; true where there is no glide and the value is there at once. */
        bool landsAtOnce (double v) noexcept
        {
            target = v;

            if (steps > 0)
                return false;

            countdown = steps;
            current = v;
            return true;
        }

        /** The shortest glide for a frequency moving this many octaves. */
        int octaveStepsFor (double octaves) const noexcept
        {
            return inRatios ? (int) std::ceil (std::abs (octaves) * stepsPerOctave) : 0;
        }
        double unitsOf (double v) const noexcept { return inRatios ? std::log2 (v) : v; }
        double valueOf (double units) const noexcept { return inRatios ? std::exp2 (units) : units; }
    };

    /** The high-pass or the low-pass, which enters and leaves the path. */
    struct Corner
    {
        int band;
        bool wanted = true;      // in the path by the value last asked for
        double presence = 1.0;   // 0 out of the path .. 1 wholly in it; moves while they differ
        std::array<std::array<double, 2>, 2> lastInputs {}; // per channel, while out: the band's input, newest first

        bool isFading() const noexcept { return wanted ? presence < 1.0 : presence > 0.0; }
    };

    using Design = std::array<BandDesign, numBands>;

    void applyTargets (const Settings& valuesByParameter, bool force, bool transient, const BlockStart& now = {}) noexcept;
    Design designFor (const std::array<double, numParameters>& valuesByParameter) noexcept;
    std::array<double, numParameters> rampValues() const noexcept;
    void loadDesign (const Design&) noexcept;
    bool restsUnchanged (int band) const noexcept;
    static Recursion recursionOf (int band, const EqBandDesign::Svf&) noexcept;
    static Stereo stereoStep (const Recursion&, BandState&, Stereo x) noexcept;
    void startInterpolation() noexcept;
    void applyModulation (int sampleIndex) noexcept;
    bool anythingMoves() const noexcept;
    void stepPresence (Corner&) noexcept;
    void snapPresence() noexcept;
    /** The corner's state as if it had run on its recent input and given it out unchanged. */
    void continueFromInput (const Corner&) noexcept;

    /** A setting's value limited to its range at a rate. */
    static double limit (int p, double value, double sampleRate) noexcept;

    /** The value a setting takes at a normalised position (limited to 0..1) while an LFO
        modulates it. */
    static double valueAtPosition (int p, double position) noexcept;

    static std::array<double, numParameters> nanValues() noexcept
    {
        std::array<double, numParameters> values;
        values.fill (std::numeric_limits<double>::quiet_NaN());
        return values;
    }
    /** One frame through the five bands, both channels at once. A channel whose output turns
        non-finite clears its non-finite states and gives out 0. */
    Stereo filterFrame (Stereo x) noexcept;

    double sampleRate = 44100.0;
    double maxFrequency = 20000.0;

    std::array<Glide, numParameters> glides {};       // by Parameter
    Settings baseValues {};                           // by Parameter, unclamped
    std::array<RelaxedAtomic<double>, numParameters> requested {}; // by Parameter, unclamped, modulation included; read by the editor
    std::array<float, numParameters> normalisedBase {}; // by Parameter

    Design coefficients {};        // in use this sample: the last design landed on, its recursion on the way to nextDesign
    std::array<Recursion, numBands> recursionSteps {}; // per-sample increments towards nextDesign
    Design nextDesign {};          // reached when interpolationCountdown runs out
    std::array<bool, numBands> stepping {}; // bands whose recursionSteps are not all 0; none at rest
    Design designed {};            // the last design, for designedValues
    std::array<double, numParameters> designedValues { nanValues() };
    int interpolationCountdown = 0;
    bool gliding = false;          // a ramp moves, a corner fades, or the coefficients are still interpolating

    std::array<Corner, 2> corners { { { EqBandDesign::highPass }, { EqBandDesign::lowPass } } };
    double presenceStep = 1.0 / 441.0;

    std::array<BandState, numBands> states {};

    static constexpr int maxChunk = 64; // frames the block path takes at a time

    void controlStep (int sampleIndex) noexcept;
    void processChunk (float* left, float* right, int firstIndex, int numSamples) noexcept;

    struct ModulationSource
    {
        int target = -1;
        const float* signal = nullptr;
        int numSamples = 0;
    };

    std::array<ModulationSource, 2> modulation {};
};
