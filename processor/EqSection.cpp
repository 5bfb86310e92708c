#include "processor/EqSection.h"

#include <algorithm>
#include <cmath>

namespace
{
using Parameter = EqSection::Parameter;

// Argument order of setParameters() -> Parameter.
constexpr std::array<int, EqSection::numParameters> parameterOfArgument {
    EqSection::highPassFrequency, EqSection::band1Frequency, EqSection::band2Frequency, EqSection::band3Frequency,
    EqSection::lowPassFrequency, EqSection::band1Gain, EqSection::band2Gain, EqSection::band3Gain,
    EqSection::highPassQ, EqSection::band1Q, EqSection::band2Q, EqSection::band3Q, EqSection::lowPassQ
};

enum class Kind { highPassFrequency, frequency, gain, q };

constexpr Kind kindOf (int p) noexcept
{
    switch (p)
    {
        case EqSection::highPassFrequency: return Kind::highPassFrequency;
        case EqSection::band1Frequency:
        case EqSection::band2Frequency:
        case EqSection::band3Frequency:
        case EqSection::lowPassFrequency:  return Kind::frequency;
        case EqSection::band1Gain:
        case EqSection::band2Gain:
        case EqSection::band3Gain:         return Kind::gain;
        default:                           return Kind::q;
    }
}

/** NaN-safe: a NaN gives the lower bound. */
template <typename T>
T clampTo (T lower, T upper, T v) noexcept
{
    return v > lower ? (v < upper ? v : upper) : lower;
}

/** A ramp's value after the given number of further steps. */
float valueAfter (const LinearRamp& ramp, int stepsAhead) noexcept
{
    const auto remaining = ramp.countdown.load();

    if (remaining <= stepsAhead)
        return ramp.target.load();

    return ramp.current.load() + (float) stepsAhead * ramp.step.load();
}

constexpr double pi = 3.14159265358979323846;

/** One transposed direct form II step; a dying ring passes on as silence once it is this small.
    The recursion keeps the exact value: zeroing it there would kick the band at every zero
    crossing, and a low, narrow band sustains those kicks for ever. */
[[gnu::always_inline]] inline float biquadStep (const EqSection::Coefficients& c, float& s1, float& s2, float in) noexcept
{
    const auto y = c[0] * in + s1;
    s1 = c[1] * in - c[3] * y + s2;
    s2 = c[2] * in - c[4] * y;
    return std::abs (y) <= 1.0e-8f ? 0.0f : y;
}

/** A peak design at exactly 0 dB: with a silent state it gives out its input unchanged. */
bool passesUnchanged (const EqSection::Coefficients& c) noexcept
{
    return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4];
}

EqSection::Coefficients highPass (double fs, double f, double q) noexcept
{
    const auto k = std::tan (pi * f / fs);
    const auto c = 1.0 / (1.0 + k / q + k * k);
    return { (float) c, (float) (-2.0 * c), (float) c, (float) (2.0 * c * (k * k - 1.0)), (float) (c * (1.0 - k / q + k * k)) };
}

EqSection::Coefficients peak (double fs, double f, double q, double gainDb) noexcept
{
    const auto g = gainDb > -100.0 ? std::pow (10.0, gainDb / 20.0) : 0.0;
    const auto a = std::sqrt (std::max (g, 1.0e-15));
    const auto omega = 2.0 * pi * std::max (f, 2.0) / fs;
    const auto alpha = std::sin (omega) / (2.0 * q);
    const auto c = 1.0 / (1.0 + alpha / a);
    const auto b1 = -2.0 * std::cos (omega) * c;
    return { (float) ((1.0 + alpha * a) * c), (float) b1, (float) ((1.0 - alpha * a) * c), (float) b1, (float) ((1.0 - alpha / a) * c) };
}

EqSection::Coefficients lowPass (double fs, double f, double q) noexcept
{
    const auto n = 1.0 / std::tan (pi * f / fs);
    const auto c = 1.0 / (1.0 + n / q + n * n);
    return { (float) c, (float) (2.0 * c), (float) c, (float) (2.0 * c * (1.0 - n * n)), (float) (c * (1.0 - n / q + n * n)) };
}
} // namespace

