/*
 * Drives CurrentPresetDeletion through a FakeInteraction that records each question and message
 * and replies to the pending question when a test calls answer. Every test starts with a real
 * Hall.mvp in a temporary folder, set as the processor's current preset path. The deletion is
 * built with a callback that counts the answers it acts on. A test first calls ask(), which either
 * records one question or refuses, and only the later answer moves anything to the home trash.
 */
#include "editor/CurrentPresetDeletion.h"
#include "library/Trash.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include "library/BrowserTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The top bar's delete: only the current preset file, to the desktop's trash after a question,
// a failure reported, and an answer that comes after the editor closed does nothing.

using namespace vesk;
using namespace vesk::test;

namespace
{
class Deletion : public ::testing::Test
{
protected:
    // The file's exact contents are read back from the trash later, which shows the file was moved
    // whole.
    void SetUp() override
    {
        preset = test::writeFile (folder.get(), "Hall.mvp", "<VeskConvolver2_SETTINGS/>");
        processor.currentPresetPath = preset.getFullPathName();
    }

    // Tests move real files into the home trash, and cancelKeepsTheFile expects no trash folder at
    // all, so each test removes it.
    void TearDown() override { trashFolder().deleteRecursively(); }

    static juce::File trashFolder() { return library::getHomeTrashFolder(); }
    // The trashed file sits by name under the trash folder's files subfolder, and its record sits
    // under info.
    static juce::File trashed (const juce::String& name) { return trashFolder().getChildFile ("files").getChildFile (name); }

    const ScopedTempFolder folder;
    juce::File preset;
    VeskConvolver2AudioProcessor processor;
    FakeInteraction interaction;
    // One after any OK, whether the move worked or not; zero after a cancel or once the deletion
    // object is gone.
    int answered = 0;
    // Held by pointer so a test can destroy it while its question is still pending.
    std::unique_ptr<CurrentPresetDeletion> deletion =
        std::make_unique<CurrentPresetDeletion> (processor, interaction, [this] { ++answered; });
};
} // namespace

TEST_F (Deletion, okMovesTheCurrentPresetToTheTrashAndLeavesTheSoundAlone)
{
    ASSERT_TRUE (deletion->ask());
    ASSERT_EQ (interaction.questions.size(), 1u);
    EXPECT_EQ (interaction.questions.front().title, "Delete Preset");
    EXPECT_TRUE (interaction.questions.front().text.contains ("\"Hall\"")) << interaction.questions.front().text;
    // ask() only puts the question; the file stays until the answer comes.
    EXPECT_TRUE (preset.existsAsFile()) << "nothing happens before the answer";

    interaction.answer (true);

    EXPECT_FALSE (preset.exists());
    EXPECT_EQ (trashed ("Hall.mvp").loadFileAsString(), "<VeskConvolver2_SETTINGS/>");
    EXPECT_TRUE (trashFolder().getChildFile ("info/Hall.mvp.trashinfo").existsAsFile());
    EXPECT_TRUE (interaction.messages.empty());
    EXPECT_EQ (answered, 1);
    // The current preset path is left as it was after the file goes.
    EXPECT_EQ (processor.currentPresetPath, preset.getFullPathName());
}

TEST_F (Deletion, cancelKeepsTheFile)
{
    ASSERT_TRUE (deletion->ask());
    interaction.answer (false);

    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_FALSE (trashFolder().exists());
    EXPECT_EQ (answered, 0);
}

TEST_F (Deletion, aMoveThatFailsIsReportedAndTheFileStays)
{
    // A plain file at the trash folder's place keeps the move from making the trash, so the move
    // fails; it is removed at the end.
    test::writeFile (trashFolder().getParentDirectory(), trashFolder().getFileName(), "a file where the trash would go");
    ASSERT_TRUE (deletion->ask());
    interaction.answer (true);

    EXPECT_TRUE (preset.existsAsFile());
    ASSERT_EQ (interaction.messages.size(), 1u);
    EXPECT_EQ (interaction.messages.front().title, "Problem deleting Preset");
    EXPECT_EQ (interaction.messages.front().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (answered, 1) << "the selector rescans after every OK";
    trashFolder().deleteFile();
}

TEST_F (Deletion, asksNothingWithoutAPresetFile)
{
    const auto folderPath = folder.get().getChildFile ("Bank");
    folderPath.createDirectory();
    const auto notAPreset = test::writeFile (folder.get(), "notes.txt", "keep me");

    // A bare name, an empty path, a file name without a folder, a folder, a file that is not .mvp,
    // and a missing .mvp: each gives an empty File, and ask() returns false without a question.
    const juce::String cases[] { "Init", "", "Hall.mvp", folderPath.getFullPathName(), notAPreset.getFullPathName(),
                                 folder.get().getChildFile ("Gone.mvp").getFullPathName() };

    for (const auto& path : cases)
    {
        SCOPED_TRACE (path);
        processor.currentPresetPath = path;
        EXPECT_EQ (CurrentPresetDeletion::getDeletableFile (processor), juce::File());
        EXPECT_FALSE (deletion->ask());
        EXPECT_TRUE (interaction.questions.empty());
    }

    EXPECT_TRUE (notAPreset.existsAsFile());
}

TEST_F (Deletion, theAnswerActsOnThePresetItAskedAbout)
{
    const auto other = test::writeFile (folder.get(), "Plate.mvp", "<VeskConvolver2_SETTINGS/>");
    ASSERT_TRUE (deletion->ask());
    // The preset to delete is fixed when ask() runs, so a later change of path does not redirect
    // the answer.
    processor.currentPresetPath = other.getFullPathName(); // another preset loaded meanwhile

    interaction.answer (true);

    EXPECT_FALSE (preset.exists());
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (Deletion, anAnswerAfterTheEditorClosedDoesNothing)
{
    ASSERT_TRUE (deletion->ask());
    // Destroying the deletion while its question is open must cut it off from the later answer.
    deletion.reset(); // the host closes the editor, and the window with it

    interaction.answer (true);

    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_EQ (answered, 0);
    EXPECT_TRUE (interaction.messages.empty());
}
