#pragma once

#include "editor/FilterGraph.h"
#include "editor/FilterGraphLines.h"
#include "editor/SpectroscopeComponent.h"
#include "processor/KestraParameterFloat.h"
#include "toolkit/KestraButton.h"

#include <array>
#include <memory>
#include <optional>

/** Dims the EQ editor while the EQ is off; a press on it goes no further. */
class DisabledOverlay : public juce::Component,
                        public juce::ChangeBroadcaster
{
public:
    DisabledOverlay();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

/** The graphical five-band EQ of one IR slot: the grid, the slot's live spectrum, the response
    graph with one draggable dot per band, the enable button and an overlay that dims it all
    while the EQ is off.

    Two directions stay in step: dragging a band writes the slot's EQ parameters
    (filterGraphChanged), and the window's refresh redraws the bands from the parameters
    (updateCurves). The curves are those of the biquads the audio path runs, designed by the same
    code (EqBandDesign) at the rate the slot's audio runs at, and a corner band is drawn off
    exactly when the audio leaves it out; a change of the rate redraws every band.

    The processor owns one per slot, made on the message thread when the first editor opens
    (never in the processor's constructor, which a host may run on another thread while its
    message thread waits), so the EQ keeps its place between editor sessions. A window shows it
    through a WindowAttachment, which undoes everything it did when it goes.
    [message thread]
*/
class EQWrapperEditor : public juce::Component,
                        public FilterGraph::Listener,
                        public juce::Button::Listener
{
public:
    /** The slot's thirteen EQ parameters, in the order the window hands them over. */
    enum ParameterIndex
    {
        highPassQ = 0, highPassFrequency,
        band1Gain, band1Frequency, band1Q,
        band2Gain, band2Frequency, band2Q,
        band3Gain, band3Frequency, band3Q,
        lowPassQ, lowPassFrequency,
        numParameters
    };

    using Parameters = std::array<kestra::KestraParameterFloat*, numParameters>;

    /** The editor of the slot whose audio the feed carries (the feed outlives the editor). */
    explicit EQWrapperEditor (SpectroscopeFeed&);
    ~EQWrapperEditor() override;

    /** Redraws every band whose parameters changed since it was last drawn, and shows the
        overlay while the EQ is off. Does nothing until all parameters are set. */
    void updateCurves();

    /** The values the audio path was last asked for, in Hz, dB and Q, by ParameterIndex. */
    using LiveValues = std::array<float, numParameters>;

    /** As updateCurves, but the bands are drawn from the values the audio path was asked for
        while LFOs moved the EQ. */
    void showLiveValues (const LiveValues&);

    void filterGraphChanged (int band) override;
    void buttonClicked (juce::Button*) override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** What a window sets up on the editor while it shows it: the editor as its child, the
        parameters, the enable button bound to "EQ Enable n" with the window hearing its
        commands, the spectroscope running. All of it is undone when the attachment goes, so
        nothing of the window stays registered on the processor's editor. [message thread] */
    class WindowAttachment
    {
    public:
        WindowAttachment (EQWrapperEditor&, juce::Component& window, juce::Rectangle<int> bounds,
                          const Parameters&, kestra::KestraParameterBool* enableParameter,
                          juce::ActionListener& windowActions);
        ~WindowAttachment();

    private:
        EQWrapperEditor& editor;
        juce::ActionListener& windowActions;

        JUCE_DECLARE_NON_COPYABLE (WindowAttachment)
    };

    /** The parameter values the bands were last drawn from, in band order: high-pass frequency
        and Q, then frequency, gain and Q of bands 1 to 3, then low-pass frequency and Q; -1 for
        never drawn. */
    std::array<float, numParameters> lastValues;
    FilterGraph graph { 5 };
    FilterGraphLines lines { 7, 20.0f, 20000.0f };
    Parameters parameters {};
    kestra::KestraButton enableButton;
    std::unique_ptr<SpectroscopeComponent> spectroscope;
    juce::Image bypassOnImage, bypassOffImage;
    DisabledOverlay disabledOverlay;

    /** The rate the curves are computed for: the rate of the slot's audio. */
    double getCurveSampleRate() const { return spectroscope->getSampleRate(); }

private:
    struct Band
    {
        int frequency, gain, q;     // ParameterIndex, or -1 for a band without gain
        int cached;                 // first entry in lastValues
        float resetFrequency;
    };

    static const std::array<Band, 5> bands;

    void setUpBands();
    bool hasAllParameters() const;
    /** The overlay and every band whose values changed: valueOf (ParameterIndex) gives a
        normalised position, or with realUnits a value in Hz, dB or Q. */
    template <typename ValueOf>
    void drawChangedBands (ValueOf valueOf, bool realUnits);
    /** The band's biquad at the curves' rate for the values, as the audio path designs it; the
        identity for a corner band the audio path leaves out. */
    FilterResponse::Biquad biquadFor (int band, double frequency, double gainDb, double q) const;
    void drawBand (int band, double frequency, double gainDb, double q);

    /** The rate the bands were last drawn for. */
    double drawnSampleRate = 0.0;

    const juce::NormalisableRange<double> frequencyRange { 20.0, 20000.0, 0.0, graph.frequencySkew };
    const juce::NormalisableRange<double> gainRange { -24.0, 24.0, 0.0, graph.gainSkew };
    const juce::NormalisableRange<double> qRange { 0.1, 10.0, 0.0, graph.qSkew };

    JUCE_DECLARE_NON_COPYABLE (EQWrapperEditor)
};
