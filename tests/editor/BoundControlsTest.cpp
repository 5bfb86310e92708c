/*
 * Exercises BoundControls over a small set of real kestra controls bound to the processor's
 * parameters: three knobs, the bypass and reverse buttons, a filter-mode box, an LFO box and the
 * EQ enable switch of slot 2. Lock commands reach handleLockMessage as action messages. It sets
 * the controls' lock flags and rebuilds processor.lockedParameterNames and parameterLockText.
 * restoreLocks works the other way, from a saved list of names back onto the controls. The
 * randomiser test checks that randomiserTargets leaves out whatever a control or the processor's
 * list holds locked.
 */
#include "editor/BoundControls.h"

#include "EditorTestFixture.h"

#include "BinaryData.h"

// The window's bound controls as the lock commands and the randomiser see them: Lock All and
// Unlock All, the lock list with the EQ's enable lock, a preset load that keeps locked values,
// and the randomiser over real controls.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Commands = kestra::ControlCommands;

class Bound : public EditorWindowTest
{
protected:
    void addControls() override
    {
        // The three images are read once from binary resources and shared by every knob and
        // button.
        const auto strip = juce::ImageCache::getFromMemory (BinaryData::big_knob_lite_png, BinaryData::big_knob_lite_pngSize);
        const auto on = juce::ImageCache::getFromMemory (BinaryData::bypass_on_png, BinaryData::bypass_on_pngSize);
        const auto off = juce::ImageCache::getFromMemory (BinaryData::bypass_off_png, BinaryData::bypass_off_pngSize);

        // Indexes match the knobs array: knob 0 drives mix of slot 0, knob 1 gain of slot 0, knob
        // 2 pitch of slot 1.
        kestra::KestraParameter* knobParameters[] { slot (Processor::mixRow, 0), slot (Processor::gainRow, 0),
                                                   slot (Processor::pitchRow, 1) };

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            window.addAndMakeVisible (knobs[i]);
            knobs[i].setupForParameter (knobParameters[i], strip, 129, 10 + 90 * (int) i, 10);
            // Only the knobs report to the fixture's action listener; the other controls' lock
            // changes are applied by calling the lock methods directly.
            knobs[i].addActionListener (&actions);
            // BoundControls keeps raw pointers to the fixture's controls, so both live exactly as
            // long as the fixture.
            controls.knobs.push_back (&knobs[i]);
        }

        // The bypass switch first, as the top bar binds it: never lockable, always locked.
        window.addAndMakeVisible (bypass);
        bypass.setupForBoolParameter (processor.bypassParameter, off, on, 10, 120);
        bypass.lockEnabled = false;
        bypass.locked = true;
        // Being in the button list is what keeps "Bypass" in the lock list after Unlock All.
        controls.buttons.push_back (&bypass);

        window.addAndMakeVisible (reverse);
        reverse.setupForBoolParameter (dynamic_cast<kestra::KestraParameterBool*> (slot (Processor::reverseRow, 0)), off, on, 60, 120);
        controls.buttons.push_back (&reverse);

        window.addAndMakeVisible (filterMode);
        // The filter-mode choice of slot 0, cast because the box takes a choice parameter.
        filterMode.setupForParameter (dynamic_cast<kestra::KestraParameterChoice*> (processor.filterParameters[Processor::filterModeRow][0]),
                                      10, 200, 120, 24);
        controls.boxes.push_back (&filterMode);

        window.addAndMakeVisible (lfoBox);
        // The LFO box binds two parameters of the second LFO, wave and phase, and both names enter
        // the lock list when it is locked.
        lfoBox.setParameters (processor.lfoParameters[Processor::lfoWaveRow][1],
                              dynamic_cast<kestra::KestraParameterFloat*> (processor.lfoParameters[Processor::lfoPhaseRow][1]));
        lfoBox.setBounds (200, 200, 94, 59);
        controls.lfoBoxes.push_back (&lfoBox);

        window.addAndMakeVisible (eqEnable2);
        eqEnable2.setupForBoolParameter (dynamic_cast<kestra::KestraParameterBool*> (slot (Processor::eqEnableRow, 1)), off, on, 110, 120);
        // eqEnableButtons is indexed by slot; index 1 is IR 2, whose EQ names end in " 2". No
        // other entry is set here.
        controls.eqEnableButtons[1] = &eqEnable2;
    }

    kestra::KestraParameter* slot (Processor::SlotRow row, int s) { return processor.slotParameters[(size_t) row][(size_t) s]; }

    // Names are taken at up to 50 characters, the same length the tests compare against the
    // processor's lock list.
    juce::StringArray names (std::initializer_list<kestra::KestraParameter*> parameters)
    {
        juce::StringArray list;

        for (auto* p : parameters)
            list.add (p->getName (50));

        return list;
    }

    BoundControls controls;
    std::array<kestra::KestraKnob, 3> knobs;
    kestra::KestraButton bypass, reverse, eqEnable2;
    kestra::KestraBox filterMode;
    LFOBoxComponent lfoBox;
};
} // namespace

