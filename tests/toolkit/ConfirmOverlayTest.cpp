/*
 * Drives a ConfirmOverlay through its public members. It checks that a given cover size produces
 * fixed child rectangles. It checks that the callback reports one result carrying the chosen
 * button and the toggle state, and that the overlay leaves its parent after an answer. Overlays
 * made through show are checked to delete themselves. Question records each callback call so
 * answers can be counted, and click waits on the message queue because a click's effects appear
 * only once it is delivered. The colour and indicator helpers are checked as static functions, and
 * a snapshot of the message label counts its text lines.
 */
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/KestraLookAndFeel.h"

#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

// The confirmation overlay: its layout numbers, the answer it reports, and its going away.

namespace
{
const juce::String title ("You are loading a full preset!");
const juce::String message ("Do you want to load just the IR into IR2 instead?\nYou can change this behavior in the Settings.");

// Records the last result and how many times the callback ran, so a test can tell a missing answer
// (0) from a repeated one (2 or more).
struct Question
{
    std::optional<ConfirmOverlay::Result> answer;
    int answers = 0;

    std::function<void (ConfirmOverlay::Result)> callback()
    {
        // The lambda captures this, so the Question must outlive every overlay holding the
        // callback; each test declares it before its overlay.
        return [this] (ConfirmOverlay::Result result)
        {
            answer = result;
            ++answers;
        };
    }
};

// Confirm text "Load IR" and cancel text "Load Preset" are fixed here; passing {} builds an
// overlay whose answer goes to no callback.
std::unique_ptr<ConfirmOverlay> makeOverlay (std::function<void (ConfirmOverlay::Result)> callback, const juce::String& toggleText = "Don't ask again")
{
    return std::make_unique<ConfirmOverlay> (title, message, std::move (callback), "Load IR", "Load Preset", toggleText);
}

/** Clicks the button as a person would, and lets the click arrive. */
void click (juce::Button& button, const std::function<bool()>& arrived)
{
    // triggerClick delivers the click through the message queue, so the state it changes is only
    // checked once pumpUntil sees the arrived condition; a false from pumpUntil fails the test.
    button.triggerClick();
    EXPECT_TRUE (vesk::test::pumpUntil (arrived));
}
} // namespace

TEST (ConfirmOverlay, laysTheCardOutAtTheStandardSize)
{
    auto overlay = makeOverlay ({});
    overlay->setBounds (0, 0, 600, 400);

    // The card is centred in the 600 x 400 cover: (600 - 332) / 2 = 134 and (400 - 195) / 2 = 102
    // with integer division. Child rectangles are relative to the card: 18-pixel margins leave 332
    // - 36 = 296 for the labels, and the two 136-wide buttons at 24 and 172 leave a 12-pixel gap
    // and end at 308, 24 short of the right edge.
    EXPECT_EQ (overlay->card.getBounds(), juce::Rectangle<int> (134, 102, 332, 195));
    EXPECT_EQ (overlay->titleLabel.getBounds(), juce::Rectangle<int> (18, 18, 296, 22));
    EXPECT_EQ (overlay->messageLabel.getBounds(), juce::Rectangle<int> (18, 45, 296, 52));
    EXPECT_EQ (overlay->toggle.getBounds(), juce::Rectangle<int> (36, 100, 260, 24));
    EXPECT_EQ (overlay->cancelButton.getBounds(), juce::Rectangle<int> (24, 139, 136, 38));
    EXPECT_EQ (overlay->confirmButton.getBounds(), juce::Rectangle<int> (172, 139, 136, 38));
    EXPECT_EQ (overlay->confirmButton.getButtonText(), "Load IR");
    EXPECT_EQ (overlay->cancelButton.getButtonText(), "Load Preset");
}

