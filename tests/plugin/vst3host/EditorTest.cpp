#include "HostedPlugin.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
// A host opens the editor in a window of its own and closes it again, often many times over one
// instance's life.
TEST (Vst3Editor, opensOnTheDesktopAndClosesRepeatedly)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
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
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        editor.reset();
        pumpMessages (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance->releaseResources();
}
} // namespace vesk::vst3host