TEST_F (Bound, lockAllLocksEverythingLockableAndUnlockAllLeavesBypassLocked)
{
    // handleLockMessage returns true only for messages it acted on; otherMessagesChangeNothing
    // checks the false case.
    ASSERT_TRUE (controls.handleLockMessage (Commands::lockAllMessage, processor));

    // The expected order follows the order the controls were registered: knobs, buttons (bypass,
    // then reverse), boxes, then the LFO box's wave and phase. The EQ switch of slot 2 is absent.
    const auto everything = names ({ slot (Processor::mixRow, 0), slot (Processor::gainRow, 0), slot (Processor::pitchRow, 1),
                                     processor.bypassParameter, slot (Processor::reverseRow, 0),
                                     processor.filterParameters[Processor::filterModeRow][0],
                                     processor.lfoParameters[Processor::lfoWaveRow][1], processor.lfoParameters[Processor::lfoPhaseRow][1] });
    EXPECT_EQ (processor.lockedParameterNames, everything);
    // The text form is the same names joined with "|".
    EXPECT_EQ (processor.parameterLockText, everything.joinIntoString ("|"));

    for (auto& knob : knobs)
    {
        EXPECT_TRUE (knob.locked && knob.randomLocked);
        EXPECT_TRUE (knob.lockOverlay.isVisible());
    }

    EXPECT_TRUE (reverse.lockOverlay.isVisible());
    EXPECT_FALSE (bypass.lockOverlay.isVisible()) << "bypass shows no padlock";
    EXPECT_TRUE (filterMode.locked && filterMode.randomLocked);
    EXPECT_TRUE (lfoBox.locked);
    EXPECT_FALSE (eqEnable2.locked) << "the EQ editor's switch is not among the window's controls";

    ASSERT_TRUE (controls.handleLockMessage (Commands::unlockAllMessage, processor));

    // bypass has lockEnabled false and stays locked, so Unlock All leaves only its name.
    EXPECT_EQ (processor.lockedParameterNames, juce::StringArray ("Bypass"));
    EXPECT_EQ (processor.parameterLockText, "Bypass");
    EXPECT_TRUE (bypass.locked);
    EXPECT_FALSE (knobs[0].locked || knobs[0].randomLocked || knobs[0].lockOverlay.isVisible());
    EXPECT_FALSE (reverse.locked || reverse.lockOverlay.isVisible());
    EXPECT_FALSE (filterMode.locked || lfoBox.locked);
}

TEST_F (Bound, theEqEnableLockLocksTheWholeEqOfItsSlot)
{
    // The lock is chosen through the button's menu result number, as a user's menu pick would
    // arrive.
    eqEnable2.handleMenuResult (Commands::numbersFor (Commands::Kind::button).lock);
    // The menu's effect is delivered as a message, so it needs a pump before locked is set.
    pumpMessages();
    ASSERT_TRUE (eqEnable2.locked);
    // eqEnable2 has no listener wired to controls, so the list is rebuilt by hand.
    controls.rebuildParameterLockList (processor);

    // Bypass comes first, then 14 EQ names for slot 2: five frequencies, five Qs, three gains and
    // the enable itself.
    const juce::StringArray expected { "Bypass",
                                       "EQ HighPass Freq 2", "EQ Band1 Freq 2", "EQ Band2 Freq 2", "EQ Band3 Freq 2", "EQ LowPass Freq 2",
                                       "EQ HighPass Q 2", "EQ Band1 Q 2", "EQ Band2 Q 2", "EQ Band3 Q 2", "EQ LowPass Q 2",
                                       "EQ Band1 Gain 2", "EQ Band2 Gain 2", "EQ Band3 Gain 2", "EQ Enable 2" };
    EXPECT_EQ (processor.lockedParameterNames, expected);

    // Every one of them is a parameter of the processor: the names are the parameters' own.
    for (const auto& name : BoundControls::eqParameterNames (1))
        EXPECT_NE (parameterNamed (processor, name), nullptr) << name;

    // With no switch registered for slot 1, a rebuild drops the EQ names even though eqEnable2 is
    // still locked.
    controls.eqEnableButtons[1] = nullptr;
    controls.rebuildParameterLockList (processor);
    EXPECT_EQ (processor.lockedParameterNames, juce::StringArray ("Bypass")) << "no EQ editor, no EQ lock";
}

