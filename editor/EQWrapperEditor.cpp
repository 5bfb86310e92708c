/*
 * Keeps the EQ graph and one slot's parameters in step. Values from updateCurves (normalised) or
 * showLiveValues (Hz, dB, Q) pass through drawChangedBands, which compares them with lastValues
 * and, for each changed band, places the dot with FilterGraph::setBand and hands the graph the
 * EqBandDesign biquad. A drag comes back through filterGraphChanged, which writes the parameters
 * and primes lastValues. resized and a change of curve rate clear lastValues so that every band is
 * redrawn. WindowAttachment wires the editor into a window and removes it again.
 */
#include "editor/EQWrapperEditor.h"

#include "processor/EqBandDesign.h"

#include "toolkit/EmbeddedImages.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
const juce::Colour bandColour { 0xff3d6a8e };
} // namespace

//==============================================================================
DisabledOverlay::DisabledOverlay()
{
    // The fill never changes, so it is drawn once into an image.
    setBufferedToImage (true);
}

void DisabledOverlay::mouseDown (const juce::MouseEvent&)
{
    // Taking the press here keeps it from reaching the graph beneath; listeners hear only a change
    // message.
    sendChangeMessage();
}

void DisabledOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191b1c).withAlpha (0.6f));
}

//==============================================================================
// Band b: its parameters (gain -1 for the high-pass and low-pass), its first value in
// lastValues and the frequency a double click returns it to.
const std::array<EQWrapperEditor::Band, 5> EQWrapperEditor::bands { {
    { highPassFrequency, -1, highPassQ, 0, 20.0f },
    { band1Frequency, band1Gain, band1Q, 2, 100.0f },
    { band2Frequency, band2Gain, band2Q, 5, 600.0f },
    { band3Frequency, band3Gain, band3Q, 8, 3000.0f },
    { lowPassFrequency, -1, lowPassQ, 11, 20000.0f },
} };

EQWrapperEditor::EQWrapperEditor (SpectroscopeFeed& feed)
    : spectroscope (std::make_unique<SpectroscopeComponent> (feed))
{
    JUCE_ASSERT_MESSAGE_THREAD

    lastValues.fill (-1.0f);
    lines.setBufferedToImage (true);

    addAndMakeVisible (lines);
    addAndMakeVisible (*spectroscope);
    addAndMakeVisible (graph);
    graph.addListener (this);
    enableButton.addListener (this);

    bypassOnImage = kestra::EmbeddedImages::get (BinaryData::bypass_on_png, BinaryData::bypass_on_pngSize);
    bypassOffImage = kestra::EmbeddedImages::get (BinaryData::bypass_off_png, BinaryData::bypass_off_pngSize);

    // setUpBands runs here with the graph's current size; resized runs it again once the real
    // bounds are known, because drag ranges are in pixels.
    graph.setMaxDecibels (20.0f);
    setUpBands();
}

EQWrapperEditor::~EQWrapperEditor()
{
    spectroscope->stop();
    enableButton.removeListener (this);
    graph.removeListener (this);
}

void EQWrapperEditor::setUpBands()
{
    for (int b = 0; b < (int) bands.size(); ++b)
    {
        // Corner bands (gain -1) get a 0 to 0 dB drag range, which pins their dot to the 0 dB
        // line; peaks span -24 to +24 dB.
        const auto gain = bands[(size_t) b].gain < 0 ? 0.0 : 24.0;
        graph.setBandColour (b, bandColour);
        graph.setBandDragRange (b, 20.0, 20000.0, -gain, gain);
        graph.setBandQRange (b, 0.1, 10.0, graph.qSkew);
    }
}

bool EQWrapperEditor::hasAllParameters() const
{
    return std::all_of (parameters.begin(), parameters.end(), [] (const auto* p) { return p != nullptr; });
}

FilterResponse::Biquad EQWrapperEditor::biquadFor (int band, double frequency, double gainDb, double q) const
{
    // A band the audio path leaves out is drawn as the identity, which adds 0 dB at every
    // frequency to the total curve.
    if (! EqBandDesign::isInPath (band, frequency))
        return { 1.0, 0.0, 0.0, 0.0, 0.0 };

    return EqBandDesign::design (band, getCurveSampleRate(), frequency, q, gainDb);
}

void EQWrapperEditor::drawBand (int band, double frequency, double gainDb, double q)
{
    graph.setBandCoefficients (band, biquadFor (band, frequency, gainDb, q), getCurveSampleRate());
}

//==============================================================================
template <typename ValueOf>
void EQWrapperEditor::drawChangedBands (ValueOf valueOf, bool realUnits)
{
    if (! hasAllParameters())
        return;

    // The overlay follows the button after it syncs from its parameter, so it appears or
    // disappears even when no band changed.
    enableButton.syncFromParameter();
    disabledOverlay.setVisible (! enableButton.getToggleState());

    // A new rate changes every biquad, so the cache is cleared to -1 and every band below counts
    // as changed.
    if (getCurveSampleRate() != drawnSampleRate)
    {
        drawnSampleRate = getCurveSampleRate();
        lastValues.fill (-1.0f);
    }

    for (int b = 0; b < (int) bands.size(); ++b)
    {
        const auto& band = bands[(size_t) b];
        const auto hasGain = band.gain >= 0;

        // Cached in band order: frequency, then gain (peaks only), then Q.
        const std::array<float, 3> now { valueOf (band.frequency), hasGain ? valueOf (band.gain) : 0.0f, valueOf (band.q) };
        // band.cached indexes lastValues: for band 1 (cached 2), slots 2, 3 and 4 hold frequency,
        // gain and Q; corner bands use two slots, frequency then Q.
        auto* cached = lastValues.data() + band.cached;
        const auto qSlot = hasGain ? 2 : 1;

        // The comparison is exact, so a band is redrawn only when a value differs from the one
        // last drawn; the -1 fill never matches a normalised position.
        if (cached[0] == now[0] && cached[qSlot] == now[2] && (! hasGain || cached[1] == now[1]))
            continue;

        cached[0] = now[0];
        cached[qSlot] = now[2];

        if (hasGain)
            cached[1] = now[1];

        // For example, a normalised frequency of 0 gives 20 Hz and 1 gives 20000 Hz; live values
        // are already in Hz, dB and Q.
        const auto f = realUnits ? (double) now[0] : frequencyRange.convertFrom0to1 (now[0]);
        const auto g = ! hasGain ? 0.0 : realUnits ? (double) now[1] : gainRange.convertFrom0to1 (now[1]);
        const auto q = realUnits ? (double) now[2] : qRange.convertFrom0to1 (now[2]);

        // setBand tells no listener, so drawing from the parameters never loops back into
        // filterGraphChanged.
        graph.setBand (b, (float) f, (float) g, (float) q, band.resetFrequency);
        drawBand (b, f, g, q);
    }
}