TEST (ConfirmOverlay, aNarrowCoverShrinksTheCardWithoutNegativeSizes)
{
    struct Case { int coverWidth, cardWidth; };

    // Each case pairs a cover width with the card width expected, 40 less and clamped at zero: 372
    // gives 332, 41 gives 1, while 30 and 0 both give 0 instead of a negative width; the card's x
    // is the integer half of the slack, e.g. (41 - 1) / 2 = 20.
    for (const auto& c : { Case { 372, 332 }, Case { 300, 260 }, Case { 100, 60 }, Case { 41, 1 }, Case { 30, 0 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.coverWidth);
        auto overlay = makeOverlay ({});
        overlay->setBounds (0, 0, c.coverWidth, 300);
        EXPECT_EQ (overlay->card.getWidth(), c.cardWidth);
        EXPECT_EQ (overlay->card.getX(), (c.coverWidth - c.cardWidth) / 2);

        for (auto* child : { (juce::Component*) &overlay->titleLabel, (juce::Component*) &overlay->messageLabel,
                             (juce::Component*) &overlay->toggle, (juce::Component*) &overlay->confirmButton,
                             (juce::Component*) &overlay->cancelButton })
            EXPECT_GE (child->getWidth(), 0);

        // The bound, card width minus 36 floored at 0 by jmax, keeps the toggle inside the card's
        // margins even when the card is too narrow for them.
        EXPECT_LE (overlay->toggle.getWidth(), juce::jmax (0, c.cardWidth - 36));
    }
}

TEST (ConfirmOverlay, reportsTheButtonAndTheToggleAndLeavesItsParent)
{
    struct Case { bool confirm, tick; };

    // All four pairings of button and toggle run on a fresh cover, overlay and Question, so no
    // answer carries over between cases.
    for (const auto& c : { Case { true, false }, Case { false, false }, Case { true, true }, Case { false, true } })
    {
        SCOPED_TRACE (juce::String (c.confirm ? "confirm" : "cancel") + (c.tick ? ", ticked" : ""));
        juce::Component cover;
        cover.setSize (600, 400);
        Question question;
        auto overlay = makeOverlay (question.callback());
        cover.addAndMakeVisible (*overlay);

        if (c.tick)
            click (overlay->toggle, [&] { return overlay->toggle.getToggleState(); });

        click (c.confirm ? overlay->confirmButton : overlay->cancelButton, [&] { return question.answers > 0; });

        // ASSERT ends the case before answer is dereferenced below if the callback did not run
        // exactly once.
        ASSERT_EQ (question.answers, 1);
        EXPECT_EQ (question.answer->confirmed, c.confirm);
        EXPECT_EQ (question.answer->toggleOn, c.tick);
        // The overlay is still owned by the unique_ptr here, so these checks show it detached
        // itself from the cover while staying alive.
        EXPECT_EQ (overlay->getParentComponent(), nullptr);
        EXPECT_EQ (cover.getNumChildComponents(), 0);
    }
}

TEST (ConfirmOverlay, withoutCallbackOrParentAClickStillEndsCleanly)
{
    juce::Component cover;
    auto silent = makeOverlay ({});
    cover.addAndMakeVisible (*silent);
    // With no callback the overlay must still leave its parent; the wait condition is that
    // removal, since there is no answer to count.
    click (silent->confirmButton, [&] { return silent->getParentComponent() == nullptr; });

    Question question;
    auto orphan = makeOverlay (question.callback());
    // With no parent there is nothing to leave, yet the cancel answer is still reported once with
    // confirmed false.
    click (orphan->cancelButton, [&] { return question.answers > 0; });
    EXPECT_EQ (question.answers, 1);
    EXPECT_FALSE (question.answer->confirmed);
}

TEST (ConfirmOverlay, shownOverlaysCoverTheComponentAndReleaseThemselves)
{
    juce::Component cover;
    cover.setSize (1080, 262);
    Question question;

    // The test does not own the overlay that show creates, so it holds a SafePointer, which turns
    // null once the component is deleted.
    juce::Component::SafePointer<ConfirmOverlay> overlay (ConfirmOverlay::show (cover, title, message, question.callback(),
                                                                                "Load IR", "Load Preset", "Don't ask again"));
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &cover);
    EXPECT_EQ (overlay->getBounds(), cover.getLocalBounds());
    // As the cover's last child the overlay sits in front of its siblings, and it fills the
    // cover's local bounds.
    EXPECT_EQ (cover.getChildComponent (cover.getNumChildComponents() - 1), overlay.getComponent());

    click (overlay->confirmButton, [&] { return question.answers > 0; });
    EXPECT_TRUE (question.answer->confirmed);
    // After answering, the overlay made by show deletes itself; pumping lets that happen after
    // queued messages run.
    EXPECT_TRUE (vesk::test::pumpUntil ([&overlay] { return overlay == nullptr; }));

    // A cover that goes before the answer takes its overlay along.
    auto shortLived = std::make_unique<juce::Component>();
    // No callback, "OK" and "Cancel", and an empty toggle text; the cover is destroyed with the
    // question unanswered, and the overlay must be deleted with it.
    juce::Component::SafePointer<ConfirmOverlay> unanswered (ConfirmOverlay::show (*shortLived, title, message, {}, "OK", "Cancel", {}));
    shortLived.reset();
    EXPECT_TRUE (vesk::test::pumpUntil ([&unanswered] { return unanswered == nullptr; }));
}

