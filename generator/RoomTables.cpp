/*
 * Builds the material names and the base reflection table once, as shared constants.
 */
#include "generator/RoomTables.h"

#include <cstdlib>

juce::StringArray initMaterialNames()
{
    return { "Concrete", "Plywood", "Wooden Panels", "Hardwood", "Rough Brick", "Smooth Brick",
             "Thick Carpet", "Thin Carpet", "Heavy Curtains", "Light Curtains", "Drywall" };
}

ReflectionTable initReflectionTables()
{
    ReflectionTable table;

    // Sweeping the 5 x 5 x 5 cube once per order groups the table by order: 1 entry of order 0, 6
    // of order 1, 18 of order 2.
    for (int order = 0; order <= 2; ++order)
        for (int x = -2; x <= 2; ++x)
            for (int y = -2; y <= 2; ++y)
                for (int z = -2; z <= 2; ++z)
                    if (std::abs (x) + std::abs (y) + std::abs (z) == order)
                        table.push_back ({ order, { x, y, z } });

    return table;
}

const juce::StringArray MaterialNames = initMaterialNames();
const ReflectionTable baseReflectionTable = initReflectionTables();
