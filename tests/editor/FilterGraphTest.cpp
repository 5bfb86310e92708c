#include "editor/FilterGraph.h"
#include "editor/FilterGraphLines.h"
#include "processor/EqBandDesign.h"
#include "processor/EqSection.h"

#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace filterGraphTests
{
// The filter graph as the EQ editor sets it up: drags, resets and the wheel, the value round
// trip through the skews, and the drawn curve against the EQ the audio runs through.

namespace
{
constexpr double rate = 44100.0;
constexpr FilterResponse::Biquad flat { 1.0, 0.0, 0.0, 0.0, 0.0 };

/** EQ values by EqSection::Parameter: high-pass frequency and Q, then frequency, Q and gain of
    bands 1 to 3, then low-pass frequency and Q. */
using EqValues = std::array<double, EqSection::numParameters>;

/** Band 0 high-pass and 4 low-pass move only sideways; 1 to 3 are peaks of -24 .. 24 dB. */
struct EqGraph : FilterGraph::Listener
{
    FilterGraph graph { 5 };
    juce::Array<int> changes;

    const juce::NormalisableRange<double> frequencyRange { 20.0, 20000.0, 0.0, graph.frequencySkew };
    const juce::NormalisableRange<double> gainRange { -24.0, 24.0, 0.0, graph.gainSkew };
    const juce::NormalisableRange<double> qRange { 0.1, 10.0, 0.0, graph.qSkew };

    EqGraph()
    {
        graph.setSize (676, 214);
        graph.setMaxDecibels (20.0f);

        for (int band = 0; band < 5; ++band)
        {
            const auto gain = band == 0 || band == 4 ? 0.0 : 24.0;
            graph.setBandDragRange (band, 20.0, 20000.0, -gain, gain);
            graph.setBandQRange (band, 0.1, 10.0, 0.5);
            graph.setBand (band, 1000.0f, 0.0f, 0.71f, 1000.0f);
        }

        graph.addListener (this);
    }

    ~EqGraph() override { graph.removeListener (this); }

    void filterGraphChanged (int band) override { changes.add (band); }

    FilterGraph::FilterControl::DraggableDot& dot (int band) { return graph.getControl (band).dot; }

    /** A press on the dot's centre and a drag by the offset, as the mouse delivers them. */
    void drag (int band, juce::Point<float> offset)
    {
        auto& d = dot (band);
        const juce::Point<float> centre (7.0f, 7.0f);
        d.mouseDown (mouseEvent (d, centre, 1));
        d.mouseDrag (mouseEvent (d, centre + offset, 1));
    }

    void doubleClick (int band)
    {
        auto& d = dot (band);
        d.mouseDown (mouseEvent (d, { 7.0f, 7.0f }, 1));
        d.mouseDown (mouseEvent (d, { 7.0f, 7.0f }, 2));
    }

    static juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto down = juce::Point<float> (7.0f, 7.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, now, down, now, clicks, false };
    }
};

/** The biquads the EQ editor hands the graph for a set of EQ values: the audio path's designs,
    and the identity for a corner band that is off. */
void setBiquads (FilterGraph& graph, const EqValues& v)
{
    using P = EqSection::Parameter;
    const P settings[5][3] { { P::highPassFrequency, P::highPassQ, P::highPassQ }, { P::band1Frequency, P::band1Q, P::band1Gain },
                             { P::band2Frequency, P::band2Q, P::band2Gain }, { P::band3Frequency, P::band3Q, P::band3Gain },
                             { P::lowPassFrequency, P::lowPassQ, P::lowPassQ } };

    for (int b = 0; b < 5; ++b)
    {
        const auto f = v[(size_t) settings[b][0]], q = v[(size_t) settings[b][1]], g = v[(size_t) settings[b][2]];
        graph.setBandCoefficients (b, EqBandDesign::isInPath (b, f) ? EqBandDesign::design (b, rate, f, q, g) : flat, rate);
    }
}

/** The gain in dB that the EQ applies to a sine of that frequency, measured. */
double measuredGainDb (const EqValues& v, double frequencyHz)
{
    EqSection eq;
    eq.setParameters (true, false, v[EqSection::highPassFrequency], v[EqSection::band1Frequency], v[EqSection::band2Frequency],
                      v[EqSection::band3Frequency], v[EqSection::lowPassFrequency], v[EqSection::band1Gain], v[EqSection::band2Gain],
                      v[EqSection::band3Gain], v[EqSection::highPassQ], v[EqSection::band1Q], v[EqSection::band2Q],
                      v[EqSection::band3Q], v[EqSection::lowPassQ]);
    eq.snapToTargets();

    double in = 0.0, out = 0.0;

    for (int i = 0; i < (int) rate; ++i)
    {
        const auto x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / rate);
        auto left = x, right = x;
        eq.processSample (left, right, i % 256);

        if (i >= (int) rate / 2)   // settled
        {
            in += (double) x * x;
            out += (double) left * left;
        }
    }

    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (FilterGraph, aDragPastTheEndOfARangeGivesExactlyTheEnd)
{
    EqGraph eq;

    // Ends of the axis that is dragged past; the other axis stays where it was (1 kHz, 0 dB).
    struct Case { int band; juce::Point<float> offset; std::optional<float> frequency, gain; };
    const Case cases[] { { 2, { 2000.0f, 0.0f }, 20000.0f, {} }, { 2, { -2000.0f, 0.0f }, 20.0f, {} },
                         { 2, { 0.0f, -900.0f }, {}, 24.0f }, { 2, { 0.0f, 900.0f }, {}, -24.0f },
                         { 1, { 900.0f, -900.0f }, 20000.0f, 24.0f }, { 3, { -900.0f, 900.0f }, 20.0f, -24.0f },
                         { 4, { 2000.0f, 900.0f }, 20000.0f, 0.0f }, { 0, { -2000.0f, -900.0f }, 20.0f, 0.0f },
                         { 0, { 0.0f, -900.0f }, {}, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << " by " << c.offset.toString());
        eq.graph.setBand (c.band, 1000.0f, 0.0f, 0.71f, -1.0f);
        const auto startFrequency = eq.graph.getBandFrequency (c.band);
        eq.changes.clear();

        eq.drag (c.band, c.offset);

        const auto& control = eq.graph.getControl (c.band);
        EXPECT_TRUE (control.getLocalBounds().contains (eq.dot (c.band).getBounds()));
        EXPECT_EQ (eq.graph.getBandFrequency (c.band), c.frequency.value_or (startFrequency));
        EXPECT_EQ (eq.graph.getBandGain (c.band), c.gain.value_or (0.0f));

        // Only an actual move is reported: band 0 dragged straight up stays where it was.
        const auto moved = c.frequency.has_value() || (c.band != 0 && c.band != 4);
        EXPECT_EQ (eq.changes, moved ? juce::Array<int> { c.band } : juce::Array<int>());
    }
}

TEST (FilterGraph, placingADotTellsNoListener)
{
    EqGraph eq;
    eq.graph.setBand (2, 300.0f, 6.0f, 2.0f, -1.0f);
    eq.graph.setBand (0, 40.0f, 0.0f, 1.0f, 20.0f);
    EXPECT_TRUE (eq.changes.isEmpty());
}

TEST (FilterGraph, aDoubleClickResetsTheBandAndTellsTheListeners)
{
    EqGraph eq;
    eq.graph.setBand (2, 5000.0f, 12.0f, 4.0f, 600.0f);
    eq.changes.clear();

    eq.doubleClick (2);

    EXPECT_EQ (eq.graph.getBandQ (2), 0.71f);
    EXPECT_NEAR (eq.graph.getBandFrequency (2), 600.0, 600.0 * 0.011);   // within a pixel
    EXPECT_EQ (eq.graph.getBandGain (2), 0.0f);
    EXPECT_EQ (eq.changes, juce::Array<int> { 2 });
}

TEST (FilterGraph, theWheelMovesQAlongItsSkewedScale)
{
    EqGraph eq;
    auto& control = eq.graph.getControl (2);
    const auto middleQ = (float) eq.qRange.convertFrom0to1 (0.5);
    eq.graph.setBand (2, 1000.0f, 0.0f, middleQ, -1.0f);
    EXPECT_FLOAT_EQ (control.qPosition, 0.5f);

    struct Step { float delta; float q; };
    const auto quarterQ = (float) eq.qRange.convertFrom0to1 (0.25);

    for (const auto step : { Step { 2.0f, 10.0f }, Step { 2.0f, 10.0f }, Step { -3.0f, quarterQ }, Step { -8.0f, 0.1f } })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = step.delta;
        eq.changes.clear();
        eq.dot (2).mouseWheelMove (EqGraph::mouseEvent (eq.dot (2), { 7.0f, 7.0f }, 0), wheel);

        EXPECT_FLOAT_EQ (eq.graph.getBandQ (2), step.q);
        EXPECT_EQ (eq.changes, juce::Array<int> { 2 });
    }
}