EqSection::EqSection() noexcept
{
    // Placeholders that no parameter value repeats, so the first real update always lands.
    for (int p = 0; p < numParameters; ++p)
    {
        const auto kind = kindOf (p);
        const auto value = kind == Kind::gain ? 0.54321 : (kind == Kind::q ? 0.712345 : 123.123);
        baseValues[(size_t) p] = value;
        normalisedBase[(size_t) p] = kind == Kind::gain ? 0.54321f : (kind == Kind::q ? 0.712345f : 0.123f);

        auto& ramp = ramps[(size_t) p];
        ramp.target = (float) value;
        ramp.reset (sampleRate);
    }

    loadDesign (designFor (rampValues()));
}

void EqSection::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0) || newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    maxFrequency = std::min (20000.0, (sampleRate - 1.0) * 0.5);
    designedValues = nanValues(); // every band anew at the new rate

    applyTargets (baseValues, true, false);

    for (auto& ramp : ramps)
        ramp.reset (sampleRate);

    loadDesign (designFor (rampValues()));
}

void EqSection::setParameters (bool force, bool transient,
                               double highPassFrequencyHz, double band1FrequencyHz, double band2FrequencyHz,
                               double band3FrequencyHz, double lowPassFrequencyHz,
                               double band1GainDb, double band2GainDb, double band3GainDb,
                               double highPassQValue, double band1QValue, double band2QValue, double band3QValue,
                               double lowPassQValue) noexcept
{
    setParameters (force, transient, Settings { highPassFrequencyHz, band1FrequencyHz, band2FrequencyHz, band3FrequencyHz,
                                                lowPassFrequencyHz, band1GainDb, band2GainDb, band3GainDb,
                                                highPassQValue, band1QValue, band2QValue, band3QValue, lowPassQValue });
}

void EqSection::setParameters (bool force, bool transient, const Settings& values) noexcept
{
    Settings byParameter;

    for (size_t k = 0; k < values.size(); ++k)
        byParameter[(size_t) parameterOfArgument[k]] = values[k];

    applyTargets (byParameter, force, transient);
}

void EqSection::setNormalisedBase (const std::array<float, numParameters>& positions) noexcept
{
    for (size_t k = 0; k < positions.size(); ++k)
        normalisedBase[(size_t) parameterOfArgument[k]] = positions[k];
}

void EqSection::applyTargets (const Settings& values, bool force, bool transient) noexcept
{
    if (! force)
    {
        auto unchanged = true;

        for (size_t p = 0; p < values.size(); ++p)
            unchanged = unchanged && values[p] == baseValues[p];

        if (unchanged)
            return;
    }

    for (int p = 0; p < numParameters; ++p)
    {
        const auto v = values[(size_t) p];

        if (! std::isfinite (v))
            continue;

        double clamped;

        switch (kindOf (p))
        {
            case Kind::highPassFrequency: clamped = clampTo (1.0, maxFrequency, v); break;
            case Kind::frequency:         clamped = clampTo (20.0, maxFrequency, v); break;
            case Kind::gain:              clamped = clampTo (-24.0, 24.0, v); break;
            case Kind::q:                 clamped = clampTo (0.1, 10.0, v); break;
        }

        auto& ramp = ramps[(size_t) p];

        if ((float) clamped != ramp.target.load())
        {
            ramp.setTarget ((float) clamped);
            gliding = true;
        }
    }

    if (! transient)
        baseValues = values;
}

void EqSection::setModulation (int source, int target, const float* signal, int numSamples) noexcept
{
    if (source < 0 || source > 1)
        return;

    if (target < 0 || target >= numParameters || signal == nullptr)
        target = -1;

    auto& m = modulation[(size_t) source];

    if (m.target != target)
    {
        m.target = target;
        applyTargets (baseValues, true, false);
    }

    m.signal = target >= 0 ? signal : nullptr;
    m.numSamples = target >= 0 ? numSamples : 0;
}

