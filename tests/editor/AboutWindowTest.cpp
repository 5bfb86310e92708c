/*
 * Tests the about card by driving an AboutWindow directly inside the fixture's window. Each test
 * shows the card with a number of closing presses, then feeds it mouse presses at points relative
 * to the card's top left. It then reads back visibility, layout, the logo-press count and the
 * bubble's text. Every show and press is followed by settle, so each check sees the end of a fade
 * rather than a frame in the middle of one.
 */
#include "editor/AboutWindow.h"

#include "EditorTestFixture.h"

// The about card: where it sits, which presses close it, and the bubble on the logo band.

using namespace vesk::test;

namespace
{
class About : public EditorWindowTest
{
protected:
    void addControls() override
    {
        // Added hidden, so the card takes no clicks until show makes it visible; the closing test
        // expects it to go invisible again.
        window.addChildComponent (about);
        about.setAlwaysOnTop (true);
        // The card covers the whole window and sits on top, so a press anywhere in the window,
        // even outside the drawn card, reaches the card's mouseDown.
        about.setBounds (window.getLocalBounds());
    }

    // The default of one means the first press that counts closes the card.
    void showAndSettle (int pressesToClose = 1)
    {
        about.show (pressesToClose);
        settle();
    }

    /** Ends every fade at once, as if its time had passed. */
    void settle() { about.animator.cancelAllAnimations (true); }

    void pressAt (int x, int y)
    {
        // Calls mouseDown directly with an event built by mouseAt, in the card component's own
        // coordinates, instead of going through a peer.
        about.mouseDown (mouseAt (about, { (float) x, (float) y }, leftButton));
        settle();
    }

    // (cardX + 120, cardY + 30) is the card's horizontal centre and lies inside the logo band,
    // which the last test bounds between cardY + 10 (outside) and cardY + 59 (inside).
    void pressLogo (int times)
    {
        for (int i = 0; i < times; ++i)
            pressAt (about.cardX + 120, about.cardY + 30);
    }

    bool cardShows() const { return AboutWindow::isShowing (about); }
    bool bubbleShows() const { return AboutWindow::isShowing (about.bubble); }

    AboutWindow about;
};
} // namespace

TEST_F (About, isCentredAndLaidOutOnTheDesignGrid)
{
    showAndSettle();

    EXPECT_TRUE (cardShows());
    // The formulas give the card 240 x 360 in a 600 x 400 window, so cardX = 180 and cardY = 20.
    EXPECT_EQ (about.cardX, (600 - 240) / 2);
    EXPECT_EQ (about.cardY, (400 - 360) / 2);

    const auto x = about.cardX, y = about.cardY;
    EXPECT_EQ (about.titleLabel.getBounds(), juce::Rectangle<int> (x, y + 73, 240, 20));
    EXPECT_EQ (about.versionLabel.getBounds(), juce::Rectangle<int> (x, y + 93, 240, 20));
    EXPECT_TRUE (about.versionLabel.getText().contains ("2.4.0"));
    // The fourth heading sits 135 below the first text row's base of 125, at y + 260.
    EXPECT_EQ (about.headingLabels[3].getBounds(), juce::Rectangle<int> (x, y + 125 + 135, 240, 22));
    EXPECT_EQ (about.textLabels[0].getBounds(), juce::Rectangle<int> (x, y + 141, 240, 22));
    EXPECT_EQ (about.footerLabel.getBounds(), juce::Rectangle<int> (x, y + 308, 240, 42));
    EXPECT_EQ (about.bubble.getBounds(), juce::Rectangle<int> (x + 15, y + 78, 210, 38));
    ASSERT_NE (about.logo, nullptr);
    // The drawable's bounds run through its transform to give the area the logo covers in the
    // card's coordinates.
    const auto logoArea = about.logo->getDrawableBounds().transformedBy (about.logo->getTransform());
    // Half a pixel of slack absorbs rounding in the scaled logo.
    EXPECT_TRUE (juce::Rectangle<float> ((float) x, (float) y + 11.0f, 240.0f, 48.0f).expanded (0.5f).contains (logoArea))
        << logoArea.toString();
    EXPECT_NEAR (logoArea.getCentreX(), (float) x + 120.0f, 0.5f);
    EXPECT_NEAR (logoArea.getHeight(), 48.0f, 0.5f) << "as large as the band lets it be";

    const auto image = about.createComponentSnapshot (about.getLocalBounds());
    // x - 5 lies left of the card; x + 10, y + 100 lies on its background, whose colour and alpha
    // are checked within a tolerance of 2.
    EXPECT_EQ (image.getPixelAt (x - 5, y + 100).getAlpha(), 0) << "outside the card stays transparent";
    EXPECT_NEAR (image.getPixelAt (x + 10, y + 100).getRed(), 0xd2, 2);
    EXPECT_NEAR (image.getPixelAt (x + 10, y + 100).getAlpha(), 0xf2, 2);
}