TEST (FilterGraph, parameterValuesComeBackThroughTheGraphWithinAPixel)
{
    EqGraph eq;
    auto& graph = eq.graph;

    for (const auto v : { 0.0, 0.03, 0.1, 0.25, 0.5, 0.618, 0.75, 0.9, 0.99, 1.0 })
    {
        SCOPED_TRACE (v);
        const auto f = (float) eq.frequencyRange.convertFrom0to1 (v);
        const auto g = (float) eq.gainRange.convertFrom0to1 (v);
        const auto q = (float) eq.qRange.convertFrom0to1 (v);
        graph.setBand (2, f, g, q, -1.0f);

        const auto frequencyBack = graph.getBandFrequency (2);
        const auto gainBack = graph.getBandGain (2);
        EXPECT_LE (std::abs (graph.xForFrequency (frequencyBack) - graph.xForFrequency (f)), 1.0f);
        EXPECT_LE (std::abs (graph.yForGain (gainBack) - graph.yForGain (g)), 1.0f);
        EXPECT_FLOAT_EQ (graph.getBandQ (2), q);

        // The ends of a range come back exactly, so the parameters stay within 0 .. 1.
        if (v == 0.0 || v == 1.0)
        {
            EXPECT_EQ (eq.frequencyRange.convertTo0to1 (frequencyBack), v);
            EXPECT_EQ (eq.gainRange.convertTo0to1 (gainBack), v);
        }

        const auto vf = eq.frequencyRange.convertTo0to1 (frequencyBack);
        EXPECT_GE (vf, 0.0);
        EXPECT_LE (vf, 1.0);
    }
}

