/*
 * Tests the in-window alert opened by AlertOverlay::show on a Layer, a component that is also an
 * alert layer, sized like an editor window and styled by its own look-and-feel. Answer records
 * what the alert's callback reports and how often, so a test can tell no answer, one answer and
 * two apart. The answering tests hold the overlay through a SafePointer and wait with pumpUntil
 * until it has gone null and the answer has come. The shutdown test runs in a process of its own,
 * because it shuts the framework down.
 */
#include "toolkit/AlertOverlay.h"
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/KestraLookAndFeel.h"

#include "ToolkitTestHelpers.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

// The editor's in-window alert: where its card and its parts lie, how it is answered, and which
// component it covers.

namespace
{
using kestra::AlertOverlay;

/** A stand-in for the editor's window: the component alerts cover, in the editor's style. */
struct Layer : juce::Component, kestra::AlertLayer
{
    Layer()
    {
        setLookAndFeel (&style);
        // 1100 x 700 is the full-window size most layout cases use; the small-layer case resizes
        // it.
        setSize (1100, 700);
    }

    // Detached in the destructor body, which runs before the style member is destroyed, so the
    // component never refers to a look-and-feel that is already gone.
    ~Layer() override { setLookAndFeel (nullptr); }

    kestra::KestraLookAndFeel style;
};

struct Answer
{
    // Stays empty until the callback runs, so no answer can be told from an answer of false.
    std::optional<bool> ok;
    int count = 0;

    std::function<void (bool)> callback()
    {
        // Captures this, so the callback writes into this Answer object.
        return [this] (bool value)
        {
            ok = value;
            ++count;
        };
    }
};

juce::Rectangle<float> boundsOf (const juce::Component& component)
{
    return component.getBounds().toFloat();
}
} // namespace

