#pragma once

#include "editor/FilterResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <tuple>

/** The frequency response of a chain of filter bands over a logarithmic frequency axis, with
    one dot per band that the user drags (sideways for frequency, up and down for gain), turns
    with the wheel (Q) or double-clicks (back to the band's reset frequency, 0 dB and Q 0.71).

    It knows nothing of parameters or audio: the owner places the dots (setBand), hands over
    each band's biquad (setBandCoefficients) and hears of every edit by the user through
    Listener. Placing a dot never reaches the listeners. The curves are evaluated from the
    biquads, so they are the exact response of the filters: each peak and dip is drawn at its
    own frequency and height however narrow it is, and nothing right of the Nyquist frequency of
    the bands' rate, where the graph shows only its grid.

    A dot's movement area is set by setBandDragRange, which the owner calls after every layout
    change; a dot dragged to the end of its area reads back exactly the area's end values.
    [message thread]
*/
class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The user moved, wheeled or reset the band's dot. */
        virtual void filterGraphChanged (int band) = 0;
    };

    /** The movement area of one band's dot and the dot itself (its only child). */
    class FilterControl : public juce::Component,
                          private juce::ComponentListener
    {
    public:
        FilterControl (FilterGraph& owner, juce::Colour colour);
        ~FilterControl() override;

        class DraggableDot : public juce::Component
        {
        public:
            DraggableDot (FilterGraph& owner, juce::Colour colour);

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
            void paint (juce::Graphics&) override;

            juce::ComponentDragger dragger;
            juce::ComponentBoundsConstrainer constrainer;
            juce::Colour colour;
            bool hover = false;

        private:
            int bandIndex() const;
            void resetBand();

            FilterGraph& graph;
        };

        DraggableDot dot;
        float q = 2.0f;
        double qSkew = 1.0;
        double qMin = 0.1;
        double qMax = 10.0;
        double minFrequency = 0.0, maxFrequency = 0.0, minGain = 0.0, maxGain = 0.0;
        float qPosition;
        float resetFrequency = 1000.0f;
        bool notifyListeners = true;

        /** qPosition for the current q on the skewed Q scale. */
        void updateQPosition();

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        FilterGraph& graph;
    };

    explicit FilterGraph (int numBands);
    ~FilterGraph() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** The band's biquad and the rate it runs at. */
    void setBandCoefficients (int band, const FilterResponse::Biquad&, double sampleRate);
    /** Places the band's dot at the frequency and gain and sets its Q; a reset frequency of -1
        keeps the stored one. Tells no listener. */
    void setBand (int band, float frequencyHz, float gainDb, float q, float resetFrequencyHz);
    void setBandDragRange (int band, double minFrequencyHz, double maxFrequencyHz, double minGainDb, double maxGainDb);
    void setBandQRange (int band, double minQ, double maxQ, double skew);
    void setBandColour (int band, juce::Colour);

    float getBandFrequency (int band) const;
    float getBandGain (int band) const;
    float getBandQ (int band) const;

    void setMaxDecibels (float decibels);

    /** One band's magnitude in dB at a frequency (see FilterResponse::toDecibels). */
    double bandMagnitudeDb (int band, double frequencyHz) const;
    /** The whole chain's magnitude in dB at a frequency; 0 without bands. */
    double totalMagnitudeDb (double frequencyHz) const;

    /** A curve as the graph draws it, in its pixels: the stroke (the curve, then the 0 dB line
        beneath it as a second sub-path) and the fill between the curve and the 0 dB line. */
    struct CurvePaths
    {
        juce::Path stroke, fill;
    };

    /** The curve of one band, or of the whole chain for -1, brought up to date. */
    const CurvePaths& getCurve (int band);

    // The axes, in the graph's pixels. The frequency axis runs from lowFrequency at
    // axisStart to highFrequency at axisEnd(); the grid behind the graph stands on it too.
    float xForFrequency (double frequencyHz) const;
    double frequencyForX (float x) const;
    static constexpr float axisStart = 6.0f, axisEndInset = 7.0f;
    float axisEnd() const noexcept { return (float) getWidth() - axisEndInset; }
    float yForGain (double gainDb) const;
    double gainForY (float y) const;

    int getNumBands() const noexcept { return numBands; }
    FilterControl& getControl (int band) const { return *controls[band]; }

    void paint (juce::Graphics&) override;
    void resized() override {}

    float frequencySkew = 0.25f;
    float qSkew = 0.5f;
    float gainSkew = 1.0f;
    bool highlightVisible = false;
    int highlightedBand = 0;
    int numHorizontalLines = 7;
    float lowFrequency = 20.0f;
    float highFrequency = 20000.0f;
    float maxDecibels = 24.0f;
    juce::Colour curveColour { juce::Colour (0xff588ca4).withAlpha (0.8f) };

    static constexpr float resetQ = 0.71f;
    static constexpr int dotSize = 14;

private:
    void notifyBandChanged (const FilterControl&);

    /** The value on one axis under a dot's centre (in its movement area's pixels, which start
        at areaStart in the graph's), between the pixels of the axis's two ends. */
    static float valueUnderDot (int centre, int areaStart, float firstEnd, float lastEnd, double firstValue, double lastValue,
                                const std::function<double (float)>& valueAt);
    /** A curve's stroke and fill, with what they were computed from: a paint reuses them while
        the band's biquads, the size, the scale and the axis stay as they were, so a repaint of
        what lies beneath (a moving spectrum) evaluates no response. */
    struct Curve
    {
        struct Source
        {
            int band, width, height, numHorizontalLines;
            float lowFrequency, highFrequency, maxDecibels;
            juce::uint32 coefficientsVersion;

            auto tied() const { return std::tie (band, width, height, numHorizontalLines, lowFrequency, highFrequency, maxDecibels, coefficientsVersion); }
            bool operator!= (const Source& other) const { return tied() != other.tied(); }
        };

        std::optional<Source> source;
        CurvePaths paths;
    };

    /** The curve of one band, or of the whole chain for band -1, brought up to date. */
    const Curve& curveFor (Curve& curve, int band);
    /** The highest frequency the curves reach: highFrequency, or half the rate of the slowest
        band where that lies below it. Nothing above half the rate is heard, and right of this
        frequency nothing is drawn. */
    double highestDrawnFrequency() const;
    void addCurve (CurvePaths&, const std::function<double (double)>& decibelsAt) const;

    int numBands;
    juce::OwnedArray<FilterResponse> responses;
    juce::OwnedArray<FilterControl> controls;
    juce::Array<Listener*> listeners;
    /** Counts the biquads handed over, so that cached curves know when they are out of date. */
    juce::uint32 coefficientsVersion = 0;
    Curve totalCurve, bandCurve;

    JUCE_DECLARE_NON_COPYABLE (FilterGraph)
};