TEST (FilterGraph, theDrawnCurveIsTheResponseOfTheEqTheAudioRunsThrough)
{
    EqGraph eq;
    auto& graph = eq.graph;

    // high-pass 80 Hz, peaks 250 Hz -8 dB, 1 kHz +12 dB, 6 kHz +4 dB, low-pass 12 kHz.
    const EqValues settings { 80.0, 0.71, 250.0, 1.4, -8.0, 1000.0, 1.0, 12.0, 6000.0, 0.8, 4.0, 12000.0, 0.71 };
    setBiquads (graph, settings);

    const auto image = vesk::test::snapshot (graph);

    for (const auto f : { 50.0, 250.0, 1000.0, 3000.0, 6000.0, 15000.0 })
    {
        SCOPED_TRACE (f);
        const auto db = graph.totalMagnitudeDb (f);
        EXPECT_NEAR (db, measuredGainDb (settings, f), 0.05);

        // The drawn curve: the edge of the filled area farthest from the 0 dB line.
        const auto x = juce::roundToInt (graph.xForFrequency (f) - 0.5f);
        const auto y0 = graph.getHeight() / 2;
        auto edge = y0;

        for (int y = 0; y < graph.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 100 && std::abs (y - y0) > std::abs (edge - y0))
                edge = y;

        EXPECT_NEAR (edge, graph.yForGain (db), 1.5);
    }
}

