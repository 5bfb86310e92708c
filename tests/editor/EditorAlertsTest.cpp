/*
 * Checks that alerts raised in the open editor from real paths (the save window, system
 * interactions, the options menu, a bank's remove button) appear as AlertOverlay children of the
 * plugin window. Each test finds the overlay, checks its title and text, and maps the card's areas
 * into the editor's pixels to check position and fit. It then clicks a button and pumps the
 * message loop until a SafePointer to the overlay goes null. That way no alert is still shown when
 * the next one is looked for.
 */
#include "MenuTestSupport.h"
#include "OpenEditorTest.h"
#include "library/BrowserInteraction.h"
#include "library/LibraryTestSupport.h"
#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"
#include "support/MessageFamilies.h"
#include "support/ScopedMount.h"
#include "toolkit/AlertOverlay.h"
#include "toolkit/ShownText.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <optional>

// Alerts of the open editor: shown inside it, centred, whole, at every size of the editor.

namespace
{
using kestra::AlertOverlay;

class EditorAlerts : public vesk::test::OpenEditorTest
{
protected:
    // The last overlay in the window's child order, or nullptr when there is none.
    AlertOverlay* shownAlert() const
    {
        const auto alerts = shownAlerts();
        return alerts.isEmpty() ? nullptr : alerts.getLast();
    }

    // Only the window's direct children are searched, so an alert shown in its own desktop window
    // is not found; that is what "inside the editor" means here.
    juce::Array<AlertOverlay*> shownAlerts() const
    {
        juce::Array<AlertOverlay*> found;

        for (auto* child : window->getChildren())
            if (auto* overlay = dynamic_cast<AlertOverlay*> (child))
                found.add (overlay);

        return found;
    }

    /** The area in the editor's own pixels. */
    juce::Rectangle<float> inEditor (juce::Component& component, juce::Rectangle<float> area) const
    {
        // getLocalArea follows the components' transforms, so a card scaled with the editor
        // reports its size in the editor's pixels.
        return editor->getLocalArea (&component, area);
    }
};
} // namespace

TEST_F (EditorAlerts, aRefusalIsCentredAndWholeAtEveryScale)
{
    for (const auto scale : { 0.5, 1.0, 1.5, 2.0 })
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (VeskConvolver2PluginWindow::designWidth * scale),
                         juce::roundToInt (VeskConvolver2PluginWindow::designHeight * scale));

        auto& saveWindow = window->browserWrapper.saveWindow;
        // An empty name makes savePreset refuse, which raises the alert under test.
        saveWindow.nameEditor.clear();
        saveWindow.savePreset();

        // The SafePointer becomes null when the overlay is deleted, which is what the pump after
        // the click waits for.
        juce::Component::SafePointer<AlertOverlay> alert (shownAlert());
        ASSERT_NE (alert, nullptr) << "the alert is not inside the editor";
        EXPECT_EQ (alert->title, "Problem saving Preset");
        EXPECT_EQ (alert->message, "Please insert a name for the Preset");

        const auto editorArea = editor->getLocalBounds().toFloat();
        const auto card = inEditor (alert->card, alert->card.getLocalBounds().toFloat());
        EXPECT_NEAR (card.getCentreX(), editorArea.getCentreX(), 1.0);
        EXPECT_NEAR (card.getCentreY(), editorArea.getCentreY(), 1.0);
        EXPECT_TRUE (editorArea.contains (card)) << card.toString();
        // The card keeps its own size and is scaled by a transform: at 0.5, a card 400 of its own
        // pixels wide spans 200 of the editor's.
        EXPECT_NEAR (card.getWidth() / alert->card.getWidth(), scale, 1.0e-3) << "scaled with the editor";

        const auto icon = inEditor (alert->card, alert->getIconArea());
        EXPECT_FALSE (icon.isEmpty());
        // Shrunk by a pixel, so the icon must stay clear of the card's edge and not just touch it.
        EXPECT_TRUE (card.reduced (1.0f).contains (icon)) << icon.toString() << " in " << card.toString();

        for (const auto& text : { alert->getTitleArea(), alert->getMessageArea() })
            EXPECT_TRUE (card.contains (inEditor (alert->card, text)));

        alert->okButton.triggerClick();
        // Waiting for the overlay to go keeps the next scale's shownAlert from finding this one.
        ASSERT_TRUE (vesk::test::pumpUntil ([&alert] { return alert == nullptr; }));
    }
}

