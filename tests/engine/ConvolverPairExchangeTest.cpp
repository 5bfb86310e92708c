#include <gtest/gtest.h>

#include "engine/ConvolverPairExchange.h"

using namespace kestra;

TEST (ConvolverPairExchange, newestPostWinsAndGivenUpPairsAreDestroyedElsewhere)
{
    ConvolverPairExchange exchange;
    ConvolverPair* inUse = nullptr;

    EXPECT_FALSE (exchange.adopt (inUse)); // nothing posted yet

    // A pair never adopted is replaced (and destroyed) by a newer one.
    exchange.post (std::make_unique<ConvolverPair> (8));
    exchange.post (std::make_unique<ConvolverPair> (16));
    ASSERT_TRUE (exchange.adopt (inUse));
    ASSERT_NE (inUse, nullptr);
    EXPECT_EQ (inUse->scratch.getNumSamples(), 16);
    EXPECT_FALSE (exchange.adopt (inUse));

    // Adopting the next pair retires the one in use; the exchange, not the adopter, destroys it.
    const auto* const previous = inUse;
    exchange.post (std::make_unique<ConvolverPair> (32));
    ASSERT_TRUE (exchange.adopt (inUse));
    EXPECT_NE (inUse, previous);
    EXPECT_EQ (inUse->scratch.getNumSamples(), 32);

    exchange.destroyRetired();
    exchange.destroyRetired(); // an empty slot is fine too

    delete inUse;
}
