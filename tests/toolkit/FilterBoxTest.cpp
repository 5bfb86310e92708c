#include "toolkit/FilterBox.h"

#include "ControlTestFixture.h"

// The filter box's curve: where the response of its design lands in the box.

using namespace vesk::test;

namespace
{
/** A 200 x 100 box showing the design, painted once so its curve is built. */
struct PaintedFilterBox
{
    explicit PaintedFilterBox (int type, double cutoffHz, double q = 0.707, double gainDb = 0.0)
    {
        box.setSize (200, 100);
        box.design.type = type;
        box.design.frequency = cutoffHz / (2.0 * box.curveMaxFrequency); // the right edge is the angle pi
        box.design.q = q;
        box.design.gainDb = gainDb;
        paint();
    }

    void paint()
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        box.paint (g);
    }

    /** The curve's height at a frequency: the path point nearest to its x. */
    float yAt (double frequencyHz) const
    {
        const auto x = (float) (200.0 * std::log (frequencyHz / 20.0) / std::log (1000.0));
        auto best = std::numeric_limits<float>::max();
        auto y = 0.0f;

        for (juce::Path::Iterator it (box.responsePath); it.next();)
            if (std::abs (it.x1 - x) < best && it.x1 >= 0.0f && it.x1 <= 200.0f)
            {
                best = std::abs (it.x1 - x);
                y = it.y1;
            }

        return y;
    }

    FilterBox box;
};
} // namespace

TEST (FilterBox, aFlatResponseLiesOnTheMiddleLine)
{
    PaintedFilterBox flat (FilterDesign::peak, 1000.0, 1.0, 0.0);

    for (const auto f : { 20.0, 100.0, 1000.0, 9000.0, 19000.0 })
    {
        SCOPED_TRACE (f);
        EXPECT_NEAR (flat.yAt (f), 50.0f, 0.01f);
    }
}

TEST (FilterBox, aLowPassFallsAboveItsCutoff)
{
    PaintedFilterBox lowPass (FilterDesign::lowPass, 1000.0);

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
    PaintedFilterBox boost (FilterDesign::peak, 1000.0, 1.0, 20.0);
    EXPECT_NEAR (boost.yAt (1000.0), 0.0f, 0.5f); // +20 dB with 20 dB of range: the top edge

    boost.box.dbRange = 40.0f;
    boost.paint();
    EXPECT_NEAR (boost.yAt (1000.0), 25.0f, 0.5f);

    boost.box.magnified = true;
    boost.box.design.gainDb = 4.0;
    boost.paint();
    EXPECT_NEAR (boost.yAt (1000.0), 50.0f - 2.5f * 4.0f * 100.0f / 80.0f, 0.5f);
}

TEST (FilterBox, curveSpansTheBoxAndClosesAlongItsBottom)
{
    PaintedFilterBox lowPass (FilterDesign::lowPass, 1000.0);
    const auto half = lowPass.box.curveThickness / 2.0f;
    juce::Array<juce::Point<float>> points;

    for (juce::Path::Iterator it (lowPass.box.responsePath); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath)
            points.add ({ it.x1, it.y1 });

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
