#include <gtest/gtest.h>

#include "generator/MaterialSwitchComponent.h"
#include "generator/ViewCamera.h"

// The room view's camera: where the cube's corners land on the viewport.

TEST (ViewCamera, roomViewProjectsTheCubeCornersWhereTheDrawingNeedsThem)
{
    struct Case
    {
        int width, height;
        float xShift;  // a wider viewport moves every x by half the extra width
    };

    const Case cases[] { { 100, 100, 0.0f }, { 200, 100, 50.0f } };
    const juce::Point<float> expected[] { { 50.0f, 45.65f }, { 14.64f, 28.24f }, { 85.36f, 28.24f }, { 50.0f, 10.83f },
                                          { 14.64f, 71.76f }, { 50.0f, 89.17f }, { 85.36f, 71.76f }, { 50.0f, 54.35f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        ViewCamera camera;
        camera.lookAt ({ 1.0f, 0.8f, 1.0f }, {}, 1.0f);
        camera.setViewport (c.width, c.height);

        const auto projected = camera.projectAll (MaterialSwitchComponent::MaterialDropdownSwitcher::vertices);
        ASSERT_EQ (projected.size(), 8u);

        for (size_t corner = 0; corner < projected.size(); ++corner)
        {
            SCOPED_TRACE ("corner " + juce::String ((int) corner));
            EXPECT_NEAR (projected[corner].x, expected[corner].x + c.xShift, 0.01f);
            EXPECT_NEAR (projected[corner].y, expected[corner].y, 0.01f);
        }
    }
}

TEST (ViewCamera, newCameraLooksAtTheOriginFromAboveOneCorner)
{
    ViewCamera camera;
    const auto centre = camera.project ({});
    EXPECT_NEAR (centre.x, 50.0f, 1.0e-4f);
    EXPECT_NEAR (centre.y, 50.0f, 1.0e-4f);

    // Up is up on the screen, and the eye at (2, 1.5, 2) sees the +x end of the x axis to the
    // right and the nearer end of the view axis toward it.
    EXPECT_LT (camera.project ({ 0.0f, 0.5f, 0.0f }).y, 50.0f);
    EXPECT_GT (camera.project ({ 0.5f, 0.0f, 0.0f }).x, 50.0f);
    EXPECT_GT (camera.toView ({ 0.5f, 0.0f, 0.5f }).z, camera.toView ({}).z);

    // Half the zoom shows the same point twice as far from the centre.
    const auto before = camera.project ({ 0.5f, 0.0f, 0.0f }).x - 50.0f;
    camera.setZoom (0.5f);
    EXPECT_NEAR (camera.project ({ 0.5f, 0.0f, 0.0f }).x - 50.0f, 2.0f * before, 1.0e-3f);
}
