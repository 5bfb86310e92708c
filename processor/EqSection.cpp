#include "processor/EqSection.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

/** The settings of each band, by Parameter; -1 for the corner bands' missing gain. */
struct BandSettings { int frequency, q, gain; };
constexpr BandSettings bandSettings[EqSection::numBands] {
    { EqSection::highPassFrequency, EqSection::highPassQ, -1 },
    { EqSection::band1Frequency, EqSection::band1Q, EqSection::band1Gain },
    { EqSection::band2Frequency, EqSection::band2Q, EqSection::band2Gain },
    { EqSection::band3Frequency, EqSection::band3Q, EqSection::band3Gain },
    { EqSection::lowPassFrequency, EqSection::lowPassQ, -1 },
};

constexpr bool isPeak (int band) noexcept
{
    return band != EqBandDesign::highPass && band != EqBandDesign::lowPass;
}
} // namespace

/** One step of a band's filter in both channels; a dying ring passes on as silence once it is
    this small. The states keep the exact value: zeroing them there would kick the band at every
    zero crossing, and a low, narrow band sustains those kicks for ever. */
[[gnu::always_inline]] inline EqSection::Stereo EqSection::stereoStep (const Recursion& r, BandState& s, Stereo x) noexcept
{
    const auto y = r[outX] * x + (r[outC1] * s.c1 + r[outC2] * s.c2);
    const auto nextC1 = r[c1X] * x + (r[c1C1] * s.c1 + r[c1C2] * s.c2);
    s.c2 = r[c2X] * x + (r[c2C1] * s.c1 + r[c2C2] * s.c2);
    s.c1 = nextC1;
    return (y <= 1.0e-8 && y >= -1.0e-8) ? Stereo {} : y;
}

EqSection::Recursion EqSection::recursionOf (int band, const EqBandDesign::Svf& f) noexcept
{
    // Every band runs the same two integrators, v1' = u1 - k v1 - v2 and v2' = v1 + u2 (time in
    // units of the band's frequency), integrated by the trapezoidal rule: with N = (I - g A)^-1 =
    // [[a1, -a2], [a2, 1 - a3]], v = N (c + g u) and each state becomes 2 v - c.
    //
    // What sets the band's shape (a peak's band-pass gain, the high-pass's damping) feeds the
    // integrators (u), and the output is one integrator plus the input unchanged: the peaks and the
    // high-pass give x + v1, the low-pass v2. A change of gain or Q then reaches the output through
    // the integrators, the way a biquad's output moves when its coefficients glide. Mixed in at the
    // output instead, the same change would scale at once states that only follow it over the
    // band's ring time: a jump at every step of a glide that the ring then takes back, heard as a
    // tick where the glide starts and ends.
    const auto g = f.g;
    const auto a1 = 1.0 / (1.0 + g * (g + f.k));
    const auto a2 = g * a1;
    const auto a3 = g * a2;

    // N u, where the input moves each integrator, for u = (-k, 1) (the high-pass), (1, 0) (the
    // low-pass) or (mix, 0) (a peak).
    const auto fromLowPass = band == EqBandDesign::lowPass;
    const auto [n1, n2] = band == EqBandDesign::highPass ? std::array<double, 2> { -f.k * a1 - a2, (1.0 - a3) - f.k * a2 }
                        : fromLowPass                    ? std::array<double, 2> { a1, a2 }
                                                         : std::array<double, 2> { f.mix * a1, f.mix * a2 };

    const double terms[numTerms] { fromLowPass ? g * n2 : 1.0 + g * n1, fromLowPass ? a2 : a1, fromLowPass ? 1.0 - a3 : -a2,
                                   2.0 * (g * n1), 2.0 * a1 - 1.0, -2.0 * a2,
                                   2.0 * (g * n2), 2.0 * a2, 1.0 - 2.0 * a3 };
    Recursion r;

    for (size_t t = 0; t < r.size(); ++t)
        r[t] = Stereo { terms[t], terms[t] };

    return r;
}

