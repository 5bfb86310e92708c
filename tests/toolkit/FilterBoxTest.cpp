#include "toolkit/FilterBox.h"

#include "ControlTestFixture.h"

// The filter box's curve: where the response of its filter lands in the box.

using namespace vesk::test;

namespace
{
/** The resonance that gives a stage this Q. */
float resonanceFor (double q)
{
    return (float) (1.0 - 0.5 / q);
}

/** A 200 x 100 box showing the filter at 40 kHz (the right edge is half the rate), painted once
    so its curve is built. */
struct PaintedFilterBox
{
    explicit PaintedFilterBox (int output, float cutoffHz, double q = 0.707)
    {
        box.setSize (200, 100);
        box.filter = { output, cutoffHz, resonanceFor (q), 40000.0 };
        paint();
    }

    void paint()
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        box.paint (g);
    }

    /** The curve's height at a frequency: the curve point nearest to its x on the grid's axis,
        which spans 2.5 to 195.5 in a box 200 wide. */
    float yAt (double frequencyHz) const
    {
        const auto x = 2.5f + 193.0f * (float) (std::log (frequencyHz / 20.0) / std::log (1000.0));
        auto best = std::numeric_limits<float>::max();
        auto y = 0.0f;

        for (const auto& point : curvePoints())
            if (std::abs (point.x - x) < best)
            {
                best = std::abs (point.x - x);
                y = point.y;
            }

        return y;
    }

    /** The path's points, the two corners that close it along the bottom first and last. */
    juce::Array<juce::Point<float>> pathPoints() const
    {
        juce::Array<juce::Point<float>> points;

        for (juce::Path::Iterator it (box.responsePath); it.next();)
            if (it.elementType != juce::Path::Iterator::closePath)
                points.add ({ it.x1, it.y1 });

        return points;
    }

    /** The curve: the path's points between the two corners. */
    juce::Array<juce::Point<float>> curvePoints() const
    {
        auto points = pathPoints();
        points.removeRange (points.size() - 1, 1);
        points.remove (0);
        return points;
    }

    FilterBox box;
};
} // namespace

TEST (FilterBox, aFlatResponseLiesOnTheMiddleLine)
{
    PaintedFilterBox flat (StateVariableFilter::allPass, 1000.0f, 1.0);

    for (const auto f : { 20.0, 100.0, 1000.0, 9000.0, 19000.0 })
    {
        SCOPED_TRACE (f);
        EXPECT_NEAR (flat.yAt (f), 50.0f, 0.01f);
    }
}

TEST (FilterBox, aLowPassFallsAboveItsCutoff)
{
    PaintedFilterBox lowPass (StateVariableFilter::lowPass, 1000.0f);

    EXPECT_NEAR (lowPass.yAt (50.0), 50.0f, 0.2f);                    // pass band at 0 dB
    EXPECT_NEAR (lowPass.yAt (1000.0), 50.0f + 3.0f * 100.0f / 40.0f, 0.5f); // -3 dB at the cutoff

    auto previous = lowPass.yAt (1000.0);
    for (const auto f : { 2000.0, 4000.0, 8000.0 })
    {
        SCOPED_TRACE (f);
        const auto y = lowPass.yAt (f);
        EXPECT_GT (y, previous + 2.0f);
        previous = y;
    }

    EXPECT_NEAR (lowPass.yAt (2000.0) - 50.0f, 12.3f * 100.0f / 40.0f, 1.0f); // about 12 dB an octave
}

TEST (FilterBox, gainAndMagnificationScaleTheCurve)
{
    // A low-pass stage reaches Q at its cutoff: +20 dB at Q 10.
    PaintedFilterBox boost (StateVariableFilter::lowPass, 1000.0f, 10.0);
    EXPECT_NEAR (boost.yAt (1000.0), 0.0f, 0.5f); // +20 dB with 20 dB of range: the top edge

    boost.box.dbRange = 40.0f;
    boost.paint();
    EXPECT_NEAR (boost.yAt (1000.0), 25.0f, 0.5f);

    // Two stages in series (the 4-pole types): twice the decibels, +8 dB from +4 dB.
    boost.box.magnified = true;
    boost.box.filter.resonance = resonanceFor (std::pow (10.0, 4.0 / 20.0));
    boost.paint();
    EXPECT_NEAR (boost.yAt (1000.0), 50.0f - 2.0f * 4.0f * 100.0f / 80.0f, 0.5f);
}

TEST (FilterBox, curveSpansTheBoxAndClosesAlongItsBottom)
{
    PaintedFilterBox lowPass (StateVariableFilter::lowPass, 1000.0f);
    const auto half = lowPass.box.curveThickness / 2.0f;
    const auto points = lowPass.pathPoints();

    ASSERT_GT (points.size(), 4);
    EXPECT_EQ (points.getFirst(), juce::Point<float> (-half, 100.0f - half));
    EXPECT_EQ (points[1].x, -half);
    EXPECT_EQ (points[points.size() - 2].x, 200.0f + half);
    EXPECT_EQ (points.getLast(), juce::Point<float> (200.0f + half, 100.0f - half));

    // Sampled every half stroke width, up to the first point at or past the right edge.
    EXPECT_FLOAT_EQ (points[3].x - points[2].x, half);
    EXPECT_GE (points[points.size() - 3].x, 200.0f);
    EXPECT_LT (points[points.size() - 4].x, 200.0f);
}

// Below a rate of twice the right edge's frequency the audio holds nothing above half the rate:
// the curve ends there, on the grid's axis, and closes straight down to the bottom.
TEST (FilterBox, atALowRateTheCurveEndsAtHalfTheRate)
{
    PaintedFilterBox lowPass (StateVariableFilter::lowPass, 1000.0f);
    lowPass.box.filter.sampleRate = 22050.0;
    lowPass.paint();

    const auto nyquistX = 2.5f + 193.0f * (float) (std::log (11025.0 / 20.0) / std::log (1000.0));
    const auto points = lowPass.pathPoints();

    EXPECT_NEAR (points.getLast().x, nyquistX, 1.0e-3f);
    EXPECT_NEAR (points[points.size() - 2].x, nyquistX, 1.0e-3f);
    EXPECT_LT (points[points.size() - 3].x, nyquistX);

    for (const auto& p : points)
        EXPECT_LE (p.x, nyquistX + 1.0e-3f);
}

// A low rate cannot carry the top of the cutoff's range: the filter plays it lower, where 20 kHz
// stands at 44.1 kHz relative to the rate, and the curve shows it there: a 2-pole low-pass asked
// for 20 kHz at 22.05 kHz is 3 dB down at 10 kHz, not at 11 kHz.
TEST (FilterBox, atALowRateTheTopOfTheRangeIsDrawnWhereTheRateCarriesIt)
{
    PaintedFilterBox lowPass (StateVariableFilter::lowPass, 20000.0f);
    lowPass.box.filter.sampleRate = 22050.0;
    lowPass.paint();

    EXPECT_NEAR (lowPass.yAt (10000.0), 50.0f + 3.0f * 100.0f / 40.0f, 1.0f); // steep there: half a pixel is 0.2 dB
}
