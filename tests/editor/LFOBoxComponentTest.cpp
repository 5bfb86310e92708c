/*
 * Each test works on one LFOBoxComponent placed at 20, 20 and sized 94 by 59 in the fixture's
 * window, with the fixture listening for its action messages. Mouse helpers press, drag and
 * release at a fixed start point and build every event relative to that press, so a drag's
 * distance is always measured from the press. The box renders its picture asynchronously;
 * picture() forces a pending update to run before the samples are read. Tests that need real
 * parameters bind the box to the processor's first LFO wave and phase parameters and read what the
 * host heard.
 */
#include "editor/LFOBoxComponent.h"

#include "EditorTestFixture.h"
#include "support/ChangeCounter.h"

#include <cmath>
#include <functional>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace lfoBoxComponentTests
{
// The LFO box: the picture its own oscillator renders, the shape menu, the wheel, the phase drag
// that writes "LFO Phase " inside one gesture, and the lock menu.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

class LfoBox : public EditorWindowTest
{
protected:
    void addControls() override
    {
        window.addAndMakeVisible (box);
        box.setBounds (20, 20, 94, 59);
        box.addActionListener (&actions);
    }

    void bindToFirstLfo()
    {
        // Column 0 of the wave and phase rows is the first LFO; phaseParameter casts the phase
        // entry because setParameters takes it as a KestraParameterFloat.
        box.setParameters (processor.lfoParameters[Processor::lfoWaveRow][0], phaseParameter());
    }

    kestra::KestraParameterFloat* phaseParameter()
    {
        return dynamic_cast<kestra::KestraParameterFloat*> (processor.lfoParameters[Processor::lfoPhaseRow][0]);
    }

    void press (juce::ModifierKeys mods) { box.mouseDown (mouseAt (box, start, mods)); }

    void dragBy (float dx, juce::ModifierKeys mods = leftButton)
    {
        // The event carries the press point as its origin and is marked as dragged, so the box
        // reads dx as the distance from the press, not from the last drag.
        box.mouseDrag (eventSincePress (box, start, start.translated (dx, 0.0f), mods, true));
    }

    void release (float dx, juce::ModifierKeys mods = leftButton)
    {
        // The release is marked as dragged only when it lands away from the press point, so a zero
        // dx counts as a click.
        box.mouseUp (eventSincePress (box, start, start.translated (dx, 0.0f), mods, dx != 0.0f));
    }

    /** Renders the picture the box shows now. */
    const float* picture()
    {
        // handleUpdateNowIfNeeded runs a pending async update at once, so the picture reflects the
        // latest setShape and setValue without a message loop.
        box.handleUpdateNowIfNeeded();
        return box.preview.getReadPointer (0);
    }

    // This point lies in the box's own coordinates, inside its 94 by 59 bounds.
    const juce::Point<float> start { 40.0f, 30.0f };
    LFOBoxComponent box;
};
} // namespace

