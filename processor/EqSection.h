#pragma once

#include "engine/Ramps.h"
#include "engine/Ringing.h"

#include <array>
#include <limits>

/** The stereo five-band equaliser of an IR slot: a high-pass, three peak bands and a low-pass,
    each a biquad per channel, whose thirteen settings glide along 10 ms ramps and may be
    modulated by up to two LFO signals of the slot.

    While any setting glides, the coefficients are designed every eighth sample for the ramp
    values eight samples ahead and interpolated linearly in between, so the filters follow the
    ramps sample by sample at an eighth of the design cost. Interpolating a1 and a2 between two
    stable designs stays stable: the stable region of a second-order denominator is a triangle.

    A channel whose filter state turns non-finite clears that state and outputs 0 for the
    sample, instead of emitting NaN from then on.

    Thread contract: one thread at a time. The audio thread runs processSample() and the
    modulation; the processor's parameter hand-over, preparation and preset application call
    setParameters(), setNormalisedBase(), prepare() and snapToTargets() on the audio thread or
    while no audio block runs. Nothing here allocates, locks or blocks.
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

    /** Adopts a new sample rate: limits every frequency to min (20000, (rate - 1) / 2), gives
        the ramps 10 ms at the rate and stops them at their targets. Does nothing when the rate
        is unchanged or not positive. */
    void prepare (double newSampleRate) noexcept;

    /** Sets the ramp targets. Frequencies in Hz, gains in dB, Q dimensionless. Unless force is
        set, a call with the last values set from the parameters changes nothing. Each value is
        clamped (gains to +-24 dB, the high-pass to [1, maximum] Hz, the other frequencies to
        [20, maximum] Hz, Qs to [0.1, 10]); only a clamped value that differs from its ramp's
        target restarts that ramp. A non-finite value leaves its ramp alone. Unless transient
        is set, the values become the reference for modulation and later comparisons. */
    void setParameters (bool force, bool transient,
                        double highPassFrequencyHz, double band1FrequencyHz, double band2FrequencyHz,
                        double band3FrequencyHz, double lowPassFrequencyHz,
                        double band1GainDb, double band2GainDb, double band3GainDb,
                        double highPassQValue, double band1QValue, double band2QValue, double band3QValue,
                        double lowPassQValue) noexcept;

    /** As above with the values in argument order. */
    void setParameters (bool force, bool transient, const Settings& values) noexcept;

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

    /** Filters one stereo frame in place. sampleIndex is the frame's position in the block and
        indexes the modulation signals, which are read every eighth frame. */
    void processSample (float& left, float& right, int sampleIndex) noexcept;

    /** Filters a block in place: the same as processSample() for frames 0 .. numSamples - 1.
        While nothing glides or modulates, the coefficients are read once per chunk of frames,
        and a peak band at exactly 0 dB with a silent state is left out (it would pass its input
        on unchanged). */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Clears every filter state. */
    void resetState() noexcept;

    double getSampleRate() const noexcept                   { return sampleRate; }
    double getMaximumFrequency() const noexcept             { return maxFrequency; }
    float getTarget (Parameter p) const noexcept            { return ramps[(size_t) p].target.load(); }
    float getCurrentValue (Parameter p) const noexcept      { return ramps[(size_t) p].current.load(); }
    bool isGliding() const noexcept                         { return gliding; }

    /** One band's coefficients as loaded: b0, b1, b2, a1, a2 (normalised by a0). */
    using Coefficients = std::array<float, 5>;

    /** Band 0 high-pass, 1 to 3 the peaks, 4 low-pass. */
    const Coefficients& getCoefficients (int band) const noexcept { return coefficients[(size_t) band]; }

    static constexpr int numBands = 5;
    static constexpr int modulationInterval = 8;

    /** How the five bands ring at a rate, with the values and normalised positions of
        setParameters() (argument order), while LFOs move each setting (by Parameter) up to
        spread either side of its position: for each band its slowest pole and its largest gain
        over that range. A band that stays out of the signal (the high-pass at 20 Hz or below,
        the low-pass at 20 kHz or above) or at exactly 0 dB does not ring. */
    static std::array<kestra::Ringing, numBands> ringing (double sampleRate, const Settings& values,
                                                          const std::array<float, numParameters>& positions,
                                                          const std::array<float, numParameters>& spread) noexcept;

private:
    struct BiquadState
    {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    using Design = std::array<Coefficients, numBands>;

    void applyTargets (const Settings& valuesByParameter, bool force, bool transient) noexcept;
    Design designFor (const std::array<double, numParameters>& valuesByParameter) noexcept;
    std::array<double, numParameters> rampValues() const noexcept;
    void loadDesign (const Design&) noexcept;
    void startInterpolation() noexcept;
    void applyModulation (int sampleIndex) noexcept;

    /** The value a setting takes at a normalised position (limited to 0..1) while an LFO
        modulates it. */
    static double valueAtPosition (int p, double position) noexcept;

    static std::array<double, numParameters> nanValues() noexcept
    {
        std::array<double, numParameters> values;
        values.fill (std::numeric_limits<double>::quiet_NaN());
        return values;
    }
    float filterChannel (float x, int channel) noexcept;
    float filterFrame (float x, int channel, const Design& design, bool highPassIn, bool lowPassIn) noexcept;

    double sampleRate = 44100.0;
    double maxFrequency = 20000.0;

    std::array<LinearRamp, numParameters> ramps {};   // by Parameter
    Settings baseValues {};                           // by Parameter, unclamped
    std::array<float, numParameters> normalisedBase {}; // by Parameter

    Design coefficients {};        // in use this sample
    Design coefficientSteps {};    // per-sample increments towards nextDesign
    Design nextDesign {};          // reached when interpolationCountdown runs out
    std::array<bool, numBands> stepping {}; // bands whose coefficientSteps are not all 0
    Design designed {};            // the last design, for designedValues
    std::array<double, numParameters> designedValues { nanValues() };
    int interpolationCountdown = 0;
    bool gliding = false;          // a ramp moves or the coefficients are still interpolating

    std::array<std::array<BiquadState, 2>, numBands> states {};

    static constexpr int maxChunk = 64; // frames the block path takes at a time

    void controlStep (int sampleIndex) noexcept;
    void processChunk (float* left, float* right, int firstIndex, int numSamples) noexcept;
    bool highPassInPath() const noexcept { return ramps[highPassFrequency].target.load() > 20.0f; }
    bool lowPassInPath() const noexcept  { return ramps[lowPassFrequency].target.load() < 20000.0f; }

    struct ModulationSource
    {
        int target = -1;
        const float* signal = nullptr;
        int numSamples = 0;
    };

    std::array<ModulationSource, 2> modulation {};
};