bool EqSection::restsUnchanged (int band) const noexcept
{
    // A peak at 0 dB feeds its integrators nothing: once what they held from before has died
    // away (their states shorter than 1e-10, which without input they never outgrow), it gives
    // out its input unchanged. While it holds still there, its state is kept clear, so that it
    // starts from silence once it moves.
    if (! isPeak (band) || stepping[(size_t) band])
        return false;

    const auto& r = coefficients[(size_t) band].recursion;
    const auto& s = states[(size_t) band];
    const auto length = s.c1 * s.c1 + s.c2 * s.c2;
    constexpr double quiet = 1.0e-20;
    return r[outX][0] == 1.0 && r[c1X][0] == 0.0 && r[c2X][0] == 0.0 && length[0] <= quiet && length[1] <= quiet;
}

//==============================================================================
void EqSection::Glide::setTarget (double v, const BlockStart& now) noexcept
{
    if (v == target)
        return;

    if (now.isKnown())
    {
        glideTimed (v, now);
        return;
    }

    // Modulation, which has no block start: a step's straight glide. It comes up to every eighth
    // sample for each modulated setting, so it stays out of the timed path's larger frame.
    followsCurve = false;

    if (landsAtOnce (v))
        return;

    const auto octaves = inRatios ? std::log2 (v / current) : 0.0;
    countdown = timing.glideFor (now, 0.0, steps, octaveStepsFor (octaves)).length;
    step = inRatios ? std::exp2 (octaves / countdown) : (v - current) / countdown;
}

void EqSection::Glide::glideTimed (double v, const BlockStart& now) noexcept
{
    // What the write moved, for the timing to see a curve's speed in.
    const auto move = inRatios ? std::log2 (v / target) : v - target;
    const auto wasCurve = std::exchange (followsCurve, false);

    if (landsAtOnce (v))
        return;

    const auto octaves = inRatios ? std::log2 (v / current) : 0.0;
    const auto glide = timing.glideFor (now, move, steps, octaveStepsFor (octaves));
    countdown = glide.length;

    if (! glide.curve)
    {
        step = inRatios ? std::exp2 (octaves / countdown) : (v - current) / countdown;
        return;
    }

    const auto straightSpeed = inRatios ? (step > 0.0 ? std::log2 (step) : 0.0) : step;
    const auto speed = ! glide.moving ? 0.0 : (wasCurve ? path.d1 : straightSpeed);
    const auto from = unitsOf (current);
    path.start (from, inRatios ? from + octaves : v, countdown, speed, glide.endSpeed);
    followsCurve = true;
}

double EqSection::Glide::getNextValue() noexcept
{
    if (countdown <= 0)
        return target;

    if (--countdown == 0)
        current = target;
    else if (followsCurve)
        current = valueOf (path.next());
    else
        current = inRatios ? current * step : current + step;

    return current;
}

void EqSection::Glide::skip (int numSamples) noexcept
{
    if (countdown <= 0)
        return;

    if (! followsCurve)
    {
        for (; numSamples > 0 && countdown > 0; --numSamples)
            current = --countdown == 0 ? target : (inRatios ? current * step : current + step);

        return;
    }

    // Along a curve, the value once at the end of the skip.
    auto moved = false;

    for (; numSamples > 0 && countdown > 1; --numSamples, --countdown)
    {
        path.next();
        moved = true;
    }

    if (numSamples > 0 && countdown == 1)
    {
        countdown = 0;
        current = target;
    }
    else if (moved)
    {
        current = valueOf (path.value);
    }
}

void EqSection::Glide::reset (double newSampleRate) noexcept
{
    steps = (int) std::floor (rampTimeSeconds * newSampleRate);
    stepsPerOctave = octaveTimeSeconds * newSampleRate;
    countdown = -1;
    current = target;
    timing.prepare (newSampleRate);
}

