#pragma once

#include "LibraryTestSupport.h"
#include "library/PresetCatalogue.h"

#include <gtest/gtest.h>

namespace vesk::test
{
/** A bank folder in a fresh temporary folder, with the preset table's catalogue of it. */
struct BankCatalogueFixture : ::testing::Test
{
    ScopedTempFolder work;
    juce::File bank = makeFolder (work.get(), "Bank");
    library::PresetCatalogue catalogue;

    BankCatalogueFixture() { catalogue.bankFolder = bank; }

    /** The row of the preset of that name after listing the bank anew; -1 when it is not listed. */
    int rowOf (const juce::String& name)
    {
        catalogue.listNow();

        for (int row = 0; row < catalogue.getNumRows(); ++row)
            if (catalogue.getRowAttribute (row, "name") == name)
                return row;

        return -1;
    }
};
} // namespace vesk::test
