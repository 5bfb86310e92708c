#pragma once

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"
#include "toolkit/ControlTestFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test
{
/** The real processor with its editor open and a host listening. The window's refresh timer is
    stopped: a test ticks it itself, so nothing it did not ask for comes between a change and
    its check. */
class OpenEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display";

        editor.reset (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        window = editor->getWindow();
        window->refreshTicks.stopTimer();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    VeskConvolver2AudioProcessor processor;
    FakeHost host { processor };
    std::unique_ptr<VeskConvolver2ProcessorEditor> editor;
    VeskConvolver2PluginWindow* window = nullptr;
};
} // namespace vesk::test
