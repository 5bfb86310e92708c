/*
 * Exercises the page's two name panels, one for a new bank and one for a new category, on a page
 * built after a Plates bank folder is added to the banks root. Helpers drive a panel as a person
 * would: typing sets the editor text with notification and pumps pending messages. Confirming
 * opens the panel, types, presses return and then flushes the panel's own pending change messages
 * before the page's result is checked. Refusals are seen as messages collected by the interaction
 * object, each with a title and a text.
 */
#include "BrowserPageTestSupport.h"
#include "library/BankCategories.h"
#include "processor/SettingsFileLock.h"

// The name panels for a new bank and a new category, and what the page makes of their names.

using namespace vesk::test;

namespace
{
struct AddPanels : BrowserPageFixture
{
    AddPanels()
    {
        // The folder is made before makePage so that the bank list built with the page already
        // holds Plates alongside Halls.
        makeFolder (banksRoot, "Plates");
        makePage();
    }

    /** Types the name into the panel as the person would and lets the editor tell of it. */
    static void type (AddWindow& panel, const juce::String& name)
    {
        panel.nameEditor.setText (name, true);
        // Pumping lets whatever the text change queued, such as the save button's state, settle
        // before the caller checks it.
        pumpPending();
    }

    /** Opens the panel, types the name and confirms it; the page then acts on it. */
    void confirm (AddWindow& panel, const juce::String& name)
    {
        panel.open();
        type (panel, name);
        panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpPending();
        // This delivers any change message the panel broadcast on return right away, so the page
        // has acted on the name before the caller looks.
        panel.dispatchPendingMessages();
    }

    /** Confirms each name and expects one message with the title and a text holding the case's part. */
    void expectRefused (AddWindow& panel, const juce::String& title, std::initializer_list<Refusal> refusals)
    {
        for (const auto& refusal : refusals)
        {
            SCOPED_TRACE (refusal.name.quoted());
            // The list is cleared for each case, so every name must produce exactly one message of
            // its own.
            interaction->messages.clear();
            confirm (panel, refusal.name);

            ASSERT_EQ (interaction->messages.size(), 1u);
            EXPECT_EQ (interaction->messages[0].title, title);
            EXPECT_TRUE (interaction->messages[0].text.contains (refusal.messagePart)) << interaction->messages[0].text;
        }
    }
};
} // namespace

TEST_F (AddPanels, eachPanelCoversThePageWithItsCardInPlace)
{
    for (auto* panel : { &page->addBankWindow, &page->addCategoryWindow })
    {
        SCOPED_TRACE (panel->kind);
        panel->open();
        // The bank card sits at x 10 and the category card at x 120, both at y 120 and 230 by 108
        // in size. The editor and the save button keep fixed offsets inside the card; for example,
        // the category editor lands at x 136.
        const auto x = panel->kind == "bank" ? 10 : 120;

        EXPECT_TRUE (panel->isVisible());
        EXPECT_EQ (panel->getBounds(), page->getLocalBounds());
        EXPECT_EQ (panel->getCardBounds(), juce::Rectangle<int> (x, 120, 230, 108));
        // The click guard covers exactly the card.
        EXPECT_EQ (panel->clickGuard.getBounds(), panel->getCardBounds());
        EXPECT_EQ (panel->nameEditor.getBounds(), juce::Rectangle<int> (x + 16, 158, 200, 24));
        EXPECT_EQ (panel->saveButton.getBounds(), juce::Rectangle<int> (x + 132, 192, 82, 22));
        EXPECT_EQ (panel->titleLabel.getText(), "New " + panel->kind + " name:");
        panel->close();
    }
}

TEST_F (AddPanels, saveIsEnabledOnlyWithANameAndAnEmptyNameConfirmsNothing)
{
    auto& panel = page->addBankWindow;
    ChangeCounter confirmations (panel);
    panel.open();
    EXPECT_FALSE (panel.saveButton.isEnabled());

    type (panel, "Live");
    EXPECT_TRUE (panel.saveButton.isEnabled());

    type (panel, "");
    EXPECT_FALSE (panel.saveButton.isEnabled());
    // With an empty name, return leaves the panel open, and the counter later reports no
    // confirmation.
    panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpPending();
    EXPECT_TRUE (panel.isVisible());

    type (panel, "Live");
    // Closing and reopening clears the typed text, so the save button goes back to disabled.
    panel.close();
    panel.open();
    EXPECT_EQ (panel.nameEditor.getText(), "");
    EXPECT_FALSE (panel.saveButton.isEnabled()) << "a panel shown again starts empty";

    EXPECT_EQ (confirmations.deliver(), 0);
}

TEST_F (AddPanels, cancelEscapeAndAClickOutsideTheCardCloseIt)
{
    auto& panel = page->addCategoryWindow;

    const std::function<void()> ways[] {
        [&] { panel.cancelButton.triggerClick(); pumpPending(); },
        [&] { panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); pumpPending(); },
        [&] { panel.mouseDown (mouseEventOn (panel, { 5.0f, 5.0f }, { 5.0f, 5.0f })); },
    };

    for (const auto& closeIt : ways)
    {
        panel.open();
        ASSERT_TRUE (panel.isVisible());
        closeIt();
        EXPECT_FALSE (panel.isVisible());
    }

    // A click on the card lands on its guard, never on the panel.
    panel.open();
    // Hit-testing five pixels inside the card's top-left corner finds the guard, so a click on the
    // card never reaches the panel's mouseDown, which would close it.
    EXPECT_EQ (panel.getComponentAt (panel.getCardBounds().getTopLeft() + juce::Point<int> (5, 5)), &panel.clickGuard);
}

