#include <gtest/gtest.h>

#include "generator/BackgroundProcess.h"
#include "generator/GeneratorRenderJob.h"
#include "generator/RenderedIrWriter.h"
#include "GeneratorTestSupport.h"
#include "support/HeldThreads.h"
#include "support/TestHelpers.h"

#include <functional>
#include <memory>

using namespace vesk::test;

// On a machine so loaded that a render's or a write's thread gets no time for longer than any
// time-out, the end of its owner waits for it: a thread killed by force ends the host's process.
// Each pause is longer than its owner's end ever waited before it killed (four seconds for the
// room's render, five for the generator's and for the writer of a rendered room).
TEST (RenderThreads, anEndWaitsForItsThreadHoweverLongTheMachineHoldsItUp)
{
    struct Case
    {
        const char* owner;
        std::chrono::milliseconds pause;
        std::function<std::function<void()>()> start; // starts the work, returns the owner's end
    };

    ScopedTempFolder folder;

    const Case cases[] {
        { "a room's render", std::chrono::milliseconds (4500), []
          {
              auto room = std::make_shared<BackgroundProcess>();
              room->setParameters (largeConcreteRoom(), true);
              room->startThread();
              return std::function<void()> ([room]() mutable { room.reset(); });
          } },
        { "the generator's render", std::chrono::milliseconds (5500), []
          {
              auto job = std::make_shared<GeneratorRenderJob>();
              job->start (longRender());
              return std::function<void()> ([job]() mutable { job.reset(); });
          } },
        { "the write of a rendered room", std::chrono::milliseconds (5500), [&folder]
          {
              auto writer = std::make_shared<RenderedIrWriter>();
              juce::AudioBuffer<float> longSilence (2, 4 * 1024 * 1024);
              longSilence.clear();
              writer->start (std::move (longSilence), 44100.0, folder.get(), {});
              return std::function<void()> ([writer]() mutable { writer.reset(); });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.owner);
        const auto before = threadsOfThisProcess();
        auto end = c.start();
        const auto heldUp = holdThreadsNewSince (before, c.pause);

        if (! heldUp.has_value())
            GTEST_SKIP() << "a thread of this process can't be held here (tracing is not allowed)";

        ASSERT_FALSE (heldUp->empty()) << "the owner's thread";
        expectTheEndWaitsForTheThreads (end, c.pause, *heldUp);
    }
}
