/*
 * Exercises the value and image selectors inside a test window. setEntries fills their list; then
 * list picks by mouse and keyboard, wheel notches and direct slider settings are checked against
 * selectedIndex, the label text and the change messages a listener counts. Wheel events carry a
 * time that moves 20 ms per notch, while the wait after a list closes is measured on a manual
 * clock that only the tests advance. Menus close asynchronously, so each pick is followed by
 * pumping until no menu is open and then pumping once more so that any queued change message
 * arrives.
 */
#include "toolkit/ImageBox.h"
#include "toolkit/ValueBox.h"

#include "ControlTestFixture.h"

// The value and image selectors: picks from the list, wheel steps and what they announce.

using namespace vesk::test;

namespace
{
// Adds to the window fixture an event time and a manual clock that the tests move forward
// themselves.
class Selectors : public ControlWindowTest
{
protected:
    /** Counts change messages. */
    struct ChangeCount : juce::ChangeListener
    {
        // Each instance starts at zero and counts every message, so a test can state exactly how
        // many changes were announced.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // Sends one wheel event per notch at the point (5, 5), with the sign of direction giving the
    // way the wheel turns.
    void wheelTo (kestra::EntrySelector& selector, float direction, int notches)
    {
        for (int i = 0; i < notches; ++i)
        {
            // The time moves before each event, so no two events carry the same time.
            time += juce::RelativeTime::milliseconds (20);
            selector.mouseWheelMove (mouseAt (selector, { 5, 5 }, {}, 1, time), wheelNotch (direction));
        }
    }

