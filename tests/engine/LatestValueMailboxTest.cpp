/*
 * Tests that a LatestValueMailbox hands its reader only the newest posted record, once per post.
 * It also tests that two writers posting while a reader takes never let that reader see a record
 * mixing two posts.
 */
#include "engine/LatestValueMailbox.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
/** Every field holds the same number: a record read half-written would show two. */
struct Record
{
    // Sixty-four longs are far wider than one machine word, so a copy caught midway would leave
    // unequal fields.
    std::array<long, 64> fields {};

    void fill (long v) { fields.fill (v); }
    bool isWhole() const
    {
        for (auto f : fields)
            if (f != fields[0])
                return false;
        return true;
    }
};
} // namespace

TEST (LatestValueMailbox, takeGivesTheNewestPostOnce)
{
    LatestValueMailbox<Record> mailbox;
    EXPECT_EQ (mailbox.take(), nullptr);

    Record r;
    for (long v : { 1L, 2L, 3L })
    {
        r.fill (v);
        EXPECT_TRUE (mailbox.post (r));
    }

    const auto* taken = mailbox.take();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->fields[0], 3L);
    // Taking again with no new post gives null.
    EXPECT_EQ (mailbox.take(), nullptr);

    r.fill (4L);
    mailbox.post (r);
    taken = mailbox.take();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->fields[63], 4L);
}

TEST (LatestValueMailbox, concurrentWritersAndAReaderNeverMeetAHalfWrittenRecord)
{
    LatestValueMailbox<Record> mailbox;
    constexpr long postsPerWriter = 100000;
    std::atomic<int> writersDone { 0 };

    const auto writer = [&] (long offset)
    {
        Record r;
        for (long i = 1; i <= postsPerWriter; ++i)
        {
            r.fill (offset + i);
            mailbox.post (r);
        }
        ++writersDone;
    };

    // The offsets keep the writers' values apart: 1 to 100000 and 1000001 to 1100000.
    std::thread first (writer, 0L), second (writer, 1000000L);

    long taken = 0;
    bool allWhole = true;

    // The reader spins until both writers finish and it has taken at least once.
    while (writersDone.load() < 2 || taken == 0)
    {
        if (const auto* r = mailbox.take())
        {
            allWhole = allWhole && r->isWhole();
            ++taken;
        }
    }

    first.join();
    second.join();

    EXPECT_TRUE (allWhole);
    EXPECT_GT (taken, 0);
}
