/*
 * Checks the static room tables. The material name list must match the material count and name the
 * default wall materials, and each absorption row must repeat its inner bands at both ends. The
 * base reflection table must list every integer triple of order up to two exactly once, sorted by
 * order and then by indices.
 */
#include <gtest/gtest.h>

#include "generator/RoomTables.h"

#include <cstdlib>

TEST (RoomTables, defaultRoomMaterialsNameTheirWalls)
{
    ASSERT_EQ (MaterialNames.size(), RoomTables::numMaterials);

    // These are indices into MaterialNames, one per wall; for example, wall 3 uses 9, which must
    // read "Light Curtains".
    const int defaultMaterials[] { 8, 8, 9, 7, 8, 8 };
    const char* expected[] { "Heavy Curtains", "Heavy Curtains", "Light Curtains", "Thin Carpet", "Heavy Curtains", "Heavy Curtains" };

    for (int wall = 0; wall < 6; ++wall)
        EXPECT_EQ (MaterialNames[defaultMaterials[wall]], expected[wall]) << "wall " << wall + 1;

    EXPECT_EQ (MaterialNames[0], "Concrete");
    EXPECT_EQ (MaterialNames[10], "Drywall");
}

TEST (RoomTables, outerBandsRepeatTheirNeighbours)
{
    for (const auto& row : RoomTables::materialAbsorption)
    {
        EXPECT_EQ (row[0], row[1]);
        EXPECT_EQ (row[7], row[6]);
    }
}

TEST (RoomTables, baseReflectionTableHoldsEveryTripleUpToOrderTwoInOrder)
{
    ASSERT_EQ (baseReflectionTable.size(), 25u);

    int perOrder[3] {};
    for (size_t i = 0; i < baseReflectionTable.size(); ++i)
    {
        const auto& entry = baseReflectionTable[i];
        const auto [x, y, z] = entry.indices;
        // The order of a triple is its distance from the origin summed over the axes; for example,
        // (-1, 1, 0) has order 2.
        ASSERT_EQ (entry.order, std::abs (x) + std::abs (y) + std::abs (z));
        ++perOrder[entry.order];

        if (i > 0)
        {
            const auto& previous = baseReflectionTable[i - 1];
            // std::array compares element by element, so within order 1 (-1, 0, 0) comes first and
            // (1, 0, 0) comes last, at indices 1 and 6. Within order 2, (-2, 0, 0) opens at index
            // 7 and (2, 0, 0) closes at index 24.
            EXPECT_TRUE (previous.order < entry.order
                         || (previous.order == entry.order && previous.indices < entry.indices)) << "entry " << i;
        }
    }

    EXPECT_EQ (perOrder[0], 1);
    EXPECT_EQ (perOrder[1], 6);
    EXPECT_EQ (perOrder[2], 18);
    EXPECT_EQ (baseReflectionTable[1].indices, (std::array<int, 3> { -1, 0, 0 }));
    EXPECT_EQ (baseReflectionTable[6].indices, (std::array<int, 3> { 1, 0, 0 }));
    EXPECT_EQ (baseReflectionTable[7].indices, (std::array<int, 3> { -2, 0, 0 }));
    EXPECT_EQ (baseReflectionTable[24].indices, (std::array<int, 3> { 2, 0, 0 }));
}