TEST_F (LfoBox, previewIsExactlyOneCycleAt20HzFromItsPhase)
{
    struct Case
    {
        const char* name;
        int shape;
        double phase;
        std::function<double (double)> reference; // of the phase in 0..2 pi
    };

    // Each reference maps a phase in 0 to 2 pi to the expected value. The saw down falls from 1 to
    // -1 over a cycle, the saw up rises from -1 to 1, and the square is 1 for the first half and
    // -1 for the second.
    const Case cases[] {
        { "sine", LfoOscillator::sine, 0.0, [] (double p) { return std::sin (p); } },
        { "sine from a quarter", LfoOscillator::sine, twoPi / 4, [] (double p) { return std::sin (p); } },
        { "saw down", LfoOscillator::rampDown, 0.0, [] (double p) { return 1.0 - p / juce::MathConstants<double>::pi; } },
        { "saw up from half", LfoOscillator::rampUp, twoPi / 2, [] (double p) { return p / juce::MathConstants<double>::pi - 1.0; } },
        { "square", LfoOscillator::square, 0.0, [] (double p) { return p < juce::MathConstants<double>::pi ? 1.0 : -1.0; } },
        { "square from a quarter", LfoOscillator::square, twoPi / 4,
          [] (double p) { return p < juce::MathConstants<double>::pi ? 1.0 : -1.0; } },
    };

    // The first picture of a new box already runs at the preview's rate, with no glide from
    // the oscillator's start rate.
    LFOBoxComponent fresh;
    ASSERT_EQ (fresh.preview.getNumSamples(), LFOBoxComponent::previewLength);
    // With sine at phase 0, the quarter point of the picture is the peak, 1.
    EXPECT_NEAR (fresh.preview.getSample (0, LFOBoxComponent::previewLength / 4), 1.0f, 1.0e-3f) << "a quarter cycle";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        box.setShape (c.shape);
        box.setValue ((float) c.phase);
        const auto* samples = picture();
        ASSERT_EQ (box.preview.getNumSamples(), LFOBoxComponent::previewLength);

        for (int i = 0; i < LFOBoxComponent::previewLength; ++i)
        {
            // Sample i lies at the start phase plus 2 pi times 20 Hz times i over 44100 Hz,
            // wrapped into one cycle; at these rates a cycle is 2205 samples. The start phase
            // passes through float first because setValue takes a float, so both sides start from
            // the same rounded value.
            const auto phase = std::fmod ((double) (float) c.phase + twoPi * 20.0 * i / 44100.0, twoPi);
            ASSERT_NEAR (samples[i], c.reference (phase), 1.0e-3) << "sample " << i;
        }
    }
}

TEST_F (LfoBox, sampleAndHoldShowsThreeFixedSteps)
{
    for (const auto phase : { 0.0f, 2.0f })
    {
        box.setShape (LfoOscillator::sampleAndHold);
        box.setValue (phase);
        const auto* samples = picture();

        // The held values do not depend on the phase: both 0 and 2 give 0.75, -0.5 and 0.29 in
        // blocks of 735 samples, three of which make the 2205-sample cycle.
        for (int i = 0; i < LFOBoxComponent::previewLength; ++i)
            ASSERT_EQ (samples[i], i < 735 ? 0.75f : i < 1470 ? -0.5f : 0.29f) << "sample " << i;
    }

    // Drawn around the centre line of the 94 x 59 box: 21.5 pixels a unit, from y 29.5.
    const auto bounds = box.createPreviewPath().getBounds();
    // The path runs from x 8 to 86, leaving 8 pixels on each side of the 94-pixel width, and 29.5
    // is half of 59. The top comes from the highest value, 0.75, and the bottom from the lowest,
    // -0.5, since y grows downward; 0.29 falls between and sets no edge.
    EXPECT_FLOAT_EQ (bounds.getX(), 8.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 86.0f);
    EXPECT_FLOAT_EQ (bounds.getY(), 29.5f - 21.5f * 0.75f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 29.5f + 21.5f * 0.5f);
}

TEST_F (LfoBox, previewNeverTouchesTheProcessorsOscillators)
{
    struct State { double phase, rate, increment; };
    const auto stateOf = [this]
    {
        std::vector<State> states;
        for (const auto& oscillator : processor.lfoOscillators)
            states.push_back ({ oscillator.getPhase(), oscillator.getRate(), oscillator.getPhaseIncrement() });
        return states;
    };

    // Phase, rate and increment of every processor oscillator are recorded before binding and
    // compared after every shape is rendered. The picture must therefore come from the box's own
    // oscillator.
    const auto before = stateOf();
    bindToFirstLfo();

    for (int shape = 0; shape < LFOBoxComponent::numShapes; ++shape)
    {
        box.setShape (shape);
        box.setValue ((float) shape * 0.5f);
        picture();
    }

    const auto after = stateOf();

    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].phase, before[i].phase);
        EXPECT_EQ (after[i].rate, before[i].rate);
        EXPECT_EQ (after[i].increment, before[i].increment);
    }
}

TEST_F (LfoBox, aNarrowBoxDrawsASinglePoint)
{
    // With the 8-pixel margins seen at 94 wide, 16 pixels leave no drawing width and the path
    // stays empty; from 17 pixels on, it holds points.
    for (const auto& [width, empty] : { std::pair { 10, true }, { 16, true }, { 17, false }, { 94, false } })
    {
        SCOPED_TRACE (width);
        box.setSize (width, 59);
        EXPECT_EQ (box.createPreviewPath().isEmpty(), empty);
        snapshot (box); // paints whatever its size
    }
}

