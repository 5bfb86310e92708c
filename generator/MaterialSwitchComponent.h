#pragma once

#include "generator/ViewCamera.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The wall-material panel of the room editor: one material selector per wall, of which one is
    shown at a time, and a small 3-D drawing of the room that highlights that wall; a click on
    the drawing steps to the next wall (a right click to the previous one).

    Each selector is bound both ways to the "value" of one material key of the room engine's
    "params" tree (0-based indices into RoomTables' materials; the item id is the index + 1). A
    change sends nothing to the room editor.

    The keys keep the walls the room engine gives them; the captions and the drawing follow the
    engine's axes as the position plane shows them: x runs from the listener's left to right
    (the engine decodes stereo from it), y from floor to ceiling, z from the back wall to the
    front wall the listener faces. So "wall_1_mat" (+x) is the right wall, "wall_2_mat" the
    left, "wall_3_mat" (+y) the ceiling, "wall_4_mat" the floor, "wall_5_mat" (+z) the front
    and "wall_6_mat" the back wall. The drawn cube shows that room from behind its right rear
    corner, above it: room z runs along the cube's -z, so the front wall is a far face, as on
    the plane. [message thread]
*/
class MaterialSwitchComponent : public juce::Component,
                                private juce::ComboBox::Listener,
                                private juce::ValueTree::Listener
{
public:
    /** One wall as the panel shows it. */
    struct Wall
    {
        const char* key;                 // the room description's material key
        const char* caption;
        std::array<int, 4> corners;      // the cube's face, in drawing order
    };

    static constexpr int numWalls = 6;

    /** The walls in the order the drawing steps through them. */
    static const std::array<Wall, numWalls> walls;

    /** The drawing of the room: a cube seen from above one corner, the shown wall filled. */
    class MaterialDropdownSwitcher : public juce::Component
    {
    public:
        explicit MaterialDropdownSwitcher (MaterialSwitchComponent& owner);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        /** Index into walls of the wall whose selector is shown. */
        int selectedWall = 0;

        /** The cube's corners in this component's coordinates, refreshed by resized(). */
        std::vector<juce::Point<float>> projectedVertices;

        ViewCamera camera;

        /** The cube's eight corners, x, y and z each +-0.5. */
        static const std::vector<juce::Vector3D<float>> vertices;

    private:
        MaterialSwitchComponent& owner;

        JUCE_DECLARE_NON_COPYABLE (MaterialDropdownSwitcher)
    };

    /** Binds to the material keys of the room description (shared, not copied) and shows the
        front wall. */
    explicit MaterialSwitchComponent (juce::ValueTree params);
    ~MaterialSwitchComponent() override;

    /** Shows wall n's selector and caption and hides the others. */
    void showWall (int index);

    /** Paints a dark disc behind the drawing. */
    void paint (juce::Graphics&) override;
    void resized() override;

    MaterialDropdownSwitcher switcher;
    std::array<juce::ComboBox, numWalls> selectors;  // each named "MaterialSwitch"
    std::array<juce::Label, numWalls> captions;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void showValue (int wall);

    std::array<juce::ValueTree, numWalls> wallTrees;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaterialSwitchComponent)
};