//==============================================================================
EqSection::EqSection() noexcept
{
    // Placeholders that no parameter value repeats, so the first real update always lands.
    for (int p = 0; p < numParameters; ++p)
    {
        const auto kind = kindOf (p);
        const auto value = kind == Kind::gain ? 0.54321 : (kind == Kind::q ? 0.712345 : 123.123);
        baseValues[(size_t) p] = value;
        requested[(size_t) p] = value;
        normalisedBase[(size_t) p] = kind == Kind::gain ? 0.54321f : (kind == Kind::q ? 0.712345f : 0.123f);

        auto& glide = glides[(size_t) p];
        glide.inRatios = kind == Kind::highPassFrequency || kind == Kind::frequency;
        glide.target = value;
        glide.reset (sampleRate);
    }

    loadDesign (designFor (rampValues()));
}

void EqSection::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0) || newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    maxFrequency = EqBandDesign::maximumFrequency (sampleRate);
    designedValues = nanValues(); // every band anew at the new rate

    applyTargets (baseValues, true, false);

    for (auto& glide : glides)
        glide.reset (sampleRate);

    presenceStep = 1.0 / std::max (1, glides[0].steps);
    loadDesign (designFor (rampValues()));
    snapPresence();
}

void EqSection::setParameters (bool force, bool transient,
                               double highPassFrequencyHz, double band1FrequencyHz, double band2FrequencyHz,
                               double band3FrequencyHz, double lowPassFrequencyHz,
                               double band1GainDb, double band2GainDb, double band3GainDb,
                               double highPassQValue, double band1QValue, double band2QValue, double band3QValue,
                               double lowPassQValue, const BlockStart& now) noexcept
{
    setParameters (force, transient, Settings { highPassFrequencyHz, band1FrequencyHz, band2FrequencyHz, band3FrequencyHz,
                                                lowPassFrequencyHz, band1GainDb, band2GainDb, band3GainDb,
                                                highPassQValue, band1QValue, band2QValue, band3QValue, lowPassQValue },
                   now);
}

void EqSection::setParameters (bool force, bool transient, const Settings& values, const BlockStart& now) noexcept
{
    Settings byParameter;

    for (size_t k = 0; k < values.size(); ++k)
        byParameter[(size_t) parameterOfArgument[k]] = values[k];

    applyTargets (byParameter, force, transient, now);
}

void EqSection::setNormalisedBase (const std::array<float, numParameters>& positions) noexcept
{
    for (size_t k = 0; k < positions.size(); ++k)
        normalisedBase[(size_t) parameterOfArgument[k]] = positions[k];
}

double EqSection::limit (int p, double value, double rate) noexcept
{
    switch (kindOf (p))
    {
        case Kind::highPassFrequency: return EqBandDesign::limitFrequency (EqBandDesign::highPass, value, rate);
        case Kind::frequency:         return EqBandDesign::limitFrequency (EqBandDesign::lowPass, value, rate);
        case Kind::gain:              return EqBandDesign::limitGain (value);
        case Kind::q:                 return EqBandDesign::limitQ (value);
    }

    return value;
}

void EqSection::applyTargets (const Settings& values, bool force, bool transient, const BlockStart& now) noexcept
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

        requested[(size_t) p] = v;
        auto& glide = glides[(size_t) p];

        if (const auto limited = limit (p, v, sampleRate); limited != glide.target)
        {
            glide.setTarget (limited, now);
            gliding = true;
        }
    }

    for (auto& corner : corners)
    {
        const auto frequency = bandSettings[corner.band].frequency;
        corner.wanted = EqBandDesign::isInPath (corner.band, requested[(size_t) frequency].load());
        gliding = gliding || corner.isFading();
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
        values[p] = glides[p].isSmoothing() ? glides[p].current : glides[p].target;

    return values;
}

EqSection::Design EqSection::designFor (const std::array<double, numParameters>& v) noexcept
{
    // A band whose settings are those of the last design keeps that design: while one setting
    // glides, the other bands cost nothing.
    const auto same = [this, &v] (int p) { return p < 0 || v[(size_t) p] == designedValues[(size_t) p]; };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bandSettings[b];

        if (same (band.frequency) && same (band.q) && same (band.gain))
            continue;

        const auto filter = EqBandDesign::svf (b, sampleRate, v[(size_t) band.frequency], v[(size_t) band.q],
                                               band.gain >= 0 ? v[(size_t) band.gain] : 0.0);
        designed[(size_t) b] = { filter, recursionOf (b, filter) };
    }

    designedValues = v;
    return designed;
}

