/*
 * Keeps one combo box per wall in step with the material value in that wall's child tree, and lets
 * a cube drawing choose which wall's box is visible. A user choice writes the tree, and any tree
 * change is shown again without notification, so neither side echoes the other. The nested
 * switcher projects the cube on resize, fills the face of its selected wall, and on a click
 * advances that index and calls showWall. The panel's paint reuses the switcher's projected
 * corners, so it draws nothing until the switcher has been laid out.
 */
#include "generator/MaterialSwitchComponent.h"

#include "generator/RoomTables.h"

#include <cmath>
#include <limits>

namespace
{
// The property read and written on each wall's child tree.
const juce::Identifier valueId ("value");
} // namespace

// Cube corners 0, 1, 4, 5 form its +z face, which shows room z = -L/2 (the back wall), and
// corners 2, 3, 7, 6 its -z face, the front wall.
const std::array<MaterialSwitchComponent::Wall, MaterialSwitchComponent::numWalls> MaterialSwitchComponent::walls { {
    { "wall_5_mat", "MATERIAL - FRONT WALL", { 2, 3, 7, 6 } },
    { "wall_6_mat", "MATERIAL - BACK WALL", { 0, 1, 4, 5 } },
    { "wall_3_mat", "MATERIAL - CEILING", { 0, 1, 3, 2 } },
    { "wall_4_mat", "MATERIAL - FLOOR", { 4, 5, 6, 7 } },
    { "wall_1_mat", "MATERIAL - RIGHT WALL", { 0, 2, 6, 5 } },
    { "wall_2_mat", "MATERIAL - LEFT WALL", { 1, 3, 7, 4 } },
} };

MaterialSwitchComponent::MaterialSwitchComponent (juce::ValueTree params)
    : switcher (*this)
{
    addAndMakeVisible (switcher);

    for (int i = 0; i < numWalls; ++i)
    {
        auto& selector = selectors[(size_t) i];
        selector.setName ("MaterialSwitch");

        // Item ids are the material index + 1 because a combo box treats id 0 as no selection.
        for (int material = 0; material < MaterialNames.size(); ++material)
            selector.addItem (MaterialNames[material], material + 1);

        // The tree must be assigned before showValue, which reads it.
        wallTrees[(size_t) i] = params.getChildWithName (walls[(size_t) i].key);
        showValue (i);
        selector.addListener (this);
        // Selectors and captions start hidden; the showWall call after the loop reveals one pair.
        addChildComponent (selector);

        auto& caption = captions[(size_t) i];
        caption.setName ("label" + juce::String (i));
        caption.setText (walls[(size_t) i].caption, juce::dontSendNotification);
        caption.setFont (juce::Font (14.0f, juce::Font::bold));
        caption.setJustificationType (juce::Justification::centredLeft);
        addChildComponent (caption);

        wallTrees[(size_t) i].addListener (this);
    }

    // selectedWall starts at 0, the first entry of walls, which is the front wall.
    showWall (switcher.selectedWall);
}

MaterialSwitchComponent::~MaterialSwitchComponent()
{
    // The trees are shared beyond this panel, so each must drop this listener before the panel is
    // destroyed.
    for (auto& tree : wallTrees)
        tree.removeListener (this);
}

void MaterialSwitchComponent::showWall (int index)
{
    for (int i = 0; i < numWalls; ++i)
    {
        // An index outside 0 to 5 hides every selector and caption.
        selectors[(size_t) i].setVisible (i == index);
        captions[(size_t) i].setVisible (i == index);
    }
}

void MaterialSwitchComponent::showValue (int wall)
{
    // A stored index outside the table selects no item: the selector shows no text.
    selectors[(size_t) wall].setSelectedId ((int) wallTrees[(size_t) wall].getProperty (valueId) + 1, juce::dontSendNotification);
}

void MaterialSwitchComponent::comboBoxChanged (juce::ComboBox* box)
{
    for (int i = 0; i < numWalls; ++i)
        if (box == &selectors[(size_t) i])
            wallTrees[(size_t) i].setProperty (valueId, box->getSelectedId() - 1, nullptr);
}

void MaterialSwitchComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    for (int i = 0; i < numWalls; ++i)
        if (tree.getType() == juce::Identifier (walls[(size_t) i].key))
            showValue (i);
}

void MaterialSwitchComponent::resized()
{
    const auto w = getWidth();
    // For a 200 x 90 panel, s is 30, a is 40 and b is 62. The drawing sits at (0, 40, 62, 30),
    // captions span the top 36 pixels, and each selector sits at (62, 40, 138, 25).
    const auto s = (float) getHeight() / 3.0f;
    const auto a = (int) (10.0f + s);
    const auto b = (int) ((float) w * 0.31f);

    switcher.setBounds (0, a, b, (int) s);

    for (auto& caption : captions)
        caption.setBounds (0, 0, w, (int) (1.2f * s));

    for (auto& selector : selectors)
        selector.setBounds (b, a, w - b, (int) (s / 1.2f));
}