// Every message of the settings, writer, trash and import families, as the system words them,
// shows whole at the editor's smallest and largest size: the card grows with the text, within
// the editor, and none of the text is cut or lies under the button.
TEST_F (EditorAlerts, everyMessageOfTheSettingsWriterTrashAndImportFamiliesShowsWhole)
{
    vesk::test::ScopedTempFolder folder;
    const auto messages = vesk::test::makeFamilyMessages (folder.get());
    // makeFamilyMessages produces the messages from real operations on the temporary folder; fewer
    // than 15 would mean families are missing.
    ASSERT_GE (messages.size(), 15u);

    // Only the smallest and largest editor sizes are checked, where wrapping and clipping differ
    // most.
    for (const auto scale : { 0.5, 2.0 })
    {
        editor->setSize (juce::roundToInt (VeskConvolver2PluginWindow::designWidth * scale),
                         juce::roundToInt (VeskConvolver2PluginWindow::designHeight * scale));

        for (const auto& m : messages)
        {
            SCOPED_TRACE (m.id + " at " + juce::String (scale));
            ASSERT_TRUE (m.text.isNotEmpty());
            // An ellipsis would mean the text was already cut before it reached the alert.
            EXPECT_FALSE (m.text.containsChar (kestra::ShownText::ellipsis)) << "the system's own text is whole";

            // Notices go through the processor's interaction, and the rest through the browser's
            // with a warning or info icon, so both routes into the overlay are covered.
            if (m.isNotice)
                SystemUserInteraction (&processor).showNotice (m.title, m.text);
            else
                vesk::library::SystemBrowserInteraction (&window->browserWrapper)
                    .showMessage (m.warns ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon, m.title, m.text);

            juce::Component::SafePointer<AlertOverlay> alert (shownAlert());
            ASSERT_NE (alert, nullptr);
            EXPECT_EQ (alert->title, m.title);
            EXPECT_EQ (alert->message, m.text) << "shown whole";

            const auto card = inEditor (alert->card, alert->card.getLocalBounds().toFloat());
            const auto messageArea = inEditor (alert->card, alert->getMessageArea());
            const auto buttonsTop = inEditor (alert->card, alert->okButton.getBounds().toFloat()).getY();
            EXPECT_TRUE (editor->getLocalBounds().toFloat().contains (card)) << card.toString();
            EXPECT_TRUE (card.contains (messageArea)) << messageArea.toString() << " in " << card.toString();
            // The message must end above the OK button's top, so no text lies under the button.
            EXPECT_LE (messageArea.getBottom(), buttonsTop);

            alert->okButton.triggerClick();
            ASSERT_TRUE (vesk::test::pumpUntil ([&alert] { return alert == nullptr; }));
        }
    }
}

TEST_F (EditorAlerts, theMissingIrQuestionAppearsInTheOpenEditorWithoutAWindowManager)
{
    SystemUserInteraction interaction (&processor);
    std::optional<bool> answer;
    // The optional tells "not answered yet" apart from an answer of no.
    interaction.showMissingIrPrompt (0, "IR 1 not found", "The IR \"room.wav\" doesn't exists.", [&answer] (bool ok) { answer = ok; });

    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->title, "IR 1 not found");
    // Showing the question must not call back before a button is clicked.
    EXPECT_FALSE (answer.has_value()) << "answered before the person did";

    alert->okButton.triggerClick();
    ASSERT_TRUE (vesk::test::pumpUntil ([&answer] { return answer.has_value(); }));
    EXPECT_TRUE (*answer);

    // With the editor closed the question falls back to the framework's box, which a bare
    // display does not get: answered no at once.
    editor.reset();
    answer.reset();
    interaction.showMissingIrPrompt (0, "IR 1 not found", "The IR \"room.wav\" doesn't exists.", [&answer] (bool ok) { answer = ok; });
    // No pump here: the answer must already be set when the call returns.
    ASSERT_TRUE (answer.has_value());
    EXPECT_FALSE (*answer);
}

TEST_F (EditorAlerts, aQuestionQuotingAHugePathShowsAFewBoundedLinesAndItsQuestion)
{
    // As the processor asks for a missing IR, quoting the path it was given.
    const auto path = "/irs/" + juce::String::repeatedString ("p", 1000000) + ".wav";
    const auto message = "The IR \"" + path.fromLastOccurrenceOf ("/", false, false) + "\" doesn't exists.\n\nOriginal path: " + path
                         + "\n\nDo you want to locate it?";

    SystemUserInteraction interaction (&processor);
    interaction.showMissingIrPrompt (0, "IR 1 not found", message, [] (bool) {});

    juce::Component::SafePointer<AlertOverlay> alert (shownAlert());
    ASSERT_NE (alert, nullptr);

    const auto lines = juce::StringArray::fromLines (alert->message);
    // The shown message is cut to at most maximumAlertLines lines of at most maximumAlertLineChars
    // each. Its start and its closing question survive the cut.
    EXPECT_LE (lines.size(), TextLimits::maximumAlertLines);

    for (const auto& line : lines)
        EXPECT_LE (line.length(), TextLimits::maximumAlertLineChars);

    EXPECT_EQ (lines[lines.size() - 1], "Do you want to locate it?");
    EXPECT_TRUE (lines.joinIntoString ("\n").startsWith ("The IR \"ppp"));

    const auto editorArea = editor->getLocalBounds().toFloat();
    EXPECT_TRUE (editorArea.contains (inEditor (alert->card, alert->card.getLocalBounds().toFloat())));
    vesk::test::snapshot (*editor);

    // A question has a cancel button, and closing with it leaves the callback's answer unused.
    alert->cancelButton.triggerClick();
    ASSERT_TRUE (vesk::test::pumpUntil ([&alert] { return alert == nullptr; }));
}

