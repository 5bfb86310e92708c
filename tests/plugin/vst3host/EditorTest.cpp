#include "HostedPlugin.h"

#include "support/ChildProcesses.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
// A host opens the editor in a window of its own and closes it again, often many times over one
// instance's life; the editor keeps the size it was given.
TEST (Vst3Editor, opensOnTheDesktopAndClosesRepeatedly)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 512);

    const int expectedWidths[] { 1100, 825, 825 };
    const int expectedHeights[] { 700, 525, 525 };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("opening " + std::to_string (round + 1));

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (200);

        EXPECT_TRUE (editor->isOnDesktop());
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), expectedWidths[round]);
        EXPECT_EQ (editor->getHeight(), expectedHeights[round]);

        if (round == 0)
        {
            editor->setSize (825, 525);
            pumpMessages (100);
            EXPECT_EQ (editor->getWidth(), 825);
        }

        // The framework's embedding answers a configure event of the plug-in's window with a
        // call it posts to itself and runs later; it must run while the editor still exists.
        editor->setVisible (false);
        pumpMessages (50);

        editor.reset();
        pumpMessages (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance->releaseResources();
}

// Neither the host's framework nor the plug-in's starts another program to show the editor: a
// fork while the host's and the plug-in's threads run can leave a child that never reaches its
// exec. The desktop's settings come from the display.
TEST (Vst3Editor, opensWithoutStartingAProcess)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto forksBefore = test::countForks();
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (100);
    EXPECT_TRUE (editor->isShowing());

    editor->setVisible (false);
    pumpMessages (50);
    editor.reset();
    pumpMessages (50);

    EXPECT_EQ (test::countForks(), forksBefore);
}
} // namespace vesk::vst3host
