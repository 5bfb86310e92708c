/*
 * Drives a KestraBox bound to the processor's eight-choice filter type, or to its filter mode for
 * pictures, through direct mouse calls. Each test reads the selection, the selections the writer
 * was told of and the parameter. Time comes from the fixture's ManualClock: a step changes the
 * selection at once, but changes go out through timers, so tests advance the clock and pump
 * messages before checking what was sent. The same clock times the sync hold-off and the arrows'
 * fades.
 */
#include "toolkit/KestraBox.h"

#include "ControlTestFixture.h"

// The choice box bound to a choice parameter: stepping with its arrows, the rate limit on the
// changes stepping sends, the hold-off that keeps the owner's refresh away, and its pictures.

using namespace vesk::test;

namespace
{
class Box : public ControlWindowTest
{
protected:
    // Called by the fixture to put the box on its window; the writer listens so that it records
    // each selection the box reports.
    void addControls() override
    {
        window.addAndMakeVisible (box);
        box.addListener (&writer);
    }

    /** The box bound to the parameter, one item per choice (id = index + 1), 100 x 22. */
    void bind (kestra::KestraParameterChoice* parameter, bool arrows = true,
               kestra::KestraBox::MiddleClick middle = kestra::KestraBox::MiddleClick::steps)
    {
        // Ids start at 1 because a combo box treats id 0 as no selection.
        for (int i = 0; i < parameter->getChoices().size(); ++i)
            box.addItemWithImage (parameter->getChoices()[i], i + 1);

        // Places the box at 10,10 at 100 x 22, the geometry that every click position below
        // assumes.
        box.setupForParameter (parameter, 10, 10, 100, 22);

        if (arrows)
            box.setArrowVisible (true, -1, middle);
    }

    // y 11 is the box's vertical middle; x 90 lands on the right (forward) part of the 100-wide
    // box and x 10 on the left (back) part.
    void clickAt (int x) { box.mouseDown (mouseAt (box, { (float) x, 11.0f }, leftButton)); }
    void clickForward() { clickAt (90); }
    void clickBack() { clickAt (10); }

    // Declared before the box, so it is constructed before the box and destroyed after it;
    // advancing it is what moves the box's timers in these tests.
    kestra::ControlTimers::ManualClock clock;
    kestra::KestraBox box;
};
} // namespace

TEST_F (Box, stepsWrapSkipDisabledItemsAndCanLeaveOutTheLast)
{
    bind (processor.filterType);

    // For example, forward from 6 with the last item left out wraps to 0, past 7; back from 3 with
    // index 2 disabled lands on 1.
    const struct
    {
        const char* name;
        int start, direction;
        bool excludeLast;
        int disabledIndex, expected;
    } cases[] { { "forward past the end", 7, 1, false, -1, 0 },  { "back past the start", 0, -1, false, -1, 7 },
                { "forward, last left out", 6, 1, true, -1, 0 }, { "back, last left out", 0, -1, true, -1, 6 },
                { "forward over a disabled", 1, 1, false, 2, 3 }, { "back over a disabled", 3, -1, false, 2, 1 },
                { "plain forward", 2, 1, false, -1, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A second between cases keeps each step clear of the previous case's 100 ms limit.
        clock.advance (1000);
        box.excludeLastItem = c.excludeLast;

        // A disabledIndex of -1 leaves every item enabled.
        for (int i = 0; i < box.getNumItems(); ++i)
            box.setItemEnabled (i + 1, i != c.disabledIndex);

        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        c.direction > 0 ? clickForward() : clickBack();
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected);
    }

    // The last case stepped from 2 to 3, and pumping delivers that pending change.
    pumpMessages();
    EXPECT_EQ (processor.filterType->getIndex(), 3); // the last step wrote its item
}

TEST_F (Box, aBurstOfStepsGivesAtMostOneChangePer100MsAndEndsOnTheLastStep)
{
    bind (processor.filterType);
    box.setSelectedItemIndex (0, juce::dontSendNotification);

    // Three clicks within 100 ms: one change at once, one 100 ms after the last click.
    clickForward();
    clock.advance (30);
    clickForward();
    clock.advance (30);
    clickForward();
    pumpMessages();
    // Only the first click's step, index 1, has gone out; the clicks at 30 and 60 ms are held
    // back.
    EXPECT_EQ (writer.selections, juce::Array<int> (1));

    clock.advance (99);
    pumpMessages();
    EXPECT_EQ (writer.selections, juce::Array<int> (1));
    // 100 ms after the third click, the held change sends the latest step, index 3, and 2 is never
    // sent.
    clock.advance (1);
    pumpMessages();
    EXPECT_EQ (writer.selections, juce::Array<int> (1, 3));
    EXPECT_EQ (processor.filterType->getIndex(), 3);

    // Ten clicks 50 ms apart: every click counts, no two changes closer than 100 ms.
    clock.advance (1000);
    writer.selections.clear();
    juce::Array<juce::int64> changeTimes;

    // The clock moves in 10 ms ticks and records the time of each tick that delivered a change,
    // for the spacing check below.
    for (int click = 0; click < 10; ++click)
    {
        clickForward();

        for (int ms = 0; ms < 50; ms += 10)
        {
            const auto before = writer.selections.size();
            clock.advance (10);
            pumpMessages();

            if (writer.selections.size() > before)
                changeTimes.add (clock.now());
        }
    }

    clock.advance (200);
    pumpMessages();

    ASSERT_FALSE (writer.selections.isEmpty());
    // Starting from 3 after the first burst, ten forward steps over eight items end on (3 + 10) %
    // 8 = 5.
    EXPECT_EQ (writer.selections.getLast(), (3 + 10) % 8);
    EXPECT_EQ (box.getSelectedItemIndex(), (3 + 10) % 8);

    for (int i = 1; i < changeTimes.size(); ++i)
        EXPECT_GE (changeTimes[i] - changeTimes[i - 1], 100) << "change " << i;
}