TEST_F (Bound, aRestoredEqLockComesBackOnItsSwitchAndStaysInTheList)
{
    // As a project saved with the EQ of IR 2 locked reopens: the list holds the EQ's names.
    processor.lockedParameterNames = BoundControls::eqParameterNames (1);
    // restoreLocks finds slot 2's EQ names in the saved list and locks the switch that stands for
    // them.
    controls.restoreLocks (processor.lockedParameterNames);
    EXPECT_TRUE (eqEnable2.locked);

    // Locking something else rebuilds the list from the controls: the EQ's names stay.
    reverse.handleMenuResult (Commands::numbersFor (Commands::Kind::button).lock);
    pumpMessages();
    controls.rebuildParameterLockList (processor);

    for (const auto& name : BoundControls::eqParameterNames (1))
        EXPECT_TRUE (processor.lockedParameterNames.contains (name)) << name;
}

TEST_F (Bound, aLockedKnobKeepsItsValueThroughAPresetLoad)
{
    // The knob's lock posts action messages to the fixture's listener; draining them and passing
    // each to handleLockMessage does what the window's listener would.
    knobs[0].handleMenuResult (Commands::numbersFor (Commands::Kind::knob).lock);
    const auto messages = drainMessages (knobs[0], actions);

    for (const auto& message : messages)
        controls.handleLockMessage (message, processor);

    // The locked knob's name comes first and the bypass name follows.
    ASSERT_EQ (processor.lockedParameterNames, juce::StringArray ({ "Mix 1", "Bypass" }));

    // Current values: mix 0.9 (locked), gain 0.2 (unlocked).
    processor.setParameterFromPlugin (*slot (Processor::mixRow, 0), 0.9f);
    processor.setParameterFromPlugin (*slot (Processor::gainRow, 0), 0.2f);

    // A second processor writes a preset holding different values, mix 0.3 and gain 0.4, to a
    // temporary file.
    Processor source;
    source.setParameterFromPlugin (*source.slotParameters[Processor::mixRow][0], 0.3f);
    source.setParameterFromPlugin (*source.slotParameters[Processor::gainRow][0], 0.4f);
    const ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("Other.mvp");
    ASSERT_TRUE (source.getPresetXML (false)->writeTo (file));
    processor.loadPresetFile (file.getFullPathName());

    // The locked mix keeps 0.9 and ignores the preset's 0.3; the unlocked gain takes 0.4.
    EXPECT_FLOAT_EQ (slot (Processor::mixRow, 0)->getValue(), 0.9f) << "locked";
    EXPECT_NEAR (slot (Processor::gainRow, 0)->getValue(), 0.4f, 1.0e-6f) << "not locked";
}

TEST_F (Bound, otherMessagesChangeNothing)
{
    // A lock flag set without any message: a rebuild would put that knob's name and Bypass into
    // the list, so an empty list shows that none of these messages caused one.
    knobs[1].locked = true;

    // The list mixes other control commands, random-lock messages that only resemble lock
    // commands, and arbitrary text, and handleLockMessage must reject each one.
    for (const auto* message : { Commands::learnMessage, Commands::learnCancelMessage, Commands::removeLearntMessage,
                                 "LockRandomUpdate", "LockRandomAll", "unLockRandomAll", "anything" })
    {
        EXPECT_FALSE (controls.handleLockMessage (message, processor)) << message;
        EXPECT_TRUE (processor.lockedParameterNames.isEmpty()) << message;
    }
}

TEST_F (Bound, theRandomiserSkipsWhatTheControlsLock)
{
    knobs[0].randomLocked = true;           // the random lock alone holds a knob
    knobs[2].locked = true;                 // and so does the lock alone
    reverse.locked = true;
    filterMode.randomLocked = true;
    // A name in the processor's list protects gain even though its knob carries no flag.
    processor.lockedParameterNames = { slot (Processor::gainRow, 0)->getName (50) }; // locked elsewhere

    // Values are stored by parameter index, so each one can be compared with getParameterIndex
    // later.
    const auto before = [this]
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());

        return values;
    }();

    // A fixed seed makes the rounds repeat exactly.
    juce::Random random (2024);

    // Ten rounds give every target repeated chances to move, so an unchanged value shows it was
    // skipped.
    for (int round = 0; round < 10; ++round)
        ParameterRandomiser::randomise (processor, controls.randomiserTargets(), random);

    // Bypass is included because its button is always locked.
    for (const auto* parameter : std::initializer_list<kestra::KestraParameter*> {
             slot (Processor::mixRow, 0), slot (Processor::pitchRow, 1), slot (Processor::reverseRow, 0),
             processor.filterParameters[Processor::filterModeRow][0], slot (Processor::gainRow, 0), processor.bypassParameter })
        EXPECT_EQ (parameter->getValue(), before[(size_t) parameter->getParameterIndex()]) << parameter->getName (50);

    // Clearing the only lock on mix makes it a target again, and one round with this seed moves
    // it.
    knobs[0].randomLocked = false;
    ParameterRandomiser::randomise (processor, controls.randomiserTargets(), random);
    EXPECT_NE (slot (Processor::mixRow, 0)->getValue(), before[(size_t) slot (Processor::mixRow, 0)->getParameterIndex()]);
}