void EQWrapperEditor::updateCurves()
{
    drawChangedBands ([this] (int p) { return parameters[(size_t) p]->getValue(); }, false);
}

void EQWrapperEditor::showLiveValues (const LiveValues& values)
{
    drawChangedBands ([&values] (int p) { return values[(size_t) p]; }, true);
}

void EQWrapperEditor::filterGraphChanged (int b)
{
    // Indices outside 0 to 4, and edits made before every parameter has been handed over, are
    // ignored.
    if (! hasAllParameters() || ! juce::isPositiveAndBelow (b, (int) bands.size()))
        return;

    const auto& band = bands[(size_t) b];
    const auto hasGain = band.gain >= 0;
    const auto f = graph.getBandFrequency (b);
    const auto g = hasGain ? graph.getBandGain (b) : 0.0f;
    const auto q = graph.getBandQ (b);

    // The values are written normalised through the same ranges updateCurves reads them with:
    // frequency, then gain for peaks only, then Q.
    parameters[(size_t) band.frequency]->setValueNotifyingHost ((float) frequencyRange.convertTo0to1 (f));

    if (hasGain)
        parameters[(size_t) band.gain]->setValueNotifyingHost ((float) gainRange.convertTo0to1 (g));

    parameters[(size_t) band.q]->setValueNotifyingHost ((float) qRange.convertTo0to1 (q));

    // Real values where updateCurves keeps normalised ones: the next refresh redraws the band
    // from its parameters, putting the dot where their values place it.
    auto* cached = lastValues.data() + band.cached;
    cached[0] = f;
    cached[hasGain ? 2 : 1] = q;

    if (hasGain)
        cached[1] = g;

    // The curve follows the drag at once instead of waiting for the next refresh.
    drawBand (b, f, g, q);
}

void EQWrapperEditor::buttonClicked (juce::Button* button)
{
    auto* parameter = enableButton.parameter;

    // Only the enable button is handled, and only once a window has bound it to a parameter.
    if (button != &enableButton || parameter == nullptr)
        return;

    // One gesture wraps the write, so the host records the click as a single change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (enableButton.getToggleState() ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

void EQWrapperEditor::resized()
{
    const auto area = getLocalBounds();
    lines.setBounds (area);
    graph.setBounds (area);

    spectroscope->setBounds (2, 0, getWidth() - 4, getHeight());
    // The spectroscope takes no presses, so they reach the graph.
    spectroscope->setInterceptsMouseClicks (false, false);
    spectroscope->setAlpha (0.9f);
    spectroscope->setColours (juce::Colour (0xff3d6a8e).brighter (0.33f).withAlpha (0.3f),
                              juce::Colour (0xff4d85b3).brighter (0.15f).withAlpha (0.3f));

    // Added after the graph, the overlay lies above it and catches presses while shown;
    // addChildComponent leaves its visibility to drawChangedBands.
    addChildComponent (disabledOverlay);
    disabledOverlay.setBounds (area);

    // The drag ranges depend on the new size, and clearing lastValues makes the next refresh place
    // every dot again in the new pixels.
    setUpBands();
    graph.setMaxDecibels (20.0f);
    lastValues.fill (-1.0f);
}

//==============================================================================
EQWrapperEditor::WindowAttachment::WindowAttachment (EQWrapperEditor& eq, juce::Component& window, juce::Rectangle<int> bounds,
                                                     const Parameters& parameters, kestra::KestraParameterBool* enableParameter,
                                                     juce::ActionListener& actions)
    : editor (eq), windowActions (actions)
{
    // The editor is moved into this window, and the parameters are replaced, so the next
    // updateCurves draws from this window's slot.
    window.addAndMakeVisible (editor);
    editor.setBounds (bounds);
    editor.parameters = parameters;

    auto& button = editor.enableButton;
    editor.addAndMakeVisible (button);
    button.imageScale = 2;
    button.setupForBoolParameter (enableParameter, editor.bypassOffImage, editor.bypassOnImage, 3, 1);
    button.addActionListener (&windowActions);

    // The spectrum runs only while the editor is not fully transparent.
    if (editor.getAlpha() > 0.0f)
        editor.spectroscope->start();
}

EQWrapperEditor::WindowAttachment::~WindowAttachment()
{
    // Undoes the constructor: the spectroscope stops, the window stops hearing the button, and the
    // editor leaves its parent if it still has one.
    editor.spectroscope->stop();
    editor.enableButton.removeActionListener (&windowActions);

    if (auto* window = editor.getParentComponent())
        window->removeChildComponent (&editor);
}