TEST (AlertOverlay, theCardIsCentredAndHoldsItsIconTextsAndButtons)
{
    // 12 repeats of a 32-character name with no blank, 384 characters that word wrapping cannot
    // break, yet the text must stay inside the card.
    const auto longPath = "/home/someone/" + juce::String::repeatedString ("AVeryLongFolderNameWithoutBlanks", 12) + "/room.wav";

    struct Case
    {
        const char* what;
        juce::MessageBoxIconType icon;
        juce::String title, message, cancelText;
        int layerWidth, layerHeight;
    };

    const Case cases[] {
        { "a short message", juce::MessageBoxIconType::WarningIcon, "Problem saving Preset", "Please insert a name for the Preset", {}, 1100, 700 },
        { "a question", juce::MessageBoxIconType::QuestionIcon, "Delete Preset", "Are you sure you want to delete \"Hall\"?", "Cancel", 1100, 700 },
        { "a path without blanks", juce::MessageBoxIconType::WarningIcon, "IR 1 not found",
          "The IR \"room.wav\" doesn't exists.\n\nOriginal path: " + longPath + "\n\nDo you want to locate it?", "Cancel", 1100, 700 },
        { "many lines", juce::MessageBoxIconType::InfoIcon, "Vesk Concolver - Settings",
          juce::String::repeatedString ("Please, make sure you have enabled the Soft Clip or have a limiter on the track! ", 6), "Cancel", 1100, 700 },
        { "no icon", juce::MessageBoxIconType::NoIcon, "Problem deleting Preset", "Problem deleting Preset", {}, 1100, 700 },
        { "a small layer", juce::MessageBoxIconType::WarningIcon, "Problem exporting IR", "Choose a sample rate.", "Cancel", 300, 260 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Layer layer;
        layer.setSize (c.layerWidth, c.layerHeight);
        // Shown with an empty callback; this test checks only the layout.
        auto* overlay = AlertOverlay::show (layer, c.icon, c.title, c.message, "OK", c.cancelText, {});

        // The overlay covers the whole layer, which the dimming test relies on.
        ASSERT_EQ (overlay->getBounds(), layer.getLocalBounds());
        const auto card = overlay->card.getBounds();
        EXPECT_NEAR (card.getCentreX(), layer.getWidth() / 2, 1);
        EXPECT_NEAR (card.getCentreY(), layer.getHeight() / 2, 1);
        // Even on the 300 x 260 layer the card keeps its margin from every edge.
        EXPECT_TRUE (layer.getLocalBounds().reduced (AlertOverlay::cardMargin).contains (card));
        EXPECT_LE (card.getWidth(), AlertOverlay::maximumCardWidth);

        // Everything inside the card's inset, nothing over the buttons.
        const auto content = overlay->card.getLocalBounds().reduced (AlertOverlay::contentInset).toFloat();
        const auto buttonsTop = (float) overlay->okButton.getY();

        if (c.icon == juce::MessageBoxIconType::NoIcon)
            EXPECT_TRUE (overlay->getIconArea().isEmpty());
        else
            EXPECT_TRUE (content.contains (overlay->getIconArea())) << overlay->getIconArea().toString();

        for (const auto& text : { overlay->getTitleArea(), overlay->getMessageArea() })
        {
            EXPECT_FALSE (text.isEmpty());
            EXPECT_GE (text.getX(), content.getX() - 0.5f) << text.toString();
            EXPECT_LE (text.getRight(), content.getRight() + 0.5f) << text.toString();
            EXPECT_GE (text.getY(), overlay->getIconArea().getBottom());
        }

        if (c.layerHeight >= 700)
        {
            EXPECT_LE (overlay->getMessageArea().getBottom(), buttonsTop);
        }

        EXPECT_GE (overlay->getMessageArea().getY(), overlay->getTitleArea().getBottom());
        EXPECT_TRUE (content.contains (boundsOf (overlay->okButton)));
        EXPECT_EQ (overlay->cancelButton.isVisible(), c.cancelText.isNotEmpty());

        if (c.cancelText.isNotEmpty())
        {
            EXPECT_TRUE (content.contains (boundsOf (overlay->cancelButton)));
            EXPECT_LT (overlay->cancelButton.getRight(), overlay->okButton.getX()) << "Cancel on the left, OK on the right";
        }
        else
        {
            // Button bounds are in the card's coordinates, so a lone OK is centred when its centre
            // is at half the card's width.
            EXPECT_NEAR (overlay->okButton.getBounds().getCentreX(), card.getWidth() / 2, 1);
        }
    }
}

TEST (AlertOverlay, answersOnceAfterItHasLeftTheLayer)
{
    struct Case
    {
        const char* what;
        bool twoButtons;
        std::function<void (AlertOverlay&)> act;
        bool expected;
    };

    // The Escape cases show that Escape gives false when a Cancel button is present and true when
    // OK is the only button.
    const Case cases[] {
        { "OK", true, [] (AlertOverlay& a) { a.okButton.triggerClick(); }, true },
        { "Cancel", true, [] (AlertOverlay& a) { a.cancelButton.triggerClick(); }, false },
        { "Return", true, [] (AlertOverlay& a) { a.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "Escape", true, [] (AlertOverlay& a) { a.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "Escape with one button", false, [] (AlertOverlay& a) { a.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Layer layer;
        Answer answer;
        juce::Component::SafePointer<AlertOverlay> overlay (
            AlertOverlay::show (layer, juce::MessageBoxIconType::QuestionIcon, "Reset Ratings",
                                "Are you sure you want to reset all ratings?", "OK", c.twoButtons ? "Cancel" : "", answer.callback()));

        // Both actions run with no message loop between them, so the overlay still exists for the
        // second.
        c.act (*overlay);
        c.act (*overlay); // a second press finds the alert already answered

        // Waits until both are true: the overlay has been deleted and the callback has run.
        ASSERT_TRUE (vesk::test::pumpUntil ([&] { return overlay == nullptr && answer.count > 0; }));
        EXPECT_EQ (answer.count, 1);
        EXPECT_EQ (answer.ok, c.expected);
        // The layer having no children left shows the alert removed itself after answering.
        EXPECT_EQ (layer.getNumChildComponents(), 0);
    }

    // Other keys go on to the host.
    Layer layer;
    auto* overlay = AlertOverlay::show (layer, juce::MessageBoxIconType::WarningIcon, "t", "m", "OK", {}, {});
    // false from keyPressed lets the space key go on past the alert.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (' ')));
}

TEST (AlertOverlay, aLayerThatGoesUnansweredAnswersCancel)
{
    Answer answer;
    auto layer = std::make_unique<Layer>();
    juce::Component::SafePointer<AlertOverlay> overlay (
        AlertOverlay::show (*layer, juce::MessageBoxIconType::WarningIcon, "IR 1 not found", "Do you want to locate it?", "OK", "Cancel",
                            answer.callback()));

    // Destroying the layer with the alert still open: the callback must not run during the
    // destructor, only afterwards, and it answers false as Cancel would.
    layer.reset();
    EXPECT_EQ (answer.count, 0) << "answered inside the layer's destructor";
    ASSERT_TRUE (vesk::test::pumpUntil ([&] { return overlay == nullptr && answer.count > 0; }));
    EXPECT_EQ (answer.ok, false);
}

TEST (AlertOverlay, overlaysLeftWhenTheFrameworkShutsDownAreDeleted)
{
    // A host closing its last instance with an alert or a question open: the layer goes, then
    // the framework shuts down before its message loop ran again. Checked in a process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The threadsafe style starts the test binary again for this block, so shutting the framework
    // down there leaves the parent's intact. Both callbacks capture held, so once the local held
    // is reset the weak_ptr expires only after both overlays and their callbacks have been
    // deleted. The child reports that through its exit code and stderr.
    EXPECT_EXIT (
        {
            auto held = std::make_shared<int> (0);
            const std::weak_ptr<int> watch = held;

            {
                Layer layer;
                AlertOverlay::show (layer, juce::MessageBoxIconType::WarningIcon, "IR 1 not found", "Locate it?", "OK",
                                    "Cancel", [held] (bool) {});
                ConfirmOverlay::show (layer, "You are loading a full preset!", "Continue?",
                                      [held] (ConfirmOverlay::Result) {}, "YES", "NO", "Don't ask again");
                held.reset();
            }

            juce::shutdownJuce_GUI();
            std::fprintf (stderr, "overlays deleted: %d\n", watch.expired() ? 1 : 0);
            vesk::test::exitFreshProcess (watch.expired() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "overlays deleted: 1");
}

TEST (AlertOverlay, findsTheLayerAboveOrBelowAComponent)
{
    // loose belongs to no layer; because editor only holds the layer, findLayer must also search
    // down through children, not only up through parents.
    juce::Component editor, loose;
    Layer layer;
    juce::Component page, field;
    editor.addChildComponent (layer);
    layer.addChildComponent (page);
    page.addChildComponent (field);

    EXPECT_EQ (AlertOverlay::findLayer (field), &layer);
    EXPECT_EQ (AlertOverlay::findLayer (layer), &layer);
    EXPECT_EQ (AlertOverlay::findLayer (editor), &layer) << "an editor holding its window";
    EXPECT_EQ (AlertOverlay::findLayer (loose), nullptr);

    editor.removeAllChildren();
    layer.removeAllChildren();
    page.removeAllChildren();
}

TEST (AlertOverlay, drawsTheCardOpaqueOverTheDimmedLayerAndItsAlwaysOnTopChildren)
{
    struct Popup : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    };

    Layer layer;
    // Always on top and covering the whole layer, filled red so that the dimming over it shows in
    // the snapshot.
    Popup popup; // as the about card or a value pop-up
    popup.setAlwaysOnTop (true);
    layer.addAndMakeVisible (popup);
    popup.setBounds (layer.getLocalBounds());

    auto* overlay = AlertOverlay::show (layer, juce::MessageBoxIconType::WarningIcon, "Problem saving Preset",
                                        "Please insert a name for the Preset", "OK", {}, {});
    // The snapshot includes the layer's children, so it shows the popup, the dim and the card
    // together.
    const auto image = layer.createComponentSnapshot (layer.getLocalBounds());
    const auto card = overlay->card.getBounds();

    // The card's plain grey between its icon and its left edge, the dim outside it.
    const auto cardPoint = card.getPosition() + juce::Point<int> (30, 30);
    // Thirty pixels in from the card's corner lies between its left edge and its icon, so it reads
    // the card's fill exactly.
    EXPECT_EQ (image.getPixelAt (cardPoint.x, cardPoint.y), juce::Colour (0xffd2d2d2));
    // Red blended halfway towards the dim colour gives about red 143 and green 16, matched within
    // 2.
    const auto dimmedRed = juce::Colours::red.interpolatedWith (juce::Colour (0xff202020), 0.5f);
    EXPECT_NEAR (image.getPixelAt (5, 5).getRed(), dimmedRed.getRed(), 2);
    EXPECT_NEAR (image.getPixelAt (5, 5).getGreen(), dimmedRed.getGreen(), 2);

    // The icon is drawn where its area says.
    const auto icon = overlay->getIconArea().translated ((float) card.getX(), (float) card.getY()).getCentre().toInt();
    // A pixel 8 below the icon's centre must differ from the card's plain grey, showing that the
    // icon was painted there.
    EXPECT_NE (image.getPixelAt (icon.x, icon.y + 8), juce::Colour (0xffd2d2d2));
    layer.removeChildComponent (&popup);
}
