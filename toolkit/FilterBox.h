#pragma once

#include "engine/FilterDesign.h"
#include "toolkit/KestraBox.h"

/** A choice box for a filter type that paints, instead of item text, the magnitude response
    of the filter its owner has set in `design`, on a logarithmic axis from curveMinFrequency
    (left edge) to curveMaxFrequency (right edge, the angle pi of the design), optionally over
    the frequency grid. The middle line is 0 dB; dbRange decibels reach the top and bottom edges.

    The owner sets the design's type, normalised frequency, q and gain, dbRange (the slope
    shown: 20 for 2 poles, 40 for 4), magnified, the colours and the selected item, then
    repaints; the curve is rebuilt on every paint.

    [message thread]
*/
class FilterBox : public kestra::KestraBox
{
public:
    FilterBox();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The design's level in dB at the angle pi x f / curveMaxFrequency (coefficients as last
        computed), -100 at the floor; with applyMagnification and magnified, 2.5 times that
        (floor -250). */
    double levelAt (double frequencyHz, bool applyMagnification) const;

    float dbRange = 20.0f;
    int cachedWidth = 300, cachedHeight = 200;
    /** Owner caches: the cutoff, resonance and type the curve was last computed from. */
    float shownCutoff = 12345.6787f, shownResonance = 0.54321986f;
    int shownType = 0;
    float curveThickness = 1.25f;
    float curveMinFrequency = 20.0f, curveMaxFrequency = 20000.0f;
    juce::Path responsePath;
    FilterDesign design;
    juce::Colour curveColour { 0xff3d6a8e };
    juce::Colour curveColourAlt = juce::Colour (0xff396e97).darker (0.83f);
    juce::Colour fillColour = curveColour;
    /** True while fillColour holds curveColour, false while it holds curveColourAlt. */
    bool fillIsCurveColour = true;
    /** The owner's mark that the curve inputs changed; the box never reads it. */
    bool responseChanged = true;
    bool magnified = false;
    bool drawGrid = false;
    float cornerSize = 1.0f;
    int gridLineCount = 7;
    float gridMinFrequency = 20.0f, gridMaxFrequency = 20000.0f;

private:
    void paintGrid (juce::Graphics&);
    void buildResponsePath();
};