void EqSection::loadDesign (const Design& design) noexcept
{
    coefficients = design;
    nextDesign = design;
    interpolationCountdown = 0;
    stepping.fill (false);

    gliding = anythingMoves();
}

bool EqSection::anythingMoves() const noexcept
{
    return std::any_of (glides.begin(), glides.end(), [] (const Glide& g) { return g.isSmoothing(); })
        || std::any_of (corners.begin(), corners.end(), [] (const Corner& c) { return c.isFading(); });
}

void EqSection::updateCoefficients() noexcept
{
    for (auto& glide : glides)
        glide.getNextValue();

    loadDesign (designFor (rampValues()));
}

void EqSection::snapToTargets() noexcept
{
    for (auto& glide : glides)
    {
        glide.current = glide.target;
        glide.countdown = -1;
        glide.timing.forget();
    }

    loadDesign (designFor (rampValues()));
    snapPresence();
}

void EqSection::restartAtTargets() noexcept
{
    if (modulation[0].target >= 0 || modulation[1].target >= 0)
        applyModulation (0);

    snapToTargets();
    resetState();
}

void EqSection::snapPresence() noexcept
{
    for (auto& corner : corners)
    {
        if (corner.wanted && corner.presence <= 0.0)
            continueFromInput (corner);

        corner.presence = corner.wanted ? 1.0 : 0.0;
    }

    gliding = anythingMoves();
}

void EqSection::stepPresence (Corner& corner) noexcept
{
    if (! corner.isFading())
        return;

    if (corner.wanted)
    {
        if (corner.presence <= 0.0)
            continueFromInput (corner);

        corner.presence = std::min (1.0, corner.presence + presenceStep);
    }
    else
    {
        corner.presence = std::max (0.0, corner.presence - presenceStep);
    }
}

void EqSection::continueFromInput (const Corner& corner) noexcept
{
    // The states the band would hold had its last two outputs been its last two inputs x1, x2
    // (newest first), with its present recursion: y = D x + C c and c' = M c + B x give
    // C c'' = (1 - D) x2 and C M c'' = (1 - D) x1 - C B x2 for the states c'' before x2, and the
    // states now are M (M c'' + B x2) + B x1.
    const auto& r = coefficients[(size_t) corner.band].recursion;
    const auto rowM = r[outC1] * r[c1C1] + r[outC2] * r[c2C1];
    const auto columnM = r[outC1] * r[c1C2] + r[outC2] * r[c2C2];
    const auto cb = r[outC1] * r[c1X] + r[outC2] * r[c2X];
    const auto determinant = r[outC1] * columnM - r[outC2] * rowM;
    auto& s = states[(size_t) corner.band];

    if (! (determinant[0] != 0.0 && std::isfinite (determinant[0])))
    {
        s = {};
        return;
    }

    const auto& last = corner.lastInputs;
    const Stereo x1 { last[0][0], last[1][0] }, x2 { last[0][1], last[1][1] };
    const auto e0 = (1.0 - r[outX]) * x2;
    const auto e1 = (1.0 - r[outX]) * x1 - cb * x2;
    s.c1 = (e0 * columnM - r[outC2] * e1) / determinant;
    s.c2 = (r[outC1] * e1 - rowM * e0) / determinant;
    stereoStep (r, s, x2);
    stereoStep (r, s, x1);
}

