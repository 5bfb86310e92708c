/*
 * Holds one filter band's control on the graph. FilterControl is an area that takes no clicks
 * itself and holds one DraggableDot. When the dot moves, the component-listener callback passes
 * the move on to the graph through notifyBandChanged, but only while notifyListeners is set. The
 * dot finds its band by looking up its parent in graph.controls. A double click resets the band,
 * and the wheel changes its q. q and qPosition are kept in step: updateQPosition maps q to
 * qPosition, and mouseWheelMove maps it back.
 */
#include "editor/FilterGraph.h"

#include <cmath>
#include <limits>

// The band controls of the filter graph: a movement area and the dot the user drags in it.

FilterGraph::FilterControl::FilterControl (FilterGraph& owner, juce::Colour colour)
    : dot (owner, colour), graph (owner)
{
    // Worked example: with q halfway between qMin and qMax and a qSkew of 2, qPosition becomes 0.5
    // squared, which is 0.25.
    updateQPosition();
    // Clicks on the area itself fall through, and only its children, which means the dot, receive
    // them.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (dot);
    dot.setBounds (0, 0, 10, 10);
    // The listener is added after setBounds, so the dot's first placement does not notify the
    // graph.
    dot.addComponentListener (this);
}

FilterGraph::FilterControl::~FilterControl()
{
    // Removed here so the dot holds no pointer to this control once the control goes.
    dot.removeComponentListener (this);
}

void FilterGraph::FilterControl::updateQPosition()
{
    // A q outside qMin to qMax clamps to 0 or 1. For example, with qMin 0.1 and qMax 10.1, a q of
    // 5.1 gives 0.5.
    const auto proportion = juce::jlimit (0.0, 1.0, ((double) q - qMin) / (qMax - qMin));
    qPosition = (float) std::pow (proportion, qSkew);
}

void FilterGraph::FilterControl::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (notifyListeners)
        graph.notifyBandChanged (*this);
}

//==============================================================================
FilterGraph::FilterControl::DraggableDot::DraggableDot (FilterGraph& owner, juce::Colour dotColour)
    : colour (dotColour), graph (owner)
{
    // Larger than any size: a dragged dot always stays wholly inside its movement area.
    const auto everything = std::numeric_limits<int>::max() / 4;
    constrainer.setMinimumOnscreenAmounts (everything, everything, everything, everything);
}

int FilterGraph::FilterControl::DraggableDot::bandIndex() const
{
    // If the parent is not a FilterControl, dynamic_cast yields null and indexOf returns -1.
    // resetBand and mouseWheelMove treat -1 as no band.
    return graph.controls.indexOf (dynamic_cast<FilterControl*> (getParentComponent()));
}

void FilterGraph::FilterControl::DraggableDot::resetBand()
{
    const auto band = bandIndex();

    if (band < 0)
        return;

    auto& control = graph.getControl (band);
    graph.setBand (band, control.resetFrequency, 0.0f, resetQ, -1.0f);

    // The listeners are told explicitly, and only when the control allows it, as in
    // componentMovedOrResized.
    if (control.notifyListeners)
        graph.notifyBandChanged (control);
}

void FilterGraph::FilterControl::DraggableDot::mouseEnter (const juce::MouseEvent&)
{
    graph.highlightVisible = true;
    graph.highlightedBand = bandIndex();
    graph.repaint();
    hover = true;
    repaint();
}

void FilterGraph::FilterControl::DraggableDot::mouseExit (const juce::MouseEvent&)
{
    graph.highlightVisible = false;
    graph.repaint();
    hover = false;
    repaint();
}

void FilterGraph::FilterControl::DraggableDot::mouseDown (const juce::MouseEvent& e)
{
    // A second click resets the band instead of starting a drag. Any drag during that press also
    // resets rather than moves, so the dot stays put.
    if (e.getNumberOfClicks() < 2)
        dragger.startDraggingComponent (this, e);
    else
        resetBand();
}

void FilterGraph::FilterControl::DraggableDot::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() < 2)
        dragger.dragComponent (this, e, &constrainer);
    else
        resetBand();
}

void FilterGraph::FilterControl::DraggableDot::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto band = bandIndex();

    if (band < 0)
        return;

    auto& control = graph.getControl (band);
    // Each unit of wheel deltaY moves qPosition by a quarter. For example, a deltaY of 0.4 adds
    // 0.1, clamped to 0 to 1.
    control.qPosition = juce::jlimit (0.0f, 1.0f, control.qPosition + 0.25f * wheel.deltaY);
    // This is the inverse of updateQPosition. With qSkew 2, a qPosition of 0.25 gives proportion
    // 0.5, so q lands halfway between qMin and qMax.
    control.q = (float) (control.qMin + (control.qMax - control.qMin) * std::pow ((double) control.qPosition, 1.0 / control.qSkew));

    if (control.notifyListeners)
        graph.notifyBandChanged (control);
}

void FilterGraph::FilterControl::DraggableDot::paint (juce::Graphics& g)
{
    if (hover)
    {
        // A translucent ring fills the whole bounds while hovered. The solid dot below is inset 3
        // pixels on every side.
        g.setColour (juce::Colour (0x8fffffff));
        g.fillEllipse (getLocalBounds().toFloat());
    }

    g.setColour (juce::Colour (0xfff8f9f5).withAlpha (0.95f));
    g.fillEllipse (3.0f, 3.0f, (float) getWidth() - 6.0f, (float) getHeight() - 6.0f);
}