TEST_F (Box, refreshLeavesTheBoxAloneForASecondAfterAStepOrWhileTheListIsOpen)
{
    bind (processor.filterType);
    box.syncFromParameter();
    EXPECT_EQ (box.getSelectedId(), 1);

    clickForward();
    pumpMessages();
    ASSERT_EQ (processor.filterType->getIndex(), 1);

    processor.filterType->setValue (1.0f); // a host moves it meanwhile
    // Right after the step the refresh is ignored, so id 2 stays although the parameter now gives
    // id 8.
    box.syncFromParameter();
    EXPECT_EQ (box.getSelectedId(), 2);
    // Refreshes are ignored until syncHoldOffMs has passed since the step; at exactly that mark
    // the parameter's value comes through.
    clock.advance (kestra::KestraBox::syncHoldOffMs - 1);
    box.syncFromParameter();
    EXPECT_EQ (box.getSelectedId(), 2);
    clock.advance (1);
    box.syncFromParameter();
    EXPECT_EQ (box.getSelectedId(), 8);

    // A press that opens the list holds the box until the list has closed and 50 ms passed.
    kestra::KestraBox plain;
    window.addAndMakeVisible (plain);
    for (int i = 0; i < 8; ++i)
        plain.addItem (juce::String (i), i + 1);
    plain.setupForParameter (processor.filterType, 10, 50, 100, 22);

    // Without arrows, a press in the middle opens the list.
    plain.mouseDown (mouseAt (plain, { 50, 11 }, leftButton));
    pumpMessages();
    ASSERT_TRUE (plain.isPopupActive());
    ASSERT_EQ (openMenus(), 1);
    processor.filterType->setValue (0.0f);
    clock.advance (500);
    plain.syncFromParameter();
    EXPECT_EQ (plain.getSelectedId(), 8);
    // Passing true forces the refresh through the hold.
    plain.syncFromParameter (true);
    EXPECT_EQ (plain.getSelectedId(), 1);

    // 2/7 selects index 2 of the eight choices, id 3, once the hold ends.
    processor.filterType->setValue (2.0f / 7.0f);
    plain.hidePopup();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    clock.advance (100); // the press timer notices the list has closed
    plain.syncFromParameter();
    EXPECT_EQ (plain.getSelectedId(), 1);
    // Only 50 ms after the press timer has seen the list close does the refresh take the new
    // value.
    clock.advance (50);
    plain.syncFromParameter();
    EXPECT_EQ (plain.getSelectedId(), 3);
}

