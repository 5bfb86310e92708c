#include "generator/BackgroundProcess.h"
#include "generator/MaterialSwitchComponent.h"
#include "generator/PositionPlane.h"

#include "SpaceSimTestSupport.h"

#include <gtest/gtest.h>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace materialSwitchTests
{
// The wall-material panel: which wall it shows, what its selectors write, and that its
// captions, its drawing and the position plane put every wall where the room engine has it.

namespace
{
using namespace vesk::test::spacesim;
using Panel = MaterialSwitchComponent;

/** A caption, the key the room engine gives that wall, and where the wall is: the engine's
    axis (0 x, 1 y, 2 z) and the side (+1 or -1). The engine decodes stereo from x, so +x is
    the listener's right; y is vertical; the listener faces +z. */
struct WallFacts
{
    const char* caption;
    const char* key;
    int axis;
    float side;
};

const WallFacts wallFacts[] {
    { "MATERIAL - FRONT WALL", "wall_5_mat", 2, 1.0f },  { "MATERIAL - BACK WALL", "wall_6_mat", 2, -1.0f },
    { "MATERIAL - CEILING", "wall_3_mat", 1, 1.0f },     { "MATERIAL - FLOOR", "wall_4_mat", 1, -1.0f },
    { "MATERIAL - RIGHT WALL", "wall_1_mat", 0, 1.0f },  { "MATERIAL - LEFT WALL", "wall_2_mat", 0, -1.0f },
};

struct MaterialPanel : ::testing::Test
{
    BackgroundProcess engine;
    Panel panel { engine.params };

    MaterialPanel() { panel.setBounds (0, 0, 178, 103); }

    juce::StringArray shownCaptions() const
    {
        juce::StringArray shown;

        for (const auto& caption : panel.captions)
            if (caption.isVisible())
                shown.add (caption.getText());

        return shown;
    }

    int shownSelectors() const
    {
        int count = 0;

        for (const auto& selector : panel.selectors)
            count += selector.isVisible() ? 1 : 0;

        return count;
    }

    void click (bool rightButton)
    {
        const juce::ModifierKeys button (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        panel.switcher.mouseDown (mouseEventAt (panel.switcher, { 10.0f, 10.0f }, button));
    }

    int indexOf (const juce::String& caption) const
    {
        for (int i = 0; i < Panel::numWalls; ++i)
            if (panel.captions[(size_t) i].getText() == caption)
                return i;

        ADD_FAILURE() << "no caption " << caption;
        return 0;
    }
};

juce::Point<float> centreOf (const std::vector<juce::Point<float>>& points, const std::array<int, 4>& corners)
{
    juce::Point<float> sum;

    for (auto corner : corners)
        sum += points[(size_t) corner];

    return sum / 4.0f;
}
} // namespace

TEST_F (MaterialPanel, clicksStepThroughTheWallsOneShownAtATime)
{
    EXPECT_EQ (shownCaptions(), juce::StringArray ("MATERIAL - FRONT WALL"));
    EXPECT_EQ (shownSelectors(), 1);
    EXPECT_TRUE (panel.selectors[0].isVisible());

    for (const auto* expected : { "MATERIAL - BACK WALL", "MATERIAL - CEILING", "MATERIAL - FLOOR", "MATERIAL - RIGHT WALL",
                                  "MATERIAL - LEFT WALL", "MATERIAL - FRONT WALL" })
    {
        click (false);
        EXPECT_EQ (shownCaptions(), juce::StringArray (expected));
        EXPECT_EQ (shownSelectors(), 1);
        EXPECT_TRUE (panel.selectors[(size_t) panel.switcher.selectedWall].isVisible());
    }

    click (true);
    EXPECT_EQ (shownCaptions(), juce::StringArray ("MATERIAL - LEFT WALL"));
    click (true);
    EXPECT_EQ (shownCaptions(), juce::StringArray ("MATERIAL - RIGHT WALL"));
}

// The filled face is the shown wall's: the fill (alpha 0.8, below the edges) centres on the
// face's projected corners.
TEST_F (MaterialPanel, theDrawingFillsTheShownWallsFace)
{
    auto& switcher = panel.switcher;
    switcher.setBounds (0, 0, 100, 100);

    for (int wall = 0; wall < Panel::numWalls; ++wall)
    {
        SCOPED_TRACE (Panel::walls[(size_t) wall].caption);
        switcher.selectedWall = wall;

        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            switcher.paint (g);
        }

        juce::Point<float> sum;
        int count = 0;

        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (const auto alpha = image.getPixelAt (x, y).getAlpha(); alpha > 195 && alpha < 213)
                {
                    sum += { (float) x + 0.5f, (float) y + 0.5f };
                    ++count;
                }

        ASSERT_GT (count, 200);
        const auto expected = centreOf (switcher.projectedVertices, Panel::walls[(size_t) wall].corners);
        EXPECT_NEAR (sum.x / (float) count, expected.x, 2.0f);
        EXPECT_NEAR (sum.y / (float) count, expected.y, 2.0f);
    }
}

// Each caption edits its wall's key, and the drawing and the position plane both put that
// wall where the engine has it: right of the viewer for +x, above for +y, away for +z.
TEST_F (MaterialPanel, captionsDrawingAndPlaneAgreeWithTheEnginesAxes)
{
    ViewCamera camera;
    camera.lookAt ({ 1.0f, 0.8f, 1.0f }, {}, 1.0f);

    PositionPlane plane;
    plane.setBounds (0, 0, 211, 211);
    plane.invertX = true;
    plane.roomSize = { 4.0f, 4.0f, 4.0f };
    plane.scale = 30.0f;
    const auto centre = plane.markerCentre ({ 0.0f, 0.0f, 0.0f });

    for (const auto& facts : wallFacts)
    {
        SCOPED_TRACE (facts.caption);
        const auto index = indexOf (facts.caption);
        auto& selector = panel.selectors[(size_t) index];

        selector.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ ((int) valueOf (engine.params, facts.key), 0);
        selector.setSelectedId (11, juce::sendNotificationSync);
        EXPECT_EQ ((int) valueOf (engine.params, facts.key), 10);

        // The drawing: the face's centre in view coordinates (x right, y up, z toward the eye).
        juce::Vector3D<float> faceCentre;

        for (auto corner : Panel::walls[(size_t) index].corners)
            faceCentre += Panel::MaterialDropdownSwitcher::vertices[(size_t) corner] * 0.25f;

        const auto seen = camera.toView (faceCentre) - camera.toView ({});
        const float drawnSide[] { seen.x, seen.y, -seen.z };
        EXPECT_GT (drawnSide[facts.axis] * facts.side, 0.1f);

        // The plane: a marker one metre towards the wall.
        PositionPlane::Position towards {};
        towards[(size_t) facts.axis] = facts.side;
        const auto marker = plane.markerCentre (towards);
        const float planeSide[] { marker.x - centre.x, centre.y - marker.y, plane.depthShift (towards) - plane.depthShift ({}) };
        EXPECT_GT (planeSide[facts.axis] * facts.side, 1.0f);
    }
}

TEST_F (MaterialPanel, selectorsFollowTheRoomAndShowNothingForAnUnknownMaterial)
{
    // The engine's default walls: 8, 8, 9, 7, 8, 8 for wall_1_mat to wall_6_mat.
    const std::pair<const char*, const char*> shown[] {
        { "MATERIAL - FRONT WALL", "Heavy Curtains" }, { "MATERIAL - BACK WALL", "Heavy Curtains" },
        { "MATERIAL - CEILING", "Light Curtains" },    { "MATERIAL - FLOOR", "Thin Carpet" },
        { "MATERIAL - RIGHT WALL", "Heavy Curtains" }, { "MATERIAL - LEFT WALL", "Heavy Curtains" },
    };

    for (const auto& [caption, material] : shown)
        EXPECT_EQ (panel.selectors[(size_t) indexOf (caption)].getText(), juce::String (material)) << caption;

    // A recalled room moves the selectors at once.
    juce::ValueTree recalled ("params");
    recalled.appendChild (juce::ValueTree ("wall_4_mat", { { "value", 2 } }), nullptr);
    engine.setParameters (recalled, true);
    EXPECT_EQ (panel.selectors[(size_t) indexOf ("MATERIAL - FLOOR")].getText(), "Wooden Panels");

    for (const auto outside : { 11, -1, 40 })
    {
        SCOPED_TRACE (outside);
        setValue (engine.params, "wall_4_mat", outside);
        const auto& floor = panel.selectors[(size_t) indexOf ("MATERIAL - FLOOR")];
        EXPECT_EQ (floor.getSelectedId(), 0);
        EXPECT_EQ (floor.getText(), juce::String());
    }
}
} // namespace materialSwitchTests
