/*
 * Each test opens an IRSpaceSimulator page in the fixture's holder and checks it through its child
 * components. Layout is checked as exact bounds after resized. Toggle clicks are counted as action
 * messages, after the pending messages are pumped. Popups are found by the child named "menu"
 * under a given parent. The partner link's single menu item runs a fake opener.
 */
#include "generator/IRSpaceSimulator.h"
#include "support/ActionCounter.h"
#include "support/FakeOpener.h"
#include "support/TestHelpers.h"
#include "toolkit/SafeOpener.h"

#include "SpaceSimPageFixture.h"

#include <gtest/gtest.h>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace spaceSimPageTests
{
// The SPACE SIM page's layout, its slot choice and messages to the window, where its menus
// open, and the partner link.

namespace
{
using namespace vesk::test::spacesim;
using vesk::test::ActionCounter;

// Each test constructs its own fixture, with its own engine, holder and fake interaction.
struct Page : ::testing::Test, PageFixture
{
};

// Counts only direct children, so labels inside the room editor are not counted.
int countLabels (const juce::Component& parent)
{
    int count = 0;

    for (auto* child : parent.getChildren())
        count += dynamic_cast<juce::Label*> (child) != nullptr ? 1 : 0;

    return count;
}

// Gives the first direct child named "menu", or null, which shows where a popup was attached.
juce::Component* findMenu (const juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == "menu")
            return child;

    return nullptr;
}
} // namespace

TEST_F (Page, layoutPlacesTheExportSectionOnce)
{
    auto& p = open();
    p.resized();

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { p.roomEditor.get(), { 6, 23, 783, 223 } },
        { &p.outputPathEditor, { 822, 57, 200, 24 } },
        { &p.browseButton, { 1028, 59, 26, 21 } },
        { &p.generateButton, { 964, 100, 90, 30 } },
        { &p.loadIr1Toggle, { 824, 90, 110, 22 } },
        { &p.loadIr2Toggle, { 824, 120, 110, 22 } },
        { &p.autoGenerateToggle, { 824, 150, 120, 22 } },
        { &p.progressBar, { 822, 185, 236, 8 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();

    // The generate button's right edge, 964 + 90, lines up with the browse button's, 1028 + 26.
    EXPECT_EQ (p.generateButton.getRight(), 1054);
    EXPECT_EQ (countLabels (p), 2) << "the title and EXPORT, once";

    // Idle, the progress bar draws nothing.
    EXPECT_GE (p.progressBar.progress, 1.0);
    // With nothing rendered and nothing typed, both files are the default juce::File.
    EXPECT_EQ (p.getOutputFile(), juce::File());
    EXPECT_EQ (p.getTargetFile(), juce::File());
}

TEST_F (Page, theSlotChoiceAndAutoGenerateAskTheWindowToSaveGeneratorValues)
{
    auto& p = open();
    ActionCounter actions (p);
    EXPECT_EQ (p.getChosenSlot(), 0);
    EXPECT_FALSE (p.autoGenerateToggle.getToggleState());

    struct Click
    {
        juce::ToggleButton* toggle;
        int slot;
    };

    // Clicking IR 2 twice still sends a message each time, and the auto-generate click leaves the
    // slot at 1.
    const Click clicks[] { { &p.loadIr2Toggle, 1 }, { &p.loadIr2Toggle, 1 }, { &p.autoGenerateToggle, 1 }, { &p.loadIr1Toggle, 0 },
                           { &p.loadIr2Toggle, 1 } };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.toggle->getButtonText());
        const auto before = actions.messages.size();
        click.toggle->triggerClick();
        // The message arrives through the message queue, so it is pumped before counting.
        pumpPending();
        EXPECT_EQ (p.getChosenSlot(), click.slot);
        EXPECT_EQ (actions.messages.size(), before + 1);
        EXPECT_EQ (actions.messages.getReference (before), "SaveGeneratorParameters");
    }

    // Laying the page out again keeps the person's choice.
    p.setBounds (10, 10, PageFixture::width, PageFixture::height + 1);
    // A new height forces a new layout, and the toggles must keep their states through it.
    EXPECT_EQ (p.getChosenSlot(), 1);
    EXPECT_TRUE (p.autoGenerateToggle.getToggleState());
}

TEST_F (Page, materialMenusOpenOnThePagesHolderAndTheLinkMenuInTheEditor)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    // The holder goes on the desktop so that the page's popups have a window to open in.
    holder.addToDesktop (0);
    holder.setVisible (true);
    auto& p = open();

    auto& selector = p.roomEditor->materialSwitch->selectors[0];
    ASSERT_EQ (selector.getName(), "MaterialSwitch");
    selector.showPopup();
    // The material menu attaches to the holder, not to the room editor.
    ASSERT_TRUE (waitUntil ([this] { return findMenu (holder) != nullptr; }, 5000));
    EXPECT_EQ (findMenu (*p.roomEditor), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([this] { return findMenu (holder) == nullptr; }, 5000));

    auto& link = p.roomEditor->partnerLink;
    link.mouseDown (mouseEventAt (link, { 10.0f, 10.0f }));
    // The partner link's menu, unlike the material menu, attaches inside the room editor.
    ASSERT_TRUE (waitUntil ([&p] { return findMenu (*p.roomEditor) != nullptr; }, 5000));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&p] { return findMenu (*p.roomEditor) == nullptr; }, 5000));

    // The page is dropped before the holder leaves the desktop.
    ownedPage.reset();
    holder.removeFromDesktop();
}

TEST (PartnerLink, itsOneItemOpensTheFixedAddressInTheBrowser)
{
    // Exactly one item with ID 1, enabled and unticked.
    const auto menu = PartnerLinkComponent::createMenu();
    juce::PopupMenu::MenuItemIterator item (menu);
    ASSERT_TRUE (item.next());
    EXPECT_EQ (item.getItem().itemID, 1);
    EXPECT_EQ (item.getItem().text, PartnerLinkComponent::menuItemText);
    EXPECT_TRUE (item.getItem().isEnabled);
    EXPECT_FALSE (item.getItem().isTicked);
    EXPECT_FALSE (item.next());

    EXPECT_TRUE (juce::String (PartnerLinkComponent::address).startsWith ("https://"));
    EXPECT_TRUE (kestra::SafeOpener::isOpenableLink (PartnerLinkComponent::address));

    vesk::test::ScopedTempFolder folder;
    // The fake opener in a temporary folder records the arguments it was called with, so no
    // browser opens.
    vesk::test::FakeXdgOpen opener (folder.get());
    PartnerLinkComponent link;
    EXPECT_TRUE (link.logo.isValid());

    link.menuItemChosen (1);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray ({ "1", PartnerLinkComponent::address }));
}
} // namespace spaceSimPageTests
