#include "processor/SnapshotValues.h"

void SnapshotValues::post() noexcept
{
    // Updates never meet, so the mailbox always takes the table.
    const auto posted = mailbox.post (building);
    jassertquiet (posted);
}

const SnapshotValues::Table& SnapshotValues::takeNewest() noexcept
{
    if (const auto* table = mailbox.take())
        newest = table;

    return *newest;
}