// A snapshot that holds more than a preset may (one a state from outside brought) does nothing
// when recalled from the options menu, and says why in the editor.
TEST_F (EditorAlerts, aSnapshotThatCanNotBeRecalledSaysWhyFromTheOptionsMenu)
{
    // A known wet value, so the test can see that the failed recall changed nothing.
    processor.wetParameter->setValueNotifyingHost (0.4f);
    // Slot index 2, shown as "3" in the menu, gets one more repeat than the limit allows: if
    // maximumSnapshotEntryChars were 1000, 251 repeats of four characters would give 1004.
    processor.snapshots.set (2, juce::String::repeatedString ("QUJD", (int) PresetDocument::maximumSnapshotEntryChars / 4 + 1));

    window->initMorePopupMenu (false);
    const auto* recall = vesk::test::menuItemAt (window->morePopupMenu, { "Snapshots", "Recall", "3" });
    ASSERT_NE (recall, nullptr);
    ASSERT_TRUE (recall->action != nullptr);
    recall->action();

    juce::Component::SafePointer<AlertOverlay> alert (shownAlert());
    ASSERT_NE (alert, nullptr) << "nothing was said";
    EXPECT_EQ (alert->title, "Problem recalling Snapshot");
    EXPECT_TRUE (alert->message.startsWith ("Snapshot 3 was not recalled: it holds 1.0 MB, more than a preset may")) << alert->message;
    EXPECT_NEAR (processor.wetParameter->getValue(), 0.4f, 1.0e-6f);
    // After a refused recall, no snapshot counts as current.
    EXPECT_EQ (processor.currentSnapshot, -1) << "the top bar shows no snapshot";

    alert->okButton.triggerClick();
    ASSERT_TRUE (vesk::test::pumpUntil ([&alert] { return alert == nullptr; }));
}

// A bank whose folder is the top of a drive (a stick mounted where the bank lives) can never go
// to the trash: its remove button says so at once, in the one alert, titled once, and asks
// nothing first.
TEST_F (EditorAlerts, aBankThatIsADrivesTopFolderIsRefusedBeforeAnyQuestion)
{
    vesk::test::ScopedTempFolder folder;
    const auto stick = folder.get().getChildFile ("Banks/Stick");
    ASSERT_TRUE (stick.createDirectory());
    // A tmpfs on the bank's folder makes that folder the top of a mounted drive.
    const auto mount = vesk::test::ScopedMount::tmpfs (stick, "size=1m");

    // Mounting needs rights the test run may not have, so the test is skipped rather than failed.
    if (! mount.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    const auto preset = vesk::test::writePreset (stick, "Hall");
    auto& banks = window->browserWrapper.bankList;
    // The mount's parent becomes the banks root, so the mounted folder is listed as the only bank.
    banks.banksRoot = stick.getParentDirectory();
    banks.refreshBanks();
    ASSERT_EQ (banks.getBanks().names, juce::StringArray ({ "Stick" }));
    banks.table.selectRow (0);

    banks.removeButton.triggerClick();
    // The refusal comes through the message loop, so the test pumps until it shows.
    ASSERT_TRUE (vesk::test::pumpUntil ([this] { return shownAlert() != nullptr; }));

    juce::Component::SafePointer<AlertOverlay> alert (shownAlert());
    EXPECT_EQ (shownAlerts().size(), 1);
    EXPECT_EQ (alert->title, "Problem deleting Bank");
    EXPECT_EQ (alert->message, "\"" + stick.getFullPathName()
                                   + "\" is the top folder of a drive (a drive is mounted there), so it can't be moved into the trash. "
                                     "Nothing was deleted.");
    // A hidden cancel button marks a refusal that asks nothing.
    EXPECT_FALSE (alert->cancelButton.isVisible()) << "a refusal, not a question";

    alert->okButton.triggerClick();
    ASSERT_TRUE (vesk::test::pumpUntil ([&alert] { return alert == nullptr; }));
    // After OK no confirmation follows, and the preset on the drive stays.
    EXPECT_TRUE (shownAlerts().isEmpty()) << "nothing asked afterwards";
    EXPECT_TRUE (preset.existsAsFile());
}
