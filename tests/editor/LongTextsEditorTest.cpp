#include "BanksEditorFixture.h"

#include "library/BrowserTestSupport.h"
#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The open editor with texts of megabytes in the processor (an old host state, a preset, a
// settings file): the top bar, the save panel and the SETTINGS page show them bounded, draw
// without breaking, and change nothing the processor holds.

using namespace vesk::test;

namespace
{
class LongTextsEditor : public BanksEditorFixture
{
protected:
    juce::StringArray stored() const
    {
        auto texts = juce::StringArray { processor->presetTags, processor->presetAuthor, processor->currentPresetPath,
                                         processor->getIrPath (0) };

        for (const auto& path : processor->customSearchPaths)
            texts.add (path);

        return texts;
    }
};

juce::String megabytesOf (const char* character, double megabytes)
{
    return juce::String::repeatedString (character, juce::roundToInt (megabytes * 1000000));
}
} // namespace

TEST_F (LongTextsEditor, theSavePanelAndTheSettingsPageOpenWithMegabytesOfTextAndKeepThemWhole)
{
    processor->presetTags = megabytesOf ("W", 9.0);
    processor->presetAuthor = megabytesOf ("A", 2.0);
    processor->currentPresetPath = "/presets/" + megabytesOf ("N", 16.0) + ".mvp";
    processor->setIrPath (0, "/irs/" + megabytesOf ("I", 4.0) + ".wav");
    processor->customSearchPaths[0] = "/" + megabytesOf ("W", 1.0);
    const auto before = stored();

    auto& window = openEditor();
    EXPECT_LE (window.presetBox.getLabelText().length(), TextLimits::maximumTextChars);

    // Save pressed: the BROWSER page with the save panel over the table.
    window.savePresetButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&window] { return window.browserWrapper.saveWindow.isVisible(); }));
    snapshot (*editor);
    EXPECT_EQ (window.browserWrapper.saveWindow.tagsEditor.getText(), processor->presetTags);

    window.savePresetButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&window] { return ! window.browserWrapper.saveWindow.isVisible(); }));

    // The SETTINGS page.
    processor->currentPage = Window::settingsPageIndex;
    window.showPage();
    snapshot (*editor);

    EXPECT_EQ (stored(), before) << "opening a panel or a page changed what the processor holds";
}
