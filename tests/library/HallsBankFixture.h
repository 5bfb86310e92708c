#pragma once

#include "LibraryTestSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <memory>

namespace vesk::test
{
/** A real processor on the bank "Halls" of a fresh banks root (the product settings'
    "CustomSamplesPath"), with a test trash: what the page and editor fixtures start from. */
struct HallsBankFixture : BanksRootFixture
{
    HallsBankFixture()
    {
        kestra::GlobalSettings store;
        store.setProductString ("CustomSamplesPath", banksRoot.getFullPathName(), true);
        processor = std::make_unique<VeskConvolver2AudioProcessor>();
        processor->bankName = "Halls";
        processor->categoryName = {};
    }

    juce::File bank = makeFolder (banksRoot, "Halls");
    std::unique_ptr<VeskConvolver2AudioProcessor> processor;
};
} // namespace vesk::test