TEST_F (LfoBox, wheelStepsThroughTheShapesAndStopsAtTheEnds)
{
    const struct
    {
        int from;
        float deltaY;
        int to;
    } cases[] { { 0, -1.0f, 1 }, { 4, -0.1f, 5 }, { 9, -1.0f, 9 }, { 5, 1.0f, 4 }, { 0, 1.0f, 0 }, { 3, 0.0f, 2 } };

    // A negative deltaY steps one shape up and a positive one steps down, with 0 counted as
    // downward (3 goes to 2). The size of the delta does not matter: -0.1 still steps 4 to 5. The
    // steps stop at 0 and at 9.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.deltaY));
        box.setShape (c.from);
        picture();
        ChangeCounter changes (box);

        box.mouseWheelMove (mouseAt (box, start, {}), { 0.0f, c.deltaY, false, false, false });
        EXPECT_EQ (box.shape.load(), c.to);
        EXPECT_EQ (changes.deliver(), 1) << "every wheel event is announced, a change or not";
        EXPECT_TRUE (box.isHoldingOff());
        // A render is queued only when the shape changed. At the ends the shape stays and nothing
        // is pending, though hold-off still starts.
        EXPECT_EQ (box.isUpdatePending(), c.to != c.from);

        // Hold-off lasts exactly holdOffMs: it is still on one millisecond before and off at that
        // time.
        clock.advance (LFOBoxComponent::holdOffMs - 1);
        EXPECT_TRUE (box.isHoldingOff());
        clock.advance (1);
        EXPECT_FALSE (box.isHoldingOff());
    }
}

TEST_F (LfoBox, aClickOpensTheShapeMenuADragMovesTheRightButtonLocks)
{
    bindToFirstLfo();

    // In heard's record, the parentheses open and close a gesture and each v is a value write. A
    // left click gives an empty gesture and the shape menu on release; a 25-pixel left drag writes
    // pi / 2, a quarter of the 100-pixel cycle. A right press opens the lock menu at once when
    // lockEnabled is set, opens no gesture and leaves the phase alone even when dragged.
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float dx;
        bool lockEnabled;
        bool lockMenu, shapeMenu;
        float phase;
        std::string heard;
    };

    // A left press opens the phase gesture whatever follows; only a drag writes into it.
    const Case cases[] {
        { "click", leftButton, 0.0f, true, false, true, 0.0f, "()" },
        { "drag", leftButton, 25.0f, true, false, false, pi / 2, "(v)" },
        { "right click", rightButton, 0.0f, true, true, false, 0.0f, "" },
        { "right drag", rightButton, 25.0f, true, true, false, 0.0f, "" },
        { "right click, no lock menu", rightButton, 0.0f, false, false, false, 0.0f, "" },
        { "click without the lock menu", leftButton, 0.0f, false, false, true, 0.0f, "()" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case resets the phase, the lock switch, both menus and the host's events, so
        // nothing carries over from the previous case.
        box.phase = 0.0f;
        box.lockEnabled = c.lockEnabled;
        box.shapeMenu.clear();
        box.contextMenu.clear();
        host.events.clear();

        press (c.mods);
        EXPECT_EQ (box.contextMenu.getNumItems() > 0, c.lockMenu) << "lock menu on the press";

        if (c.dx != 0.0f)
            dragBy (c.dx, c.mods);

        release (c.dx, c.mods);
        EXPECT_EQ (box.shapeMenu.getNumItems() > 0, c.shapeMenu) << "shape menu on the release";
        // At most one menu is open: the lock menu for a right press or the shape menu for a left
        // click.
        EXPECT_EQ (openMenus(), (c.lockMenu || c.shapeMenu) ? 1 : 0);
        EXPECT_FLOAT_EQ (box.phase.load(), c.phase);
        EXPECT_EQ (heard (*phaseParameter()), c.heard);
        EXPECT_FALSE (box.gestureActive);

        juce::PopupMenu::dismissAllActiveMenus();
        // Menus close asynchronously, so the loop waits until none is open before the next case.
        ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    }
}