void EqSection::startInterpolation() noexcept
{
    // The ramps move a whole interval ahead; the coefficients catch up sample by sample.
    for (auto& glide : glides)
        glide.skip (modulationInterval);

    nextDesign = designFor (rampValues());

    for (size_t b = 0; b < nextDesign.size(); ++b)
    {
        stepping[b] = false;

        // A band lands on its design at the end of every interval: one whose design stays holds still.
        if (nextDesign[b].filter == coefficients[b].filter)
            continue;

        auto& step = recursionSteps[b];
        const auto& from = coefficients[b].recursion;
        const auto& to = nextDesign[b].recursion;

        for (size_t t = 0; t < step.size(); ++t)
        {
            step[t] = (to[t] - from[t]) / (double) modulationInterval;
            stepping[b] = stepping[b] || step[t][0] != 0.0;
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
    const auto x = position > 0.0 ? (position < 1.0 ? position : 1.0) : 0.0;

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
    // Each setting's lowest and highest value, as asked for; the filters run them limited.
    std::array<std::array<double, 2>, numParameters> range {};

    for (size_t k = 0; k < values.size(); ++k)
    {
        const auto p = parameterOfArgument[k];
        const auto& s = spread[(size_t) p];
        range[(size_t) p] = s > 0.0f ? std::array<double, 2> { valueAtPosition (p, (double) (positions[k] - s)),
                                                                valueAtPosition (p, (double) (positions[k] + s)) }
                                     : std::array<double, 2> { values[k], values[k] };
    }

    std::array<kestra::Ringing, numBands> result {};

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bandSettings[b];
        const auto& frequencies = range[(size_t) band.frequency];
        const auto gains = band.gain >= 0 ? range[(size_t) band.gain] : std::array<double, 2> { 0.0, 0.0 };

        // As in the filtering: a corner band that stays out of the path at both ends of its range,
        // and a peak band at 0 dB, which passes its input unchanged.
        if (! (EqBandDesign::isInPath (b, frequencies[0]) || EqBandDesign::isInPath (b, frequencies[1]))
            || (band.gain >= 0 && EqBandDesign::limitGain (gains[0]) == 0.0 && EqBandDesign::limitGain (gains[1]) == 0.0))
            continue;

        auto& r = result[(size_t) b];
        r.order = 2;

        // The slowest pole and the largest gain sit at corners of the range.
        for (const auto f : frequencies)
            for (const auto q : range[(size_t) band.q])
                for (const auto gainDb : gains)
                {
                    const auto c = EqBandDesign::design (b, sampleRate, f, q, gainDb);
                    r.poleRadius = std::max (r.poleRadius, kestra::Ringing::secondOrderPoleRadius (c[3], c[4]));
                    r.gain = std::max (r.gain, band.gain >= 0 ? std::pow (10.0, EqBandDesign::limitGain (gainDb) / 20.0)
                                                              : kestra::Ringing::resonancePeak (EqBandDesign::limitQ (q)));
                }
    }

    return result;
}

//==============================================================================
void EqSection::processSample (float& left, float& right, int sampleIndex) noexcept
{
    controlStep (sampleIndex);
    const auto y = filterFrame (Stereo { (double) left, (double) right });
    left = (float) y[0];
    right = (float) y[1];
}

void EqSection::controlStep (int sampleIndex) noexcept
{
    if ((modulation[0].target >= 0 || modulation[1].target >= 0) && sampleIndex % modulationInterval == 0)
        applyModulation (sampleIndex);

    if (! gliding)
        return;

    if (interpolationCountdown <= 0)
        startInterpolation();

    if (--interpolationCountdown > 0)
    {
        // A band that does not move would add only zeros.
        for (size_t b = 0; b < coefficients.size(); ++b)
        {
            if (! stepping[b])
                continue;

            auto& recursion = coefficients[b].recursion;

            for (size_t t = 0; t < recursion.size(); ++t)
                recursion[t] += recursionSteps[b][t];
        }
    }
    else
    {
        loadDesign (nextDesign);
    }

    for (auto& corner : corners)
        stepPresence (corner);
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
            const auto y = filterFrame (Stereo { (double) left[i], (double) right[i] });
            left[i] = (float) y[0];
            right[i] = (float) y[1];
        }

        return;
    }

    // At rest: the coefficients hold still for the chunk and every corner band is wholly in the
    // path or out of it. Both channels go through all bands frame by frame, so that the ten
    // recursions overlap; a peak band at 0 dB is left out, as it gives out its input unchanged.
    bool runs[numBands];

    for (int b = 0; b < numBands; ++b)
    {
        runs[b] = b == EqBandDesign::highPass ? corners[0].presence > 0.0
                : b == EqBandDesign::lowPass ? corners[1].presence > 0.0
                : ! restsUnchanged (b);

        if (! runs[b] && isPeak (b))
            states[(size_t) b] = {};
    }

    // A corner band that is out keeps its last two inputs, to continue from should it enter:
    // the high-pass sees the chunk's input, the low-pass (last in line) what leaves the section.
    const auto keepLastInputs = [n] (Corner& corner, const float* leftIn, const float* rightIn)
    {
        if (corner.presence > 0.0)
            return;

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto* x = channel == 0 ? leftIn : rightIn;
            auto& last = corner.lastInputs[channel];
            last = n > 1 ? std::array<double, 2> { x[n - 1], x[n - 2] } : std::array<double, 2> { x[0], last[0] };
        }
    };

    if (std::none_of (runs, runs + numBands, [] (bool b) { return b; }))
    {
        for (auto& corner : corners)
            keepLastInputs (corner, left, right);

        return;
    }

    const auto savedStates = states;
    std::array<std::array<float, maxChunk>, 2> input;
    std::copy (left, left + n, input[0].begin());
    std::copy (right, right + n, input[1].begin());

    auto finite = true;

    for (int i = 0; i < n; ++i)
    {
        Stereo x { left[i], right[i] };

        for (int b = 0; b < numBands; ++b)
            if (runs[b])
                x = stereoStep (coefficients[(size_t) b].recursion, states[(size_t) b], x);

        finite = finite && std::isfinite (x[0]) && std::isfinite (x[1]);
        left[i] = (float) x[0];
        right[i] = (float) x[1];
    }

    if (finite)
    {
        keepLastInputs (corners[0], input[0].data(), input[1].data());
        keepLastInputs (corners[1], left, right);
        return;
    }

    // A state turned non-finite: the chunk again as processSample() runs it, which clears the
    // channel at the frame where it happened.
    states = savedStates;

    for (int i = 0; i < n; ++i)
    {
        const auto y = filterFrame (Stereo { (double) input[0][(size_t) i], (double) input[1][(size_t) i] });
        left[i] = (float) y[0];
        right[i] = (float) y[1];
    }
}