TEST (FilterGraph, aPassThroughBandAddsNothingAndTwentyDecibelsIsThreeLinesUp)
{
    EqGraph eq;
    auto& graph = eq.graph;

    for (int band = 0; band < 5; ++band)
        graph.setBandCoefficients (band, flat, rate);

    for (const auto f : { 20.0, 440.0, 20000.0 })
        EXPECT_EQ (graph.totalMagnitudeDb (f), 0.0);

    // Seven horizontal lines split the height into eight: +20 dB sits three lines above the centre.
    const auto lineSpacing = (graph.getHeight() - 7.0f) / 8.0f;
    EXPECT_NEAR (graph.yForGain (20.0), graph.getHeight() / 2.0f - 3.0f * lineSpacing, 1.0e-3);
}

// At 32 kHz nothing above 16 kHz is heard: the axis still runs to 20 kHz, but the curve and its
// fill end at 16 kHz, where the graph shows its grid alone. Read there, a band's response is its
// level at the Nyquist frequency, not the response mirrored about it (a band at 12 kHz would
// show again at 20 kHz).
TEST (FilterGraph, aboveTheNyquistFrequencyNothingIsDrawnAndTheResponseReadsItsLevelThere)
{
    EqGraph eq;
    auto& graph = eq.graph;
    constexpr double lowRate = 32000.0;

    for (int band = 0; band < 5; ++band)
        graph.setBandCoefficients (band, band == 3 ? EqBandDesign::design (3, lowRate, 12000.0, 4.0, 18.0) : flat, lowRate);

    const auto atNyquist = graph.totalMagnitudeDb (16000.0);
    EXPECT_LT (atNyquist, 1.0);

    for (const auto f : { 16001.0, 18000.0, 20000.0 })
        EXPECT_EQ (graph.totalMagnitudeDb (f), atNyquist) << f;

    const auto nyquistX = graph.xForFrequency (16000.0);

    for (const auto band : { -1, 3 })
        for (const auto* path : { &graph.getCurve (band).stroke, &graph.getCurve (band).fill })
            for (juce::Path::Iterator it (*path); it.next();)
            {
                if (it.elementType != juce::Path::Iterator::closePath)
                {
                    EXPECT_LE (it.x1, nyquistX + 1.0e-3f) << "band " << band;
                }
            }

    // Right of it, the graph paints nothing.
    const auto image = vesk::test::snapshot (graph);
    auto painted = 0;

    for (int y = 0; y < graph.getHeight(); ++y)
        for (auto x = (int) std::ceil (nyquistX + 1.0f); x < graph.getWidth(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_EQ (painted, 0);
}

// The grid behind the graph stands on the graph's frequency axis: a band's peak at 1 kHz sits on
// the 1 kHz line, under the "1k" label the graph draws.
TEST (FilterGraph, theGridsLinesStandWhereTheCurveHasTheirFrequency)
{
    EqGraph eq;
    FilterGraphLines lines (7, 20.0f, 20000.0f);
    lines.setSize (eq.graph.getWidth(), eq.graph.getHeight());
    const auto image = vesk::test::snapshot (lines);
    constexpr int row = 40; // between two horizontal lines

    for (const auto f : { 30.0, 100.0, 1000.0, 10000.0 })
    {
        // The line's centre: its columns weighted by how much of each it covers.
        const auto expected = eq.graph.xForFrequency (f);
        double weighted = 0.0, total = 0.0;

        for (auto x = (int) expected - 3; x <= (int) expected + 3; ++x)
        {
            const auto alpha = (double) image.getPixelAt (x, row).getAlpha();
            weighted += alpha * (x + 0.5);
            total += alpha;
        }

        ASSERT_GT (total, 0.0) << f;
        EXPECT_NEAR (weighted / total, expected, 0.2) << f << " Hz";
    }
}

TEST (FilterGraph, hoveringADotDrawsThatBandUnderTheTotal)
{
    EqGraph eq;
    auto& graph = eq.graph;
    const EqValues values { 20.0, 0.71, 250.0, 1.0, 0.0, 1000.0, 1.0, 0.0, 6000.0, 1.0, -12.0, 20000.0, 0.71 };
    setBiquads (graph, values);

    // Inside band 3's dip: its own fill adds to the total's while its dot is hovered.
    const auto x = juce::roundToInt (graph.xForFrequency (6000.0));
    const auto y = juce::roundToInt (graph.yForGain (-6.0));
    const auto plain = vesk::test::snapshot (graph).getPixelAt (x, y);
    auto& dot = eq.dot (3);

    dot.mouseEnter (EqGraph::mouseEvent (dot, { 7.0f, 7.0f }, 0));
    EXPECT_TRUE (graph.highlightVisible);
    EXPECT_EQ (graph.highlightedBand, 3);
    EXPECT_GT (vesk::test::snapshot (graph).getPixelAt (x, y).getAlpha(), plain.getAlpha());

    dot.mouseExit (EqGraph::mouseEvent (dot, { 7.0f, 7.0f }, 0));
    EXPECT_FALSE (graph.highlightVisible);
    EXPECT_EQ (vesk::test::snapshot (graph).getPixelAt (x, y), plain);
}
TEST (FilterGraph, aCurveDrawnAgainShowsEveryChangeOfWhatItIsDrawnFrom)
{
    // The curves are kept from paint to paint. After each change, the graph that has painted all
    // along must draw what a graph never painted before draws in the same state.
    const EqValues settings { 80.0, 0.71, 250.0, 1.4, -8.0, 1000.0, 1.0, 12.0, 6000.0, 0.8, 4.0, 12000.0, 0.71 };

    struct Case
    {
        const char* what;
        std::function<void (FilterGraph&)> change;
    };

    const Case cases[] {
        { "a band's biquad", [] (FilterGraph& g) { g.setBandCoefficients (2, EqBandDesign::design (2, rate, 1500.0, 2.0, -12.0), rate); } },
        { "the size", [] (FilterGraph& g) { g.setSize (500, 180); } },
        { "the dB scale", [] (FilterGraph& g) { g.setMaxDecibels (10.0f); } },
        { "the grid's line count", [] (FilterGraph& g) { g.numHorizontalLines = 5; } },
        { "the frequency axis", [] (FilterGraph& g) { g.lowFrequency = 40.0f; g.highFrequency = 16000.0f; } },
        { "a hovered band", [] (FilterGraph& g) { g.highlightVisible = true; g.highlightedBand = 1; } },
        { "another hovered band", [] (FilterGraph& g) { g.highlightedBand = 3; } },
        { "the hovered band's biquad", [] (FilterGraph& g) { g.setBandCoefficients (3, EqBandDesign::design (3, rate, 5000.0, 1.0, 12.0), rate); } },
    };

    EqGraph painted;
    setBiquads (painted.graph, settings);
    vesk::test::snapshot (painted.graph);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        cases[i].change (painted.graph);

        EqGraph fresh;
        setBiquads (fresh.graph, settings);

        for (size_t j = 0; j <= i; ++j)
            cases[j].change (fresh.graph);

        const auto drawn = vesk::test::snapshot (painted.graph);
        const auto expected = vesk::test::snapshot (fresh.graph);
        ASSERT_EQ (drawn.getBounds(), expected.getBounds());
        auto differing = 0;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}
} // namespace filterGraphTests