TEST_F (Box, middleOfTheBoxOpensTheListWhenAsked)
{
    bind (processor.filterType, true, kestra::KestraBox::MiddleClick::opensList);
    box.setSelectedItemIndex (2, juce::dontSendNotification);

    // From index 2: x 20 steps back to 1, x 21 and 79 open the list and keep 1, x 80 steps forward
    // to 2 and x 99 to 3. So the list opens from 21 to 79.
    const struct
    {
        int x, index;
        bool listOpen;
    } cases[] { { 20, 1, false }, { 21, 1, true }, { 79, 1, true }, { 80, 2, false }, { 99, 3, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        clock.advance (1000);
        clickAt (c.x);
        pumpMessages();
        EXPECT_EQ (box.getSelectedItemIndex(), c.index);
        EXPECT_EQ (box.isPopupActive(), c.listOpen);
        EXPECT_EQ (openMenus(), c.listOpen ? 1 : 0);
        box.hidePopup();
        // Each case closes the list and waits until no menu is open before the next press.
        ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    }
}

TEST_F (Box, selectsTheRoundedParameterIndexAndReportsTheSelectionNormalised)
{
    bind (processor.filterType, false);

    // Storing into value directly skips setValue; 2.6 rounds to index 3, id 4, reported as 3/7
    // across the eight choices.
    processor.filterType->value.store (2.6f);
    box.syncFromParameter (true);
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_FLOAT_EQ (box.getSelectedNormalisedValue(), 3.0f / 7.0f);

    // No selection (id 0) and a box bound to no parameter both report 0.
    box.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (box.getSelectedNormalisedValue(), 0.0f);

    kestra::KestraBox unbound;
    unbound.addItem ("44100", 44100);
    unbound.setSelectedId (44100, juce::dontSendNotification);
    EXPECT_EQ (unbound.getSelectedNormalisedValue(), 0.0f);
}

TEST_F (Box, picturesFollowTheSelection)
{
    // A named image is found only for a known name; empty and unknown names give null images.
    const kestra::KestraBox::ItemImage named ("bypass_on_png"), none (""), unknown ("no_such_png");
    EXPECT_TRUE (named.image.isValid());
    EXPECT_TRUE (none.image.isNull());
    EXPECT_TRUE (unknown.image.isNull());

    juce::Array<juce::Image> pictures;
    for (int i = 0; i < 3; ++i)
    {
        // Each item gets a separate blank picture, so comparing images tells them apart by their
        // pixel data, not by what they show.
        pictures.add (juce::Image (juce::Image::ARGB, 100, 22, true));
        box.addItemWithImage (ParameterSet::filterModeChoices()[i], i + 1, pictures.getLast());
    }

    // 0.5 on the three-choice filter mode selects index 1.
    processor.filterMode->setValue (0.5f);
    box.setupForParameter (processor.filterMode, 10, 10, 100, 22);
    ASSERT_TRUE (box.hasItemImages);
    // The item's picture covers the whole box.
    EXPECT_EQ (box.itemImageView.getBounds(), box.getLocalBounds());
    EXPECT_TRUE (box.itemImageView.getImage() == pictures[1]);

    box.setArrowVisible (true, -1);
    clickForward();
    EXPECT_TRUE (box.itemImageView.getImage() == pictures[2]);

    clock.advance (1000);
    // A wheel move of 0.25 on the y axis steps back from index 2 to 1, and the picture follows.
    box.mouseWheelMove (mouseAt (box, { 50, 11 }, {}), { 0.0f, 0.25f, false, false, false });
    EXPECT_TRUE (box.itemImageView.getImage() == pictures[box.getSelectedItemIndex()]);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);

    // Clearing the items drops their pictures as well.
    box.clearItems (juce::dontSendNotification);
    EXPECT_TRUE (box.itemImages.isEmpty());
    EXPECT_EQ (box.getNumItems(), 0);
}

TEST_F (Box, arrowsSitAtTheSidesAndLightUpOnAStep)
{
    bind (processor.filterType, false);
    box.setArrowVisible (true, -1);
    ASSERT_NE (box.leftArrow, nullptr);
    ASSERT_NE (box.rightArrow, nullptr);

    const auto expectCentredAt = [] (juce::Drawable& arrow, float x, float y)
    {
        const auto centre = arrow.getBoundsInParent().toFloat().getCentre();
        EXPECT_NEAR (centre.x, x, 1.0f);
        EXPECT_NEAR (centre.y, y, 1.0f);
    };

    // Size -1: the box height less 8, from y 4; the margin moves them in from the edges.
    expectCentredAt (*box.leftArrow, 7, 11);
    // Size -1 gives 22 - 8 = 14 pixels from y 4, centred at y 11; the left arrow is centred at 7
    // and the right one at 100 - 7 = 93.
    expectCentredAt (*box.rightArrow, 93, 11);
    // A margin of 5 moves each centre 5 pixels inward, to 12 and 88.
    box.setArrowMargin (5);
    expectCentredAt (*box.leftArrow, 12, 11);
    expectCentredAt (*box.rightArrow, 88, 11);
    // The arrows stay hidden until the pointer enters.
    EXPECT_FALSE (box.leftArrow->isVisible());

    box.mouseEnter (mouseAt (box, { 50, 11 }, {}));
    // Entering starts a fade; cancelling with true jumps to its end, alpha 0.42.
    EXPECT_TRUE (box.animator.isAnimating (box.leftArrow.get()));
    box.animator.cancelAllAnimations (true);
    EXPECT_TRUE (box.leftArrow->isVisible());
    EXPECT_NEAR (box.leftArrow->getAlpha(), 0.42f, 1.0f / 255.0f); // opacity is kept in 8 bits

    // A forward step lights the right arrow to 0.9 while the left one stays at 0.42; 250 ms later
    // the right one is back at 0.42.
    clickForward();
    EXPECT_NEAR (box.rightArrow->getAlpha(), 0.9f, 1.0f / 255.0f);
    EXPECT_NEAR (box.leftArrow->getAlpha(), 0.42f, 1.0f / 255.0f);
    clock.advance (250);
    EXPECT_NEAR (box.rightArrow->getAlpha(), 0.42f, 1.0f / 255.0f);

    // Leaving fades the arrows out and hides them.
    box.mouseExit (mouseAt (box, { 150, 11 }, {}));
    box.animator.cancelAllAnimations (true);
    EXPECT_FALSE (box.leftArrow->isVisible());
}