EqSection::Stereo EqSection::filterFrame (Stereo x) noexcept
{
    const auto run = [this] (int band, Stereo in) noexcept
    {
        auto& s = states[(size_t) band];

        if (restsUnchanged (band))
        {
            s = {};
            return in;
        }

        return stereoStep (coefficients[(size_t) band].recursion, s, in);
    };

    // A corner band out of the path keeps its last inputs; one fading blends with its input.
    const auto runCorner = [this, &run] (Corner& corner, Stereo in) noexcept
    {
        if (corner.presence <= 0.0)
        {
            for (size_t channel = 0; channel < 2; ++channel)
                corner.lastInputs[channel] = { in[channel], corner.lastInputs[channel][0] };

            return in;
        }

        const auto out = run (corner.band, in);
        return corner.presence >= 1.0 ? out : in + corner.presence * (out - in);
    };

    auto y = runCorner (corners[0], x);
    y = run (1, y);
    y = run (2, y);
    y = run (3, y);
    y = runCorner (corners[1], y);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        if (std::isfinite (y[channel]))
            continue;

        for (auto& band : states)
            if (! (std::isfinite (band.c1[channel]) && std::isfinite (band.c2[channel])))
                band.c1[channel] = band.c2[channel] = 0.0;

        for (auto& corner : corners)
            corner.lastInputs[channel] = {};

        y[channel] = 0.0;
    }

    return y;
}

void EqSection::resetState() noexcept
{
    for (auto& band : states)
        band = {};

    for (auto& corner : corners)
        corner.lastInputs = {};
}
