#include "processor/UserInteraction.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

// A host restoring a project whose IR is missing, on a machine without a display: nobody can
// answer, and trying to show the question must not bring the host down.
TEST (SystemUserInteraction, answersNoToTheMissingIrPromptWithoutADisplay)
{
    if (vesk::test::hasDisplay())
        GTEST_SKIP() << "needs a machine without a display";

    SystemUserInteraction interaction;
    std::optional<bool> answer;
    interaction.showMissingIrPrompt (0, "IR 1 not found", "The IR \"room.wav\" doesn't exists.",
                                     [&answer] (bool ok) { answer = ok; });

    ASSERT_TRUE (answer.has_value());
    EXPECT_FALSE (*answer);
}
