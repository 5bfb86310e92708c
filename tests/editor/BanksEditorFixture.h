#pragma once

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "library/BrowserTestSupport.h"
#include "library/HallsBankFixture.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::test
{
/** A real processor whose banks root is a fresh folder holding the bank "Halls", with a test
    trash; the editor opens on it. */
class BanksEditorFixture : public HallsBankFixture
{
protected:
    using Window = VeskConvolver2PluginWindow;

    ~BanksEditorFixture() override
    {
        editor = nullptr;
        processor = nullptr;
    }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display";
    }

    /** Opens the editor and waits for the preset box and the table, which read their folders on
        threads of their own. */
    Window& openEditor()
    {
        editor.reset (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        auto& window = *editor->getWindow();
        EXPECT_TRUE (pumpUntil ([&window] { return ! window.presetBox.isScanning() && ! window.browserWrapper.browser.isListing(); }));
        return window;
    }

    std::unique_ptr<VeskConvolver2ProcessorEditor> editor;
};
} // namespace vesk::test