TEST_F (AddPanels, aNewBankIsMadeListedAndNotSelected)
{
    confirm (page->addBankWindow, "Live Rooms");

    EXPECT_TRUE (interaction->messages.empty());
    EXPECT_TRUE (banksRoot.getChildFile ("Live Rooms").isDirectory());
    EXPECT_TRUE (page->bankList.getBanks().names.contains ("Live Rooms"));
    // The new bank is listed, but the selection stays on Halls.
    EXPECT_EQ (page->bankList.selectedBankName, "Halls");
    EXPECT_FALSE (page->addBankWindow.isVisible());
}

TEST_F (AddPanels, aBankNameThatCantBeAFolderOrIsTakenIsRefused)
{
    // Each name must be refused with a text naming its problem: Halls is taken, halls/sub holds a
    // slash, ".." and ".hidden" are refused with the dot quoted, and blanks count as empty.
    expectRefused (page->addBankWindow, "Problem creating Bank",
                   { { "Halls", "already exists" }, { "halls/sub", "\"/\"" }, { "..", "\".\"" }, { ".hidden", "\".\"" },
                     { "   ", "empty" } });

    EXPECT_EQ (page->bankList.getBanks().names, juce::StringArray ({ "Halls", "Plates" }));
    // No folder named halls appears, so the name with a slash made nothing on disk.
    EXPECT_FALSE (banksRoot.getChildFile ("halls").exists());
}

TEST_F (AddPanels, aNewCategoryJoinsTheBankAndItsSettingsFile)
{
    confirm (page->addCategoryWindow, "Chambers");

    EXPECT_TRUE (interaction->messages.empty());
    EXPECT_EQ (page->categoryList.categories.names, juce::StringArray ("Chambers"));
    // The name reaches the bank's settings file, the category list and the browser table.
    EXPECT_EQ (vesk::library::BankCategories::readNames (bank.getChildFile ("settings.mvs")), juce::StringArray ("Chambers"));
    EXPECT_EQ (page->browser.categoryNames, juce::StringArray ("Chambers")) << "the table offers it at once";
}

// The host's thread hands the new category over and goes on: while another instance holds the
// bank's lock, nothing waits for it and nothing is refused; once the lock is free the category
// is added, and the page shows it.
TEST_F (AddPanels, aCategoryAddedWhileTheBankIsLockedIsAddedOnceTheLockIsFree)
{
    const auto settings = bank.getChildFile ("settings.mvs");

    {
        // This lock on the same settings file holds the lock the page's write needs for as long as
        // this scope lasts.
        const kestra::SettingsFileLock anotherInstance (settings);
        ASSERT_TRUE (anotherInstance.isLocked());

        auto& panel = page->addCategoryWindow;
        panel.open();
        type (panel, "Chambers");
        panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The message loop runs for twenty milliseconds with the lock held; in that time nothing
        // may be written and no refusal may be posted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_TRUE (interaction->messages.empty()) << "refused while the other instance held the lock";
        EXPECT_TRUE (vesk::library::BankCategories::readNames (settings).isEmpty());
    }

    // Once the lock goes with the scope, pumping pending messages lets the queued add go through.
    pumpPending();
    EXPECT_TRUE (interaction->messages.empty());
    EXPECT_EQ (vesk::library::BankCategories::readNames (settings), juce::StringArray ("Chambers"));
    EXPECT_EQ (page->categoryList.categories.names, juce::StringArray ("Chambers"));
    EXPECT_EQ (page->categoryList.getRowName (0), "Chambers");
    EXPECT_EQ (page->browser.categoryNames, juce::StringArray ("Chambers")) << "the table offers it";
}

TEST_F (AddPanels, aCategoryNameIsCheckedLikeAnyLibraryName)
{
    confirm (page->addCategoryWindow, "Rooms");
    interaction->messages.clear();

    // "ROOMS" clashes with Rooms whatever the case. The category check also refuses a vertical
    // bar, which separates names in the stored list.
    expectRefused (page->addCategoryWindow, "Problem creating Category",
                   { { "Rooms", "already exists" }, { "ROOMS", "already exists" }, { "A/B", "\"/\"" }, { "..", "\".\"" },
                     { ".x", "\".\"" }, { "A|B", "\"|\"" }, { " ", "empty" } });

    EXPECT_EQ (page->categoryList.categories.names, juce::StringArray ("Rooms"));
}

TEST_F (AddPanels, anOpenPanelDimsThePageAroundItsCard)
{
    // onTable lies outside the bank card, which spans x 10 to 240 and y 120 to 228, while onCard
    // lies just inside it.
    const juce::Point<int> onTable (700, 200), onCard (20, 130);
    const auto before = page->createComponentSnapshot (page->getLocalBounds()).getPixelAt (onTable.x, onTable.y);

    page->addBankWindow.open();
    // Passing true moves the animated components to their final state, so the snapshot shows the
    // panel fully in place.
    page->addBankWindow.animator.cancelAllAnimations (true);
    const auto image = page->createComponentSnapshot (page->getLocalBounds());
    const auto dimmed = image.getPixelAt (onTable.x, onTable.y);

    // Outside the card the page must show at three quarters of its former brightness, within 0.02.
    EXPECT_NEAR (dimmed.getBrightness(), before.getBrightness() * 0.75f, 0.02f);
    // Within the card, the red channel must come within 2 of the card colour's red.
    EXPECT_NEAR (image.getPixelAt (onCard.x, onCard.y).getRed(), juce::Colour (0xff202020).getRed(), 2) << "the card is nearly opaque";
}