std::array<double, EqSection::numParameters> EqSection::rampValues() const noexcept
{
    std::array<double, numParameters> values;

    for (size_t p = 0; p < values.size(); ++p)
        values[p] = valueAfter (ramps[p], 0);

    return values;
}

EqSection::Design EqSection::designFor (const std::array<double, numParameters>& v) noexcept
{
    // A band whose settings are those of the last design keeps that design: while one setting
    // glides, the other bands cost nothing.
    const auto fs = sampleRate;
    const auto same = [this, &v] (std::initializer_list<int> parameters)
    {
        for (const auto p : parameters)
            if (v[(size_t) p] != designedValues[(size_t) p])
                return false;

        return true;
    };

    if (! same ({ highPassFrequency, highPassQ }))
        designed[0] = highPass (fs, v[highPassFrequency], v[highPassQ]);

    if (! same ({ band1Frequency, band1Q, band1Gain }))
        designed[1] = peak (fs, v[band1Frequency], v[band1Q], v[band1Gain]);

    if (! same ({ band2Frequency, band2Q, band2Gain }))
        designed[2] = peak (fs, v[band2Frequency], v[band2Q], v[band2Gain]);

    if (! same ({ band3Frequency, band3Q, band3Gain }))
        designed[3] = peak (fs, v[band3Frequency], v[band3Q], v[band3Gain]);

    if (! same ({ lowPassFrequency, lowPassQ }))
        designed[4] = lowPass (fs, v[lowPassFrequency], v[lowPassQ]);

    designedValues = v;
    return designed;
}

void EqSection::loadDesign (const Design& design) noexcept
{
    coefficients = design;
    nextDesign = design;
    interpolationCountdown = 0;

    gliding = false;

    for (const auto& ramp : ramps)
        gliding = gliding || ramp.isSmoothing();
}

void EqSection::updateCoefficients() noexcept
{
    for (auto& ramp : ramps)
        ramp.getNextValue();

    loadDesign (designFor (rampValues()));
}

void EqSection::snapToTargets() noexcept
{
    for (auto& ramp : ramps)
    {
        ramp.current = ramp.target.load();
        ramp.countdown = -1;
    }

    loadDesign (designFor (rampValues()));
}

void EqSection::startInterpolation() noexcept
{
    // The ramps move a whole interval ahead; the coefficients catch up sample by sample.
    for (auto& ramp : ramps)
        ramp.skip (modulationInterval);

    nextDesign = designFor (rampValues());

    for (size_t b = 0; b < nextDesign.size(); ++b)
    {
        stepping[b] = false;

        for (size_t c = 0; c < nextDesign[b].size(); ++c)
        {
            coefficientSteps[b][c] = (nextDesign[b][c] - coefficients[b][c]) / (float) modulationInterval;
            stepping[b] = stepping[b] || coefficientSteps[b][c] != 0.0f;
        }
    }

    interpolationCountdown = modulationInterval;
}

void EqSection::applyModulation (int sampleIndex) noexcept
{
    std::array<float, numParameters> offsets {};
    std::array<bool, numParameters> modulated {};
    auto any = false;

    for (const auto& m : modulation)
    {
        if (m.target < 0 || sampleIndex >= m.numSamples)
            continue;

        offsets[(size_t) m.target] += m.signal[sampleIndex];
        modulated[(size_t) m.target] = true;
        any = true;
    }

    if (! any)
        return;

    auto values = baseValues;

    for (int p = 0; p < numParameters; ++p)
    {
        if (! modulated[(size_t) p])
            continue;

        values[(size_t) p] = valueAtPosition (p, (double) (normalisedBase[(size_t) p] + offsets[(size_t) p]));
    }

    applyTargets (values, false, true);
}

