#pragma once

#include "engine/StateVariableFilter.h"
#include "toolkit/KestraBox.h"

/** A choice box for a filter type that paints, instead of item text, the magnitude response
    of the state-variable filter its owner has set in `filter`, as the audio runs it: from the
    filter's own coefficients and transfer function at the filter's rate, one stage, or two in
    series when `magnified` (the 4-pole types). The axis is logarithmic from curveMinFrequency
    to curveMaxFrequency, on the same pixels as the frequency grid (whose lines and labels are
    what a user reads the curve by), and the curve goes on level past its ends to the box's
    edges. Each peak and dip is drawn at its own frequency and height however narrow it is. At a
    rate whose half lies below curveMaxFrequency the curve and its fill end there, where the
    audio ends, and the box shows only its grid beyond. The middle line is 0 dB; dbRange
    decibels reach the top and bottom edges.

    The owner sets the filter, dbRange (the slope shown: 20 for 2 poles, 40 for 4), magnified,
    the colours and the selected item, then repaints; the curve is rebuilt on every paint.

    [message thread]
*/
class FilterBox : public kestra::KestraBox
{
public:
    FilterBox();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The filter's level in dB at a frequency, -100 at the floor; with applyMagnification
        and magnified, that of two stages in series: twice as many decibels (floor -200). */
    double levelAt (double frequencyHz, bool applyMagnification) const;

    /** One stage of the filter drawn, as StateVariableFilter::coefficientsFor() takes it. */
    struct Filter
    {
        int output = StateVariableFilter::lowPass;
        float cutoffHz = 1000.0f;
        float resonance = 0.0f;
        double sampleRate = 44100.0;
    };

    float dbRange = 20.0f;
    int cachedWidth = 300, cachedHeight = 200;
    /** Owner caches: the cutoff, resonance and type the curve was last computed from. */
    float shownCutoff = 12345.6787f, shownResonance = 0.54321986f;
    int shownType = 0;
    float curveThickness = 1.25f;
    float curveMinFrequency = 20.0f, curveMaxFrequency = 20000.0f;
    juce::Path responsePath;
    Filter filter;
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
    /** The frequency axis, in the box's pixels: curveMinFrequency at axisStart, curveMaxFrequency
        axisSpan() further right. Outside that, frequencyForX gives the nearer end. */
    static constexpr float axisStart = 2.5f;
    float axisSpan() const noexcept { return (float) getWidth() - 7.0f; }
    float xForFrequency (double frequencyHz) const;
    double frequencyForX (double x) const;

    /** levelAt for the filter's coefficients, worked out by the caller. */
    double levelAt (const StateVariableFilter::Coefficients&, double frequencyHz, bool applyMagnification) const;

    /** The highest frequency drawn: curveMaxFrequency, or half the filter's rate below it. */
    double topFrequency() const;
    void paintGrid (juce::Graphics&);
    void buildResponsePath();
};