    // Only advance moves this clock, which makes the wheel's wait after the list closes
    // independent of real time.
    kestra::ControlTimers::ManualClock clock;
    juce::Time time = juce::Time::getCurrentTime();
};

// Texts and values pair up by index: Small with 0.1, Medium with 0.5 and Large with 0.9.
const juce::StringArray threeTexts { "Small", "Medium", "Large" };
const juce::Array<double> threeValues { 0.1, 0.5, 0.9 };
} // namespace

TEST_F (Selectors, threeEntriesSpreadOverTheWheelsTravel)
{
    kestra::ValueBox values;
    values.setEntries (threeTexts, threeValues);

    // The slider's top, 1.0, stands for the first entry and each step of 0.5 down moves one entry
    // on.
    const struct
    {
        double position;
        int entry;
    } cases[] { { 1.0, 0 }, { 0.5, 1 }, { 0.0, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        values.wheelSlider.setValue (c.position, juce::dontSendNotification);
        // A wheel event with zero delta, one second after the last, makes the box read the
        // slider's position without moving it.
        values.mouseWheelMove (mouseAt (values, { 5, 5 }, {}, 1, time += juce::RelativeTime::seconds (1)), { 0.0f, 0.0f, false, false, false });
        EXPECT_EQ (values.selectedIndex, c.entry);
        EXPECT_EQ (values.valueLabel.getText(), threeTexts[c.entry]);
    }
}

TEST_F (Selectors, picksFromTheListAndTheWheelAreAnnounced)
{
    kestra::ValueBox values;
    window.addAndMakeVisible (values);
    values.setBounds (10, 10, 120, 24);
    values.setEntries (threeTexts, threeValues);
    // Puts a separator after the second entry, which describeMenu shows as "---".
    values.separatorPositions = { 2 };
    ChangeCount changes;
    values.addChangeListener (&changes);

    // A menu result of 0 stands for a dismissed menu: the selection stays at -1 and nothing is
    // announced, although menuTarget is still set to the box.
    kestra::ValueBox::menuCallback (0, &values); // a lock menu dismissed: nothing
    values.mouseDown (mouseAt (values, { 5, 5 }, leftButton));
    ASSERT_EQ (openMenus(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    pumpMessages();
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (values.selectedIndex, -1);
    EXPECT_EQ (values.menuTarget, &values);

    // Pick "Medium" from the list with the keyboard.
    values.mouseDown (mouseAt (values, { 5, 5 }, leftButton));
    ASSERT_EQ (openMenus(), 1);
    auto* list = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    // The first down key highlights Small and the second Medium; return then picks index 1.
    list->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    pumpMessages();

    EXPECT_EQ (values.selectedIndex, 1);
    EXPECT_EQ (values.valueLabel.getText(), "Medium");
    EXPECT_EQ (changes.count, 1);
    // Without given ids, each menu id is the entry's index plus one.
    EXPECT_EQ (describeMenu (values.valueMenu), "Small=1 | Medium=2 | --- | Large=3");

    for (juce::PopupMenu::MenuItemIterator it (values.valueMenu); it.next();)
        EXPECT_EQ (it.getItem().isTicked, it.getItem().text == "Medium");

    // Just after the list closed, the wheel waits 50 ms.
    clock.advance (50);
    values.mouseDown (mouseAt (values, { 5, 5 }, leftButton));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    pumpMessages();
    wheelTo (values, -1.0f, 20);
    EXPECT_EQ (values.selectedIndex, 1);
    clock.advance (50);
    wheelTo (values, -1.0f, 20);
    EXPECT_EQ (values.selectedIndex, 2);
    EXPECT_EQ (values.valueLabel.getText(), "Large");
    pumpMessages();
    // Two announcements: the keyboard pick and the wheel's move to Large. Dismissing a list
    // announces nothing.
    EXPECT_EQ (changes.count, 2);
    values.removeChangeListener (&changes);
}

TEST_F (Selectors, oneEntryOrNoneIsSafe)
{
    kestra::ValueBox empty;
    EXPECT_EQ (empty.valueLabel.getText(), "x");
    wheelTo (empty, 1.0f, 3);
    EXPECT_EQ (empty.selectedIndex, -1);

    kestra::ValueBox single;
    single.setEntries ({ "Only" }, { 1.0 });
    single.wheelSlider.setValue (0.0, juce::dontSendNotification);
    wheelTo (single, 1.0f, 1);
    EXPECT_EQ (single.selectedIndex, 0);
    // With one entry there is no travel between entries; the slider is set to 1.0, the first
    // entry's position.
    EXPECT_EQ (single.wheelSlider.getValue(), 1.0); // no division by the zero travel
    EXPECT_EQ (single.valueLabel.getText(), "Only");
}

TEST_F (Selectors, imageSelectorShowsThePictureOfItsEntryUnlessKept)
{
    juce::Array<juce::Image> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.add (juce::Image (juce::Image::ARGB, 30, 30, true));

    kestra::ImageBox images;
    images.setSize (30, 30);
    images.setEntries (threeTexts, threeValues);
    images.setEntryImages (pictures);
    EXPECT_EQ (images.imageView.getBounds(), images.getLocalBounds());
    EXPECT_FALSE (images.lockEnabled);

    // Thirty notches down reach the last entry, and the picture follows the selection.
    wheelTo (images, -1.0f, 30);
    EXPECT_EQ (images.selectedIndex, 2);
    EXPECT_TRUE (images.imageView.getImage() == pictures[2]);

    // With keepImage set, the selection still moves back to the first entry while the picture
    // shown stays that of the third.
    images.keepImage = true;
    wheelTo (images, 1.0f, 30);
    EXPECT_EQ (images.selectedIndex, 0);
    EXPECT_TRUE (images.imageView.getImage() == pictures[2]);
}

TEST_F (Selectors, entriesWithIdsAreFoundByTheirId)
{
    kestra::ValueBox values;
    values.setEntries (threeTexts, threeValues, { 10, 20, 30 });
    values.setSelectedIndex (1);
    // With ids 10, 20 and 30 the menu ids become 11, 21 and 31, each given id plus one.
    EXPECT_EQ (describeMenu (values.valueMenu), "Small=11 | Medium=21 | Large=31");

    wheelTo (values, -1.0f, 30);
    EXPECT_EQ (values.selectedIndex, 2);
    EXPECT_EQ (values.valueLabel.getText(), "Large");
}