TEST_F (LfoBox, menusListTheShapesAndTheLockCommands)
{
    box.setShape (LfoOscillator::rampDown);
    press (leftButton);
    release (0.0f);
    // Item ids are the shape index plus 1, while the menu groups the items differently: Square, id
    // 5, sits with Sine and Triangle.
    EXPECT_EQ (describeMenu (box.shapeMenu), "Sine=1 | Triangle=2 | Square=5 | --- | Saw Up=3 | Saw Down=4 | --- | Sine Up=6 | "
                                             "Sine Down=7 | --- | Exp Up=8 | Exp Down=9 | --- | S&H=10");

    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (box.shapeMenu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);

    // Only the current shape is ticked: rampDown shows as Saw Down, id 4.
    EXPECT_EQ (ticked, juce::StringArray ("Saw Down"));

    for (const auto locked : { false, true })
    {
        box.locked = locked;
        box.showContextMenu();
        // The first item switches between Lock (5) and Unlock (6) with the box's state; Lock All
        // and Unlock All keep ids 7 and 8.
        EXPECT_EQ (describeMenu (box.contextMenu), locked ? "Parameter Lock>[Unlock=6 | --- | Lock All=7 | Unlock All=8]"
                                                          : "Parameter Lock>[Lock=5 | --- | Lock All=7 | Unlock All=8]");
    }
}

TEST_F (LfoBox, aPickedShapeIsShownAndAnnounced)
{
    const struct
    {
        int result;
        int shape;
        int messages;
    } cases[] { { 0, 2, 0 }, { -1, 2, 0 }, { 5, 4, 1 }, { 5, 4, 1 }, { 10, 9, 1 }, { 1, 0, 1 } };

    // Results 0 and -1 change nothing and send nothing. Any other result r sets shape r - 1 and is
    // announced even when it equals the current shape, as the repeated 5 shows. Hold-off starts
    // only with an announcement, and the clock advances after each case so the next one starts
    // without it.
    box.setShape (2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        ChangeCounter changes (box);
        box.handleShapeMenuResult (c.result);
        EXPECT_EQ (box.shape.load(), c.shape);
        EXPECT_EQ (changes.deliver(), c.messages);
        EXPECT_EQ (box.isHoldingOff(), c.messages > 0);
        clock.advance (LFOBoxComponent::holdOffMs);
    }
}

TEST_F (LfoBox, aDragShiftsThePhaseAHundredPixelsACycle)
{
    const struct
    {
        float from, dx;
        bool clamp;
        float to;
    } cases[] {
        { 0.0f, 50.0f, true, pi },           { pi, -25.0f, true, pi / 2 },
        { 0.0f, 101.0f, true, 0.0f },        { 0.0f, -10.0f, true, 0.0f },
        { pi, 60.0f, true, 0.0f },           { 0.0f, -25.0f, false, 1.5f * pi },
        { 0.0f, 150.0f, false, pi },         { pi / 2, 100.0f, false, pi / 2 },
    };

    // A drag moves the phase by 2 pi per 100 pixels, measured from the press, so drag events at dx
    // / 2 and then dx end at the value for dx. When clamped, the phase stops at 0 below, and a
    // drag past a full cycle reads back as 0: pi plus 60 pixels is 2.2 pi, giving 0. When wrapped,
    // -25 pixels gives 1.5 pi, and 150 pixels gives 3 pi, which wraps to pi.
    bindToFirstLfo();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.dx) + (c.clamp ? " clamped" : " wrapped"));
        box.phase = c.from;
        box.clampDrag = c.clamp;
        host.events.clear();

        press (leftButton);
        dragBy (c.dx * 0.5f);
        dragBy (c.dx);
        EXPECT_TRUE (box.isHoldingOff());
        EXPECT_TRUE (box.isUpdatePending());
        release (c.dx);

        EXPECT_NEAR (box.phase.load(), c.to, 1.0e-5f);
        // The parameter holds the phase as a fraction of a cycle: pi / 2 is stored as 0.25.
        EXPECT_NEAR (phaseParameter()->getValue(), c.to / (2.0f * pi), 1.0e-6f);
        EXPECT_EQ (heard (*phaseParameter()), "(vv)") << "both writes inside the press's gesture";
        clock.advance (LFOBoxComponent::holdOffMs);
        EXPECT_FALSE (box.isHoldingOff());
    }

    // Without a phase parameter a drag moves only the picture.
    box.setParameters (nullptr, nullptr);
    // The cleared host events stay empty, so neither a write nor a gesture reaches the host.
    host.events.clear();
    box.phase = 0.0f;
    press (leftButton);
    dragBy (25.0f);
    release (25.0f);
    EXPECT_FLOAT_EQ (box.phase.load(), pi / 2);
    EXPECT_TRUE (host.events.empty());

    // With dragging off the press changes nothing.
    box.dragEnabled = false;
    press (leftButton);
    dragBy (25.0f);
    release (25.0f);
    // The phase stays at the pi / 2 that the previous drag left.
    EXPECT_FLOAT_EQ (box.phase.load(), pi / 2);
}

