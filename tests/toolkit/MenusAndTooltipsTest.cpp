/*
 * Checks where KestraLookAndFeel puts popup menus and tooltips and how large they are. Pure
 * geometry tests cover tooltip placement per pointer quadrant, clamping to the parent, and sizing
 * a huge tip by its ShownText message form. Further geometry tests cover choosing a menu's parent
 * by walking up from the target and building combo-box menu options. The EmbeddedEditor fixture
 * then creates real windows, with the editor parented to a host window's native handle. With those
 * windows it checks that a menu and a tooltip become children of the editor rather than new
 * desktop windows.
 */
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/ShownText.h"

#include "support/TestHelpers.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// Where popup menus and tooltips go: inside the editor, away from the pointer; how much of a
// long tip shows.

TEST (Tooltips, placedAwayFromThePointerInEachQuadrant)
{
    kestra::KestraLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 1100, 700);
    const juce::String tip ("Pre-delay of the impulse response");

    const struct
    {
        juce::Point<int> pointer;
        bool left, above;
    } cases[] { { { 200, 150 }, false, false }, { { 900, 150 }, true, false },
                { { 200, 600 }, false, true }, { { 900, 600 }, true, true } };

    // Reference width is taken with the pointer at the parent's centre. Every quadrant must give
    // the same width, so placement moves the tip without resizing it.
    const auto size = lookAndFeel.getTooltipBounds (tip, { 550, 350 }, parent).getWidth();
    ASSERT_GT (size, 18);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pointer.toString());
        const auto bounds = lookAndFeel.getTooltipBounds (tip, c.pointer, parent);
        EXPECT_EQ (bounds.getWidth(), size);
        // The tip sits 24 px right of a pointer in the left half, or ends 12 px left of one in the
        // right half. For pointer (900,600), for example, the right edge is 888 and the bottom is
        // 594.
        EXPECT_EQ (c.left ? bounds.getRight() : bounds.getX(), c.left ? c.pointer.x - 12 : c.pointer.x + 24);
        EXPECT_EQ (c.above ? bounds.getBottom() : bounds.getY(), c.above ? c.pointer.y - 6 : c.pointer.y + 6);
    }
}

TEST (Tooltips, keptInsideTheParentArea)
{
    kestra::KestraLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (10, 20, 300, 200);

    // The parent is offset to (10,20), and the pointers sit near its right edge, near its
    // bottom-left corner and at its centre. Each resulting box must lie wholly inside the parent.
    for (const auto& pointer : { juce::Point<int> (300, 30), juce::Point<int> (12, 215), juce::Point<int> (150, 100) })
    {
        SCOPED_TRACE (pointer.toString());
        EXPECT_TRUE (parent.contains (lookAndFeel.getTooltipBounds ("A tip that is quite long indeed", pointer, parent)));
    }
}

TEST (Tooltips, aTipNamingAHugeTextShowsAsAMessage)
{
    kestra::KestraLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 1100, 700);
    // Four million characters, then a newline and a second line.
    const auto tip = "/irs/" + juce::String::repeatedString ("W", 4000000) + ".wav\nnot loaded";

    // The tip's bounds must equal those of its ShownText::message form, so it is sized by that
    // message rather than by its full text.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 100, 100 }, parent),
               lookAndFeel.getTooltipBounds (kestra::ShownText::message (tip), { 100, 100 }, parent));

    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    // There is no assertion here: the test requires only that drawing the huge tip returns.
    lookAndFeel.drawTooltip (g, tip, 400, 300);
}

TEST (PopupMenus, parentedInsideTheEditorAboveTheTarget)
{
    kestra::KestraLookAndFeel lookAndFeel;
    // Children are added hidden with addChildComponent, since only the parent chain matters for
    // these checks.
    juce::Component page, room, view, switchBox, materialSwitch ("MaterialSwitch"), fallback;
    page.addChildComponent (room);
    room.addChildComponent (view);
    view.addChildComponent (switchBox);
    switchBox.addChildComponent (materialSwitch);

    juce::Component knob ("knob"), shallow ("MaterialSwitch"), orphan;
    view.addChildComponent (knob);
    room.addChildComponent (shallow);

    const auto parentFor = [&] (juce::Component* target) {
        return lookAndFeel.getParentComponentForMenuOptions (
            juce::PopupMenu::Options().withTargetComponent (target).withParentComponent (&fallback));
    };

    // An ordinary target gets its own parent, while a component named "MaterialSwitch" with three
    // ancestors gets the one three levels up. Here that is page, above view and switchBox.
    EXPECT_EQ (parentFor (&knob), &view);
    EXPECT_EQ (parentFor (&materialSwitch), &page);
    EXPECT_EQ (parentFor (&shallow), &room);      // too few ancestors: its own parent
    EXPECT_EQ (parentFor (&orphan), &fallback);   // no parent: the options' parent
    EXPECT_EQ (parentFor (nullptr), &fallback);

    {
        auto deleted = std::make_unique<juce::Component>();
        view.addChildComponent (*deleted);
        const auto options = juce::PopupMenu::Options().withTargetComponent (deleted.get()).withParentComponent (&fallback);
        deleted.reset();
        // A target deleted after the options were built yields the options' parent.
        EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (options), &fallback);
    }
}