double EqSection::valueAtPosition (int p, double position) noexcept
{
    // The frequencies follow the fourth power of the position (the high-pass from 1 Hz, the
    // others from 20 Hz), the gains run linearly over +-24 dB, the Qs with the square.
    const auto x = clampTo (0.0, 1.0, position);

    switch (kindOf (p))
    {
        case Kind::highPassFrequency: return 1.0 + 19999.0 * x * x * x * x;
        case Kind::frequency:         return 20.0 + 19980.0 * x * x * x * x;
        case Kind::gain:              return -24.0 + 48.0 * x;
        case Kind::q:                 return 0.1 + 9.9 * x * x;
    }

    return 0.0;
}

std::array<kestra::Ringing, EqSection::numBands> EqSection::ringing (double sampleRate, const Settings& values,
                                                                    const std::array<float, numParameters>& positions,
                                                                    const std::array<float, numParameters>& spread) noexcept
{
    const auto maximum = std::min (20000.0, (sampleRate - 1.0) * 0.5);

    // Each setting's lowest and highest value, limited as applyTargets() limits it.
    std::array<std::array<double, 2>, numParameters> range {};

    for (size_t k = 0; k < values.size(); ++k)
    {
        const auto p = parameterOfArgument[k];
        const auto& s = spread[(size_t) p];
        auto bounds = s > 0.0f ? std::array<double, 2> { valueAtPosition (p, (double) (positions[k] - s)),
                                                         valueAtPosition (p, (double) (positions[k] + s)) }
                               : std::array<double, 2> { values[k], values[k] };

        for (auto& v : bounds)
        {
            switch (kindOf (p))
            {
                case Kind::highPassFrequency: v = clampTo (1.0, maximum, v); break;
                case Kind::frequency:         v = clampTo (20.0, maximum, v); break;
                case Kind::gain:              v = clampTo (-24.0, 24.0, v); break;
                case Kind::q:                 v = clampTo (0.1, 10.0, v); break;
            }
        }

        range[(size_t) p] = bounds;
    }

    struct Band { int frequency, q, gain; };
    constexpr Band bands[numBands] { { highPassFrequency, highPassQ, -1 }, { band1Frequency, band1Q, band1Gain },
                                     { band2Frequency, band2Q, band2Gain }, { band3Frequency, band3Q, band3Gain },
                                     { lowPassFrequency, lowPassQ, -1 } };

    std::array<kestra::Ringing, numBands> result {};

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[b];
        const auto& frequencies = range[(size_t) band.frequency];
        const auto gains = band.gain >= 0 ? range[(size_t) band.gain] : std::array<double, 2> { 0.0, 0.0 };

        // As in filterChannel(): the outer bands sit out at the ends of their range, and a peak
        // band at 0 dB passes its input unchanged.
        if ((b == 0 && frequencies[1] <= 20.0) || (b == numBands - 1 && frequencies[0] >= 20000.0)
            || (band.gain >= 0 && gains[0] == 0.0 && gains[1] == 0.0))
            continue;

        auto& r = result[(size_t) b];
        r.order = 2;

        // The slowest pole and the largest gain sit at corners of the range.
        for (const auto f : frequencies)
            for (const auto q : range[(size_t) band.q])
                for (const auto gainDb : gains)
                {
                    const auto c = b == 0 ? highPass (sampleRate, f, q)
                                 : b == numBands - 1 ? lowPass (sampleRate, f, q)
                                                     : peak (sampleRate, f, q, gainDb);
                    r.poleRadius = std::max (r.poleRadius, kestra::Ringing::secondOrderPoleRadius (c[3], c[4]));
                    r.gain = std::max (r.gain, band.gain >= 0 ? std::pow (10.0, gainDb / 20.0) : kestra::Ringing::resonancePeak (q));
                }
    }

    return result;
}

void EqSection::processSample (float& left, float& right, int sampleIndex) noexcept
{
    controlStep (sampleIndex);
    left = filterChannel (left, 0);
    right = filterChannel (right, 1);
}

void EqSection::controlStep (int sampleIndex) noexcept
{
    if ((modulation[0].target >= 0 || modulation[1].target >= 0) && sampleIndex % modulationInterval == 0)
        applyModulation (sampleIndex);

    if (gliding)
    {
        if (interpolationCountdown <= 0)
            startInterpolation();

        if (--interpolationCountdown > 0)
        {
            // A band that does not move would add only zeros.
            for (size_t b = 0; b < coefficients.size(); ++b)
                if (stepping[b])
                    for (size_t c = 0; c < coefficients[b].size(); ++c)
                        coefficients[b][c] += coefficientSteps[b][c];
        }
        else
        {
            loadDesign (nextDesign);
        }
    }
}