TEST_F (LfoBox, aBoxDeletedDuringADragClosesItsGesture)
{
    {
        // The box goes out of scope after the drag with no release, yet the phase parameter still
        // hears a closed gesture around its one write.
        LFOBoxComponent shortLived;
        window.addAndMakeVisible (shortLived);
        shortLived.setBounds (0, 0, 94, 59);
        // Only the phase parameter is bound; the wave parameter stays null.
        shortLived.setParameters (nullptr, phaseParameter());
        shortLived.mouseDown (mouseAt (shortLived, start, leftButton));
        shortLived.mouseDrag (eventSincePress (shortLived, start, start.translated (10.0f, 0.0f), leftButton, true));
    }

    EXPECT_EQ (heard (*phaseParameter()), "(v)");
}

TEST_F (LfoBox, lockCommandsShowThePadlockAndAskTheOwner)
{
    EXPECT_EQ (box.lockOverlay.getParentComponent(), &box);
    // The padlock is a 13 by 13 child at 8, 5, hidden until the box is locked.
    EXPECT_EQ (box.lockOverlay.getBounds(), juce::Rectangle<int> (8, 5, 13, 13));
    EXPECT_FALSE (box.lockOverlay.isVisible());

    const struct
    {
        int command;
        bool locked;
        const char* message;
    } cases[] { { 5, true, "LockParameterUpdate" }, { 7, true, "LockParameterAll" }, { 8, true, "unLockParameterAll" },
                { 6, false, "LockParameterUpdate" }, { 0, false, nullptr } };

    // The cases run in order on one box, so each starts from the state the previous one left.
    // Unlock All (8) leaves the box locked and only sends its message, Unlock (6) clears the lock,
    // and 0 changes nothing and sends nothing.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        box.handleMenuResult (c.command);
        EXPECT_EQ (box.locked, c.locked);
        EXPECT_EQ (box.lockOverlay.isVisible(), c.locked);
        EXPECT_EQ (drainMessages (box, actions), c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());
    }
}

TEST_F (LfoBox, standsForItsWaveAndPhaseInTheLockList)
{
    EXPECT_TRUE (box.getParameterNames().isEmpty());
    // Column 3 is named IR2-B, and the names list the wave parameter before the phase.
    box.setParameters (processor.lfoParameters[Processor::lfoWaveRow][3],
                       dynamic_cast<kestra::KestraParameterFloat*> (processor.lfoParameters[Processor::lfoPhaseRow][3]));
    EXPECT_EQ (box.getParameterNames(), juce::StringArray ({ "LFO Wave IR2-B", "LFO Phase IR2-B" }));

    const struct
    {
        juce::StringArray list;
        bool locked;
    } cases[] { { { "Wet", "LFO Phase IR2-B" }, true }, { { "LFO Wave IR2-B" }, true }, { { "LFO Wave IR1-B" }, false }, { {}, false } };

    // restoreLock locks the box when the list holds either of its names, alone or among others. It
    // unlocks the box for a list with neither name, including an empty one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list.joinIntoString ("|"));
        box.restoreLock (c.list);
        EXPECT_EQ (box.locked, c.locked);
        EXPECT_EQ (box.lockOverlay.isVisible(), c.locked);
    }
}
} // namespace lfoBoxComponentTests