TEST (ConfirmOverlay, anOkButtonIsOneShadeDarkerInEveryState)
{
    // All four combinations of highlighted and down; in each, an "OK" label must fill darker than
    // any other label.
    for (const auto highlighted : { false, true })
        for (const auto down : { false, true })
        {
            const auto ok = ConfirmOverlay::ButtonLNF::getFillColour ("OK", highlighted, down);
            const auto other = ConfirmOverlay::ButtonLNF::getFillColour ("Load IR", highlighted, down);
            EXPECT_LT (ok.getBrightness(), other.getBrightness()) << highlighted << down;
        }

    // For a label other than "OK" in the plain state the fill must equal 0xffd2d2d2 darkened by
    // 0.12.
    EXPECT_EQ (ConfirmOverlay::ButtonLNF::getFillColour ("x", false, false), juce::Colour (0xffd2d2d2).darker (0.12f));
}

TEST (ConfirmOverlay, theToggleCentresItsIndicatorAndText)
{
    // The toggle rectangle of the standard layout, whose centre x is 36 + 260 / 2 = 166.
    const juce::Rectangle<float> toggle (36.0f, 100.0f, 260.0f, 24.0f);
    const auto empty = ConfirmOverlay::ToggleLNF::getIndicatorArea (toggle, {});
    // With no text the 16-wide indicator is centred 5 pixels left of the toggle's centre, at x
    // 161, and vertically centred.
    EXPECT_FLOAT_EQ (empty.getCentreX(), toggle.getCentreX() - 5.0f);
    EXPECT_FLOAT_EQ (empty.getCentreY(), toggle.getCentreY());
    EXPECT_FLOAT_EQ (empty.getWidth(), 16.0f);

    const auto withText = ConfirmOverlay::ToggleLNF::getIndicatorArea (toggle, "Don't ask again");
    // Adding text moves the indicator left, so indicator and text are centred as a pair.
    EXPECT_LT (withText.getX(), empty.getX());
}

TEST (ConfirmOverlay, drawsTheMessageOnTwoCentredLines)
{
    // The style is set on the cover and reaches the overlay through its parent, so the snapshot is
    // drawn with its fonts.
    kestra::KestraLookAndFeel style;
    juce::Component cover;
    cover.setLookAndFeel (&style);
    cover.setSize (600, 400);
    auto overlay = makeOverlay ({});
    cover.addAndMakeVisible (*overlay);
    overlay->setBounds (cover.getLocalBounds());

    const auto image = vesk::test::snapshot (overlay->messageLabel);
    std::vector<bool> inked;

    // A row counts as inked when any pixel's alpha exceeds 120; the inner loop stops at the first
    // such pixel.
    for (int y = 0; y < image.getHeight(); ++y)
    {
        auto dark = false;
        for (int x = 0; x < image.getWidth() && ! dark; ++x)
            dark = image.getPixelAt (x, y).getAlpha() > 120;
        inked.push_back (dark);
    }

    // Counts runs of inked rows, where a band starts at an inked row that is the top row or
    // follows a blank one; the message's single line break should give exactly two bands.
    auto bands = 0;
    for (size_t y = 0; y < inked.size(); ++y)
        if (inked[y] && (y == 0 || ! inked[y - 1]))
            ++bands;

    EXPECT_EQ (bands, 2);
    // Detaches the overlay and clears the cover's look-and-feel before the locals are destroyed.
    cover.removeChildComponent (overlay.get());
    cover.setLookAndFeel (nullptr);
}