TEST_F (About, closesOnThePressesItWasShownFor)
{
    struct Case
    {
        const char* name;
        int pressesToClose;
        juce::Point<int> press; // relative to the card's top left
        int pressesThatKeepItOpen;
    };

    // Offsets are from the card's top left: (-100, 10) is left of it, (120, 60) is just under the
    // logo band, and (500, 300) is far to the right.
    const Case cases[] { { "outside the card", 1, { -100, 10 }, 0 },
                         { "on the card's text", 1, { 120, 200 }, 0 },
                         { "below the logo band", 1, { 120, 60 }, 0 },
                         { "the third of three", 3, { 500, 300 }, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showAndSettle (c.pressesToClose);

        // With pressesToClose N, the first N - 1 presses leave the card up.
        for (int i = 0; i < c.pressesThatKeepItOpen; ++i)
        {
            pressAt (about.cardX + c.press.x, about.cardY + c.press.y);
            EXPECT_TRUE (cardShows());
        }

        pressAt (about.cardX + c.press.x, about.cardY + c.press.y);
        EXPECT_FALSE (cardShows());
        // A hidden card matters because, covering the whole window, a visible one would swallow
        // every click.
        EXPECT_FALSE (about.isVisible()) << "a closed card takes no clicks of the window";
    }
}

TEST_F (About, theLogoBandNeverClosesAndItsFourthPressShowsTheBubble)
{
    showAndSettle();

    pressLogo (3);
    EXPECT_TRUE (cardShows());
    EXPECT_FALSE (bubbleShows());

    pressLogo (1);
    EXPECT_TRUE (bubbleShows());
    EXPECT_EQ (about.bubble.text, "You are uncommonly curious!");

    // The bubble's text changes on the 6th, 8th, 10th, 38th and 42nd press, and only then.
    juce::StringArray seen { about.bubble.text };

    // Starts at 5 because four presses have already been made.
    for (int press = 5; press <= 45; ++press)
    {
        pressLogo (1);

        // Only a change from the last recorded text is added, so seen lists each distinct text
        // once, in order.
        if (about.bubble.text != seen[seen.size() - 1])
        {
            EXPECT_TRUE (press == 6 || press == 8 || press == 10 || press == 38 || press == 42) << press;
            seen.add (about.bubble.text);
        }
    }

    // The expected list is the first text plus the five changes, six texts in all.
    EXPECT_EQ (seen, AboutWindow::bubbleTexts());
    EXPECT_TRUE (cardShows());
    // Presses on the logo band never count as presses that close the card.
    EXPECT_EQ (about.outsideClicks, 0);

    // The band's edges: cardY + 10 is outside it, cardY + 59 inside.
    pressAt (about.cardX + 5, about.cardY + 59);
    // cardY + 59 is still inside the band, so the card stays.
    EXPECT_TRUE (cardShows());
    pressAt (about.cardX + 5, about.cardY + 10);
    // cardY + 10 is outside the band, and the single press the card was shown for closes it.
    EXPECT_FALSE (cardShows());
}

TEST_F (About, aPressOnTheBubbleHidesItWithoutClosingTheCard)
{
    showAndSettle();
    pressLogo (4);
    ASSERT_TRUE (bubbleShows());

    // The bubble gets the press first, then the card gets the same event, which comes from the
    // bubble; outsideClicks staying 0 shows the card does not count it.
    about.bubble.mouseDown (mouseAt (about.bubble, { 20.0f, 10.0f }, leftButton));
    about.mouseDown (mouseAt (about.bubble, { 20.0f, 10.0f }, leftButton));
    // The bubble's fade and the card's fade are ended separately, because each has its own
    // animator.
    about.bubble.animator.cancelAllAnimations (true);
    settle();

    EXPECT_FALSE (bubbleShows());
    EXPECT_TRUE (cardShows());
    EXPECT_EQ (about.outsideClicks, 0);
}

TEST_F (About, showingAgainHidesTheBubbleAndCountsAfresh)
{
    showAndSettle();
    pressLogo (4);
    ASSERT_TRUE (bubbleShows());
    // (0, 0) is outside the card (cardX is 180), so the one-press card closes.
    pressAt (0, 0);
    ASSERT_FALSE (cardShows());

    showAndSettle();
    EXPECT_TRUE (cardShows());
    EXPECT_FALSE (bubbleShows());
    // show resets the logo count, so the bubble needs four fresh presses.
    EXPECT_EQ (about.logoClicks, 0);

    pressLogo (3);
    EXPECT_FALSE (bubbleShows()) << "four more presses are needed";
    pressLogo (1);
    EXPECT_TRUE (bubbleShows());
}