TEST (PopupMenus, comboBoxMenusAsWideAsTheBox)
{
    kestra::KestraLookAndFeel lookAndFeel;

    // Only the exact name "NoiseType" allows two columns; "Type" and lower-case "noisetype" get
    // one.
    for (const auto& [name, columns] : { std::pair { "NoiseType", 2 }, std::pair { "Type", 1 }, std::pair { "noisetype", 1 } })
    {
        SCOPED_TRACE (name);
        juce::ComboBox box (name);
        juce::Label label;
        box.setSize (173, 22);
        label.setSize (170, 19);

        const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getTargetComponent(), &box);
        // The minimum width comes from the box (173), not the label (170), while the item height
        // comes from the label (19). Item 0 and id 0 mean nothing is preselected or scrolled to.
        EXPECT_EQ (options.getMinimumWidth(), 173);
        EXPECT_EQ (options.getMaximumNumColumns(), columns);
        EXPECT_EQ (options.getStandardItemHeight(), 19);
        EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
        EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    }
}

/** An editor embedded in a host's window, the way plug-in clients attach it. */
class EmbeddedEditor : public ::testing::Test
{
protected:
    // Skips without a display. Otherwise it puts the host on the desktop, then adds the editor to
    // the desktop with the host's peer handle as native parent, and puts a button in it as the
    // menu target.
    void SetUp() override
    {
        if (! vesk::test::hasDisplay())
            GTEST_SKIP() << "no X display";

        host.setBounds (50, 50, 800, 600);
        host.addToDesktop (0);
        host.setVisible (true);

        editor.setLookAndFeel (&lookAndFeel);
        editor.setBounds (0, 0, 700, 500);
        editor.addToDesktop (0, host.getPeer()->getNativeHandle());
        editor.setVisible (true);

        button.setBounds (20, 20, 120, 30);
        editor.addAndMakeVisible (button);
    }

    // Dismisses menus and pumps until none remains before detaching the style, so no menu is left
    // running when the components go away. pumpUntil's result is ignored here.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        vesk::test::pumpUntil ([this] { return findMenu() == nullptr; });
        editor.setLookAndFeel (nullptr);
    }

    // Looks only at the editor's direct children, returning the first named "menu" or nullptr.
    juce::Component* findMenu() const
    {
        for (auto* child : editor.getChildren())
            if (child->getName() == "menu")
                return child;

        return nullptr;
    }

    kestra::KestraLookAndFeel lookAndFeel;
    juce::Component host, editor;
    juce::TextButton button { "Options" };
};

TEST_F (EmbeddedEditor, popupMenuOpensInsideTheEditor)
{
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (1, "Load Image");
    menu.addItem (2, "Unload Image");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));

    // The menu is looked for right after showMenuAsync without pumping, so it must already be
    // attached to the editor.
    auto* shown = findMenu();
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_FALSE (shown->isOnDesktop());
    EXPECT_TRUE (editor.getLocalBounds().contains (shown->getBounds()));
    // The unchanged desktop count proves no separate window was opened for the menu.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

TEST_F (EmbeddedEditor, tooltipShowsInsideTheEditor)
{
    // A delay of 0 and an explicit displayTip show the tip immediately, without waiting for the
    // mouse.
    juce::TooltipWindow tips (&editor, 0);
    const juce::String tip ("Open Photo");
    const juce::Point<int> pointer (600, 420);

    tips.displayTip (editor.localPointToGlobal (pointer), tip);

    EXPECT_EQ (tips.getParentComponent(), &editor);
    EXPECT_FALSE (tips.isOnDesktop());
    EXPECT_TRUE (tips.isVisible());
    // The pointer goes to global coordinates and back to editor-local ones. At (600,420) in a
    // 700×500 editor it falls in the lower-right, so the tip lands above and to the left.
    EXPECT_EQ (tips.getBounds(), lookAndFeel.getTooltipBounds (tip, editor.getLocalPoint (nullptr, editor.localPointToGlobal (pointer)),
                                                               editor.getLocalBounds()));
    EXPECT_LT (tips.getBounds().getRight(), pointer.x);
    EXPECT_LT (tips.getBounds().getBottom(), pointer.y);
}