void MaterialSwitchComponent::paint (juce::Graphics& g)
{
    if (switcher.projectedVertices.empty())
        return;

    const auto offset = switcher.getPosition().toFloat();
    auto minX = std::numeric_limits<float>::max(), minY = minX;
    auto maxX = std::numeric_limits<float>::lowest(), maxY = maxX;

    for (const auto& vertex : switcher.projectedVertices)
    {
        // Projected corners are in the switcher's coordinates, so they are moved by its position
        // into this component's.
        const auto p = vertex + offset;
        minX = juce::jmin (minX, p.x);
        minY = juce::jmin (minY, p.y);
        maxX = juce::jmax (maxX, p.x);
        maxY = juce::jmax (maxY, p.y);
    }

    // The box is widened by a pixel on each side and never gets a negative size.
    const juce::Rectangle<int> box (juce::roundToInt (minX) - 1, juce::roundToInt (minY) - 1,
                                    juce::jmax (0, juce::roundToInt (maxX) - juce::roundToInt (minX) + 2),
                                    juce::jmax (0, juce::roundToInt (maxY) - juce::roundToInt (minY) + 2));

    const auto margin = (float) getWidth() * 0.03f;
    const auto grown = box.toFloat().expanded (margin);
    const auto side = juce::jmax (grown.getWidth(), grown.getHeight());
    // Taking the larger side makes the box square, and a corner radius of half that side turns the
    // rounded rectangle into a circle around the cube.
    const auto disc = juce::Rectangle<float> (side, side).withCentre (grown.getCentre());

    g.setColour (juce::Colour (0xff18191a));
    g.fillRoundedRectangle (disc, side * 0.5f);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (disc, side * 0.5f, 1.0f);
}

//==============================================================================
const std::vector<juce::Vector3D<float>> MaterialSwitchComponent::MaterialDropdownSwitcher::vertices {
    { 0.5f, 0.5f, 0.5f },   { -0.5f, 0.5f, 0.5f },   { 0.5f, 0.5f, -0.5f },   { -0.5f, 0.5f, -0.5f },
    { -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f },   { 0.5f, -0.5f, -0.5f },  { -0.5f, -0.5f, -0.5f },
};

MaterialSwitchComponent::MaterialDropdownSwitcher::MaterialDropdownSwitcher (MaterialSwitchComponent& ownerToTell)
    : owner (ownerToTell)
{
    camera.lookAt ({ 1.0f, 0.8f, 1.0f }, {}, 1.0f);
}

void MaterialSwitchComponent::MaterialDropdownSwitcher::resized()
{
    camera.setViewport (getWidth(), getHeight());
    // The projection depends on the viewport, so it is redone on every resize; both paint methods
    // read it.
    projectedVertices = camera.projectAll (vertices);
}

void MaterialSwitchComponent::MaterialDropdownSwitcher::paint (juce::Graphics& g)
{
    // Skips painting until all eight corners are projected, since the corner indices below reach
    // 7.
    if (projectedVertices.size() != vertices.size())
        return;

    const auto& corners = walls[(size_t) selectedWall].corners;
    juce::Path face;
    face.startNewSubPath (projectedVertices[(size_t) corners[0]]);

    for (size_t i = 1; i < corners.size(); ++i)
        face.lineTo (projectedVertices[(size_t) corners[i]]);

    face.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    // The face is filled first so the twelve cube edges are drawn over it.
    g.fillPath (face);

    static constexpr std::array<std::pair<int, int>, 12> edges { { { 0, 1 }, { 1, 3 }, { 2, 3 }, { 0, 2 }, { 0, 5 }, { 1, 4 },
                                                                   { 2, 6 }, { 3, 7 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } } };
    // A thicker outline on hover marks the drawing as clickable; mouseEnter and mouseExit repaint
    // to update it.
    const auto thickness = isMouseOver() ? 1.5f : 1.0f;
    g.setColour (juce::Colours::white);

    for (const auto& [from, to] : edges)
        g.drawLine ({ projectedVertices[(size_t) from], projectedVertices[(size_t) to] }, thickness);
}

void MaterialSwitchComponent::MaterialDropdownSwitcher::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MaterialSwitchComponent::MaterialDropdownSwitcher::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void MaterialSwitchComponent::MaterialDropdownSwitcher::mouseDown (const juce::MouseEvent& event)
{
    // A step of numWalls - 1 moves back one wall without a negative remainder. From wall 0, a
    // right click gives (0 + 5) % 6 = 5, the left wall.
    const auto step = event.mods.isRightButtonDown() ? numWalls - 1 : 1;
    selectedWall = (selectedWall + step) % numWalls;
    owner.showWall (selectedWall);
    repaint();
}