void EqSection::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += maxChunk)
        processChunk (left + start, right + start, start, std::min (maxChunk, numSamples - start));
}

void EqSection::processChunk (float* left, float* right, int firstIndex, int n) noexcept
{
    if (gliding || modulation[0].target >= 0 || modulation[1].target >= 0)
    {
        for (int i = 0; i < n; ++i)
        {
            controlStep (firstIndex + i);
            left[i] = filterChannel (left[i], 0);
            right[i] = filterChannel (right[i], 1);
        }

        return;
    }

    // At rest: the coefficients hold still for the chunk. Both channels go through all bands
    // frame by frame, so that the ten recursions overlap; a peak band at 0 dB whose state is
    // silent is left out, as it would give out its input unchanged.
    bool runs[numBands];

    for (int b = 0; b < numBands; ++b)
    {
        const auto& s = states[(size_t) b];
        runs[b] = b == 0 ? highPassInPath()
                : b == numBands - 1 ? lowPassInPath()
                : ! (passesUnchanged (coefficients[(size_t) b]) && s[0].s1 == 0.0f && s[0].s2 == 0.0f
                     && s[1].s1 == 0.0f && s[1].s2 == 0.0f);
    }

    if (std::none_of (runs, runs + numBands, [] (bool b) { return b; }))
        return;

    const auto savedStates = states;
    std::array<std::array<float, maxChunk>, 2> input;
    std::copy (left, left + n, input[0].begin());
    std::copy (right, right + n, input[1].begin());

    auto finite = true;

    for (int i = 0; i < n; ++i)
    {
        auto l = left[i], r = right[i];

        for (int b = 0; b < numBands; ++b)
        {
            if (! runs[b])
                continue;

            const auto& c = coefficients[(size_t) b];
            auto& s = states[(size_t) b];
            l = biquadStep (c, s[0].s1, s[0].s2, l);
            r = biquadStep (c, s[1].s1, s[1].s2, r);
        }

        finite = finite && std::isfinite (l) && std::isfinite (r);
        left[i] = l;
        right[i] = r;
    }

    if (finite)
        return;

    // A state turned non-finite: the chunk again as processSample() runs it, which clears the
    // channel at the frame where it happened.
    states = savedStates;

    for (int i = 0; i < n; ++i)
    {
        left[i] = filterChannel (input[0][(size_t) i], 0);
        right[i] = filterChannel (input[1][(size_t) i], 1);
    }
}

float EqSection::filterChannel (float x, int channel) noexcept
{
    return filterFrame (x, channel, coefficients, highPassInPath(), lowPassInPath());
}

float EqSection::filterFrame (float x, int channel, const Design& design, bool highPassIn, bool lowPassIn) noexcept
{
    const auto run = [this, channel, &design] (int band, float in) noexcept
    {
        auto& s = states[(size_t) band][(size_t) channel];
        const auto& c = design[(size_t) band];

        // A peak band at 0 dB with a silent state would give out its input unchanged.
        if (band > 0 && band < numBands - 1 && passesUnchanged (c) && s.s1 == 0.0f && s.s2 == 0.0f)
            return in;

        return biquadStep (c, s.s1, s.s2, in);
    };

    auto y = x;

    if (highPassIn)
        y = run (0, y);

    y = run (1, y);
    y = run (2, y);
    y = run (3, y);

    if (lowPassIn)
        y = run (4, y);

    if (std::isfinite (y))
        return y;

    for (auto& band : states)
    {
        auto& s = band[(size_t) channel];

        if (! (std::isfinite (s.s1) && std::isfinite (s.s2)))
            s = {};
    }

    return 0.0f;
}

void EqSection::resetState() noexcept
{
    for (auto& band : states)
        band = {};
}
