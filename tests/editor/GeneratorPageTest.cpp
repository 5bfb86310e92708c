/*
 * Each test builds a fresh GeneratorPage fixture and drives the page in one of two ways: through
 * its controls (turning knobs, clicking, typing, selecting box ids) or by writing the generator
 * parameters directly. It then reads the page back. Knobs, boxes and the filter picture follow the
 * parameters only after the fixture's clock is advanced by IRGenerator::refreshIntervalMs, so
 * every check of what a control shows comes after such a step. expectShows bundles the full
 * comparison of a page against a GeneratorSettings. Several tests pass value arrays through a
 * VeskConvolver2AudioProcessor to check that saving and restoring keep what the page shows.
 */
#include "GeneratorPageFixture.h"

#include "generator/GeneratorTestSupport.h"
#include "generator/IrGeneration.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/KestraBubbleKnob.h"

// The GENERATOR page's controls: what a new page shows, the stored value array, what each
// control writes and sends, the timer's refresh, and the layout.

namespace
{
using namespace vesk::test;

/** GeneratorSettings unlike the defaults in every switch and in a few parameters. */
GeneratorSettings unusualSettings()
{
    // Choice parameters are stored as fractions of their step count. roomEq 3/8 is choice index 3
    // in eighths and tailFilterType 5/7 is index 5 in sevenths, which the boxes show as ids 4 and
    // 6. The seed 16777217 is 2^24 + 1, a value a float cannot hold exactly, so it shows whether
    // the seed survives storage without rounding.
    GeneratorSettings s;
    s.set (GeneratorSettings::tailLength, 0.6f);
    s.set (GeneratorSettings::erGain, 0.25f);
    s.set (GeneratorSettings::roomEq, 3.0f / 8.0f);
    s.set (GeneratorSettings::tailFilterSweep, 0.0f);
    s.set (GeneratorSettings::tailFilterType, 5.0f / 7.0f);
    s.stereo = false;
    s.seed = 16777217;
    s.loadIr1 = false;
    s.loadIr2 = true;
    s.autoGenerate = true;
    return s;
}

// The settings and the seed text are compared at once. The knobs, the sweep switch and the boxes
// are compared only after one refresh interval, the step the page's timer needs to copy parameter
// values into them.
void expectShows (GeneratorPage& g, const GeneratorSettings& expected)
{
    expectSameSettings (g.page->getSettings(), expected);
    EXPECT_EQ (g.page->seedEditor.getText(), juce::String (expected.seed));

    g.clock.advance (IRGenerator::refreshIntervalMs);

    for (int i = 0; i < GeneratorSettings::numParameters; ++i)
    {
        // Parameters for which getKnob returns null are skipped here; the room and filter type
        // choices and the sweep switch are checked through their own controls below.
        if (auto* knob = g.page->getKnob ((GeneratorSettings::Parameter) i))
        {
            // The 1e-6 tolerance allows for the float setting being compared with the knob's
            // double value.
            EXPECT_NEAR (knob->getValue(), (double) expected.get ((GeneratorSettings::Parameter) i), 1.0e-6)
                << GeneratorSettings::getParameterName ((GeneratorSettings::Parameter) i);
        }
    }

    EXPECT_EQ (g.page->filterSweepButton.getToggleState(), expected.isSweepOn());
    // A JUCE ComboBox treats id 0 as no selection, so the boxes number their items from 1: choice
    // index 3 shows as id 4.
    EXPECT_EQ (g.page->roomBox.getSelectedId(), expected.getChoiceIndex (GeneratorSettings::roomEq) + 1);
    EXPECT_EQ (g.page->filterTypeBox.getSelectedId(), expected.getChoiceIndex (GeneratorSettings::tailFilterType) + 1);
}
} // namespace

TEST (GeneratorPage, aNewPageAndANewProcessorAgreeOnTheDefaults)
{
    GeneratorPage g;
    const GeneratorSettings defaults;
    ASSERT_EQ (defaults.seed, 67452301);
    EXPECT_EQ (defaults.get (GeneratorSettings::tailFreqEnd), 0.8f);
    expectShows (g, defaults);
    EXPECT_EQ (g.page->getParameterValues(), defaults.toValueArray());

    // The window hands a new page the processor's stored values: a new instance's change nothing.
    VeskConvolver2AudioProcessor processor;
    // A new processor stores exactly the array a new page produces, so passing it back through
    // setParameterValues must leave every control at its default.
    EXPECT_EQ (processor.generatorValues, g.page->getParameterValues());
    g.page->setParameterValues (processor.generatorValues);
    expectShows (g, defaults);
}

TEST (GeneratorPage, storedValueArraysRestoreWhatTheyHold)
{
    const auto stored = unusualSettings();
    auto withoutAutoGenerate = stored;
    withoutAutoGenerate.autoGenerate = false;

    struct Case
    {
        int entries;
        GeneratorSettings shown;
    };

    // Each case keeps only the first entries of the stored array. With 26 entries every setting
    // comes back. With 25, the last entry (AUTO GENERATE) is gone and only that switch returns to
    // its default, off. With 24 or none, the page shows all defaults, so an array that short is
    // not read at all, not even its leading entries.
    const Case cases[] { { 26, stored }, { 25, withoutAutoGenerate }, { 24, GeneratorSettings() }, { 0, GeneratorSettings() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        GeneratorPage g;
        auto values = stored.toValueArray();
        // removeRange from entries to the end keeps indices 0 to entries - 1; for 0 it empties the
        // array.
        values.removeRange (c.entries, values.size());
        g.page->setParameterValues (values);
        expectShows (g, c.shown);
    }
}

TEST (GeneratorPage, aPresetWithoutGeneratorValuesShowsTheProcessorsDefaults)
{
    VeskConvolver2AudioProcessor processor;
    // The preset has a STATE and an ATTRIBUTES element but no generator values, so the processor
    // must fall back to its own defaults.
    const auto document = juce::parseXML ("<VeskConvolver2_SETTINGS><STATE Version=\"2\"/><ATTRIBUTES/></VeskConvolver2_SETTINGS>");
    processor.setPresetXML (document.get(), false, false);

    GeneratorPage g;
    g.page->setParameterValues (processor.generatorValues);
    const auto shown = g.page->getSettings();

    // These defaults differ from a new GeneratorSettings: the seed is 42 rather than 67452301 and
    // Tail Freq End is 0.88 rather than 0.8. The page therefore shows the processor's fallback,
    // not its own defaults.
    EXPECT_EQ (g.page->seedEditor.getText(), "42");
    EXPECT_EQ (shown.get (GeneratorSettings::tailLength), 0.34f);
    EXPECT_EQ (shown.get (GeneratorSettings::tailGain), 0.7f);
    EXPECT_EQ (shown.get (GeneratorSettings::erFadeOut), 0.5f);
    EXPECT_EQ (shown.get (GeneratorSettings::tailFreqEnd), 0.88f);
    EXPECT_EQ (shown.getChoiceIndex (GeneratorSettings::roomEq), 8);
    EXPECT_TRUE (shown.stereo);
    EXPECT_TRUE (shown.loadIr1);
    EXPECT_FALSE (shown.loadIr2);
    EXPECT_FALSE (shown.autoGenerate);
}

TEST (GeneratorPage, theSeedSurvivesSaveAndRestoreThroughTheProcessor)
{
    // The seeds cover the default, the largest eight-digit value, 2^24 + 1 (which a float would
    // round) and a single digit.
    for (const auto* seedText : { "67452301", "99999999", "16777217", "7" })
    {
        SCOPED_TRACE (seedText);
        GeneratorPage g;
        GeneratorPage::type (g.page->seedEditor, seedText);
        const auto typed = g.page->getSettings();
        // If typing did not keep the whole text, the round trip would compare the wrong seed, so
        // the test stops here.
        ASSERT_EQ (g.page->seedEditor.getText(), seedText);

        VeskConvolver2AudioProcessor saving;
        saving.generatorValues = g.page->getParameterValues();
        juce::MemoryBlock state;
        // Saving and restoring use two separate processors, so the seed can only arrive through
        // the serialized state block.
        saving.getStateInformation (state);

        VeskConvolver2AudioProcessor restoring;
        restoring.setStateInformation (state.getData(), (int) state.getSize());

        GeneratorPage restored;
        restored.page->setParameterValues (restoring.generatorValues);
        EXPECT_EQ (restored.page->seedEditor.getText(), seedText);
        // expectShows compares against the settings read right after typing, so every other
        // control must also come back unchanged.
        expectShows (restored, typed);
    }
}

TEST (GeneratorPage, theSeedTakesEightDigitsAndIsReadExactly)
{
    GeneratorPage g;
    // Characters other than digits are dropped and the text stops at eight digits: 12x345678901
    // keeps 1, 2 and then 345678, giving 12345678.
    GeneratorPage::type (g.page->seedEditor, "12x345678901");
    EXPECT_EQ (g.page->seedEditor.getText(), "12345678");

    GeneratorPage::type (g.page->seedEditor, "16777217");
    EXPECT_EQ (g.page->getSettings().seed, 16777217);
    // The seed entry of the value array must decode back to the same integer, not a rounded
    // neighbour such as 16777216.
    EXPECT_EQ (GeneratorSettings::decodeSeed (g.page->getParameterValues()[GeneratorSettings::seedEntry]), 16777217);

    GeneratorPage::type (g.page->seedEditor, "");
    // An empty editor is not rejected: its seed reads as 0.
    EXPECT_EQ (g.page->getSettings().seed, 0);
}

TEST (GeneratorPage, controlsWriteTheirParametersAndAskToBeSaved)
{
    GeneratorPage g;
    auto& page = *g.page;
    // Messages already pending when the page was built are delivered first, so each expectSaved
    // counts only what the control just sent.
    auto saves = g.saves->deliver();

    // A click on LOAD IN IR 2 also switches LOAD IN IR 1 off, which sends its own message.
    const auto expectSaved = [&] (const char* what, int messages = 1)
    {
        SCOPED_TRACE (what);
        // Each expected message is counted after delivery, and the running total then moves up so
        // the next control is measured from here.
        EXPECT_EQ (g.saves->deliver(), saves + messages);
        saves = g.saves->count;
    };

    g.turn (GeneratorSettings::erGain, 0.4);
    EXPECT_EQ (g.parameter (GeneratorSettings::erGain).getValue(), 0.4f);
    expectSaved ("knob");

    // Id 4 is choice index 3, stored as 3/8.
    page.roomBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (g.parameter (GeneratorSettings::roomEq).getValue(), 3.0f / 8.0f) << "Hall 1";
    expectSaved ("room box");

    // Id 2 is filter type index 1, stored as 1/7.
    page.filterTypeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (g.parameter (GeneratorSettings::tailFilterType).getValue(), 1.0f / 7.0f);
    expectSaved ("filter type box");

    // The sweep is on by default, so one click turns it off and writes 0.
    GeneratorPage::click (page.filterSweepButton);
    EXPECT_EQ (g.parameter (GeneratorSettings::tailFilterSweep).getValue(), 0.0f);
    expectSaved ("sweep switch");

    GeneratorPage::type (page.seedEditor, "1234");
    expectSaved ("seed");
    // After a refresh the button still reads GENERATE, since with AUTO GENERATE off the seed edit
    // started nothing.
    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE") << "without AUTO GENERATE a seed edit requests nothing";

    // STEREO starts on, so the click turns it off.
    GeneratorPage::click (page.stereoToggle);
    EXPECT_FALSE (page.getSettings().stereo);
    expectSaved ("STEREO");

    GeneratorPage::click (page.loadIr2Toggle);
    EXPECT_FALSE (page.loadIr1Toggle.getToggleState()) << "the two LOAD IN IR toggles are one radio group";
    EXPECT_TRUE (page.loadIr2Toggle.getToggleState());
    expectSaved ("LOAD IN IR 2", 2);

    GeneratorPage::click (page.autoGenerateToggle);
    expectSaved ("AUTO GENERATE");

    // The knob's edit bubble writes the parameter itself; the refresh moves the knob.
    g.parameter (GeneratorSettings::tailLength).setValue (g.parameter (GeneratorSettings::tailLength).getValueForText ("10"));
    // getValueForText turns 10 into the parameter's normalized value. Only the refresh that
    // follows moves the knob, whose text then reads 10.0sec.
    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_EQ (page.getKnob (GeneratorSettings::tailLength)->getTextFromValue (page.getKnob (GeneratorSettings::tailLength)->getValue()), "10.0sec");
}

TEST (GeneratorPage, theRefreshLeavesAHeldKnobAlone)
{
    GeneratorPage g;
    auto& knob = *g.page->getKnob (GeneratorSettings::erDensity);
    // While mouseHeld is set the refresh must not overwrite the knob, so it keeps its default 0.5
    // although the parameter now holds 0.9.
    knob.mouseHeld = true;
    g.parameter (GeneratorSettings::erDensity).setValue (0.9f);
    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_EQ (knob.getValue(), 0.5);

    knob.mouseHeld = false;
    // Once released, the next refresh catches up with the value written in the meantime.
    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_NEAR (knob.getValue(), 0.9, 1.0e-6);
}

TEST (GeneratorPage, theFilterTypeBoxDrawsTheChosenFilter)
{
    GeneratorPage g;
    auto& box = g.page->filterTypeBox;

    const struct
    {
        // Filter type index i is stored as i / 7. Even indices draw the two-pole form with a 20 dB
        // range; the following odd index draws the same output with four poles, magnified, with a
        // 40 dB range. For example, index 5 is a unit-gain band pass with four poles.
        int index, output;
        bool fourPoles;
    } types[] { { 0, StateVariableFilter::lowPass, false },          { 1, StateVariableFilter::lowPass, true },
                { 2, StateVariableFilter::highPass, false },         { 3, StateVariableFilter::highPass, true },
                { 4, StateVariableFilter::unitGainBandPass, false }, { 5, StateVariableFilter::unitGainBandPass, true },
                { 6, StateVariableFilter::notch, false },            { 7, StateVariableFilter::notch, true } };

    for (const auto& t : types)
    {
        SCOPED_TRACE (t.index);
        g.parameter (GeneratorSettings::tailFilterType).setValue ((float) t.index / 7.0f);
        g.clock.advance (IRGenerator::refreshIntervalMs);
        EXPECT_EQ (box.filter.output, t.output);
        EXPECT_EQ (box.magnified, t.fourPoles);
        EXPECT_EQ (box.dbRange, t.fourPoles ? 40.0f : 20.0f);
        EXPECT_EQ (box.getSelectedId(), t.index + 1);
    }

    // The resonance the sweep runs with, at the rate the generator renders.
    EXPECT_EQ (box.filter.sampleRate, IrGeneration::sampleRate);

    for (const auto resonance : { 0.0f, 0.15f, 1.0f })
    {
        g.parameter (GeneratorSettings::tailResonance).setValue (resonance);
        g.clock.advance (IRGenerator::refreshIntervalMs);
        // The picture's resonance is the parameter times IrGeneration::sweepResonanceScale, so 0
        // stays 0 and 1 gives the scale itself.
        EXPECT_FLOAT_EQ (box.filter.resonance, resonance * IrGeneration::sweepResonanceScale) << resonance;
    }
}

TEST (GeneratorPage, aPressOnThePageClosesTheValueBubbles)
{
    GeneratorPage g;
    auto& knob = *g.page->getKnob (GeneratorSettings::erGap);
    // A press on the knob opens its value bubble. Finishing the animation leaves it shown with
    // timer 0 idle, so a running timer afterwards can only come from the press on the page.
    knob.mouseDown (pressAt (knob, { 20.0f, 20.0f }));
    knob.mouseHeld = false;
    ASSERT_NE (knob.valueBubble, nullptr);
    knob.valueBubble->finishAnimation();
    ASSERT_TRUE (knob.valueBubble->isVisible());
    ASSERT_FALSE (knob.valueBubble->isTimerRunning (0));

    // A press on the page itself, at 5, 5, starts the bubble's timer 0 with a 100 ms interval.
    g.page->mouseDown (pressAt (*g.page, { 5.0f, 5.0f }));
    EXPECT_TRUE (knob.valueBubble->isTimerRunning (0));
    EXPECT_EQ (knob.valueBubble->getTimerInterval (0), 100);
}

//==============================================================================
TEST (GeneratorPage, theLayoutPlacesTheControlsWhereTheDesignDoes)
{
    // Each entry checks bounds, parent and visibility, so a control that is laid out but added to
    // another parent, or left hidden, also fails.
    GeneratorPage g;
    auto& page = *g.page;
    using Rect = juce::Rectangle<int>;
    const auto knob = [&page] (GeneratorSettings::Parameter p) -> juce::Component& { return *page.getKnob (p); };

    const struct
    {
        const char* name;
        juce::Component& control;
        Rect bounds;
    } placed[] {
        { "ER Length", knob (GeneratorSettings::erLength), { 10, 50, 56, 56 } },
        { "ER Gain", knob (GeneratorSettings::erGain), { 80, 50, 56, 56 } },
        { "ER Density", knob (GeneratorSettings::erDensity), { 150, 50, 56, 56 } },
        { "ER Gap", knob (GeneratorSettings::erGap), { 220, 50, 56, 56 } },
        { "first separator", page.separators[0], { 286, 52, 4, 70 } },
        { "ER Fade Out", knob (GeneratorSettings::erFadeOut), { 297, 50, 56, 56 } },
        { "ER Fade Out Curve", knob (GeneratorSettings::erFadeOutCurve), { 371, 53, 43, 43 } },
        { "first fade link", page.fadeLinks[0], { 355, 115, 40, 10 } },
        { "room box background", page.roomBoxBackground, { 422, 66, 99, 21 } },
        { "room box", page.roomBox, { 422, 65, 99, 22 } },
        { "Bass Cut", knob (GeneratorSettings::bassCut), { 536, 50, 56, 56 } },
        { "Top Cut", knob (GeneratorSettings::topCut), { 606, 50, 56, 56 } },
        { "seed", page.seedEditor, { 714, 57, 68, 24 } },
        { "seed background", page.seedBackground, { 713, 58, 68, 24 } },
        { "STEREO", page.stereoToggle, { 691, 92, 90, 22 } },
        { "output path", page.outputPathEditor, { 822, 57, 200, 24 } },
        { "output path background", page.outputPathBackground, { 821, 58, 200, 24 } },
        { "browse", page.browseButton, { 1028, 59, 26, 21 } },
        { "GENERATE", page.generateButton, { 964, 100, 90, 30 } },
        { "LOAD IN IR 1", page.loadIr1Toggle, { 824, 90, 110, 22 } },
        { "LOAD IN IR 2", page.loadIr2Toggle, { 824, 120, 110, 22 } },
        { "AUTO GENERATE", page.autoGenerateToggle, { 824, 150, 120, 22 } },
        { "progress bar", page.progressBar, { 822, 185, 236, 8 } },
        { "Tail Length", knob (GeneratorSettings::tailLength), { 10, 165, 56, 56 } },
        { "Tail Gain", knob (GeneratorSettings::tailGain), { 80, 165, 56, 56 } },
        { "Tail Density", knob (GeneratorSettings::tailDensity), { 150, 165, 56, 56 } },
        { "second separator", page.separators[1], { 216, 167, 4, 70 } },
        { "Tail Fade In", knob (GeneratorSettings::tailFadeIn), { 227, 165, 56, 56 } },
        { "Tail Fade In Curve", knob (GeneratorSettings::tailFadeInCurve), { 301, 168, 43, 43 } },
        { "second fade link", page.fadeLinks[1], { 285, 230, 40, 10 } },
        { "Tail Fade Out", knob (GeneratorSettings::tailFadeOut), { 357, 165, 56, 56 } },
        { "Tail Fade Out Curve", knob (GeneratorSettings::tailFadeOutCurve), { 431, 168, 43, 43 } },
        { "third fade link", page.fadeLinks[2], { 415, 230, 40, 10 } },
        { "filter type back", page.filterTypeBack, { 501, 172, 82, 47 } },
        { "filter type box", page.filterTypeBox, { 502, 173, 80, 44 } },
        { "filter type front", page.filterTypeFront, { 501, 172, 82, 47 } },
        { "sweep switch", page.filterSweepButton, { 589, 144, 20, 20 } },
        { "Tail Freq Start", knob (GeneratorSettings::tailFreqStart), { 595, 165, 56, 56 } },
        { "Tail Freq End", knob (GeneratorSettings::tailFreqEnd), { 665, 165, 56, 56 } },
        { "Tail Resonance", knob (GeneratorSettings::tailResonance), { 735, 165, 56, 56 } },
        { "background", page.background, { 0, 0, 1079, 254 } },
    };

    for (const auto& p : placed)
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.control.getBounds(), p.bounds);
        EXPECT_EQ (p.control.getParentComponent(), &page);
        EXPECT_TRUE (p.control.isVisible());
    }

    // Browse (1028 + 26) and GENERATE (964 + 90) share a right edge at 1054.
    EXPECT_EQ (page.browseButton.getRight(), 1054);
    EXPECT_EQ (page.generateButton.getRight(), 1054);

    // Every knob's lock mark sits at its top left + 2.
    for (int i = 0; i < GeneratorSettings::numParameters; ++i)
    {
        if (auto* k = page.getKnob ((GeneratorSettings::Parameter) i))
        {
            // The lock mark is 13 by 13 at the knob's top left plus 2: the ER Length knob at 10,
            // 50 has its mark at 12, 52.
            EXPECT_EQ (k->lockOverlay.getBounds(), Rect (k->getX() + 2, k->getY() + 2, 13, 13)) << i;
        }
    }
}

TEST (GeneratorPage, layingOutTwiceLeavesOneSetOfLabels)
{
    GeneratorPage g;
    auto& page = *g.page;
    page.setVisible (true);
    // Laying out twice must not add a second set of labels; the count of label children has to
    // equal the list below.
    page.resized();
    page.resized();

    juce::StringArray texts;

    for (auto* child : page.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            texts.add (label->getText());
            bool self = true, children = true;
            label->getInterceptsMouseClicks (self, children);
            // Labels take no clicks for themselves or their children, which lets a control under a
            // title, such as the sweep switch, receive the press.
            EXPECT_FALSE (self || children) << label->getText();
        }

    // Both lists are sorted because only which texts appear, and how often, is checked, not the
    // order of children. LENGTH, GAIN, DENSITY and FADE OUT appear twice and CURVE three times.
    texts.sort (false);
    juce::StringArray expected { "IMPULSE RESPONSE GENERATOR", "EARLY REFLECTIONS", "LATE REFLECTIONS", "EQUALIZATION",
                                 "OPTIONS", "FILTER SWEEP", "EXPORT", "LENGTH", "GAIN", "DENSITY", "GAP", "FADE OUT",
                                 "CURVE", "ROOM", "BASS CUT", "TOP CUT", "SEED:", "LENGTH", "GAIN", "DENSITY",
                                 "FADE IN", "CURVE", "FADE OUT", "CURVE", "TYPE", "START", "END", "RESONANCE" };
    expected.sort (false);
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (page.labels.size(), expected.size());

    // The FILTER SWEEP title lies over the sweep switch, which still takes the click.
    EXPECT_EQ (page.getComponentAt (page.filterSweepButton.getBounds().getCentre()), &page.filterSweepButton);

    const struct
    {
        const char* text;
        juce::Rectangle<int> bounds;
    } titles[] { { "IMPULSE RESPONSE GENERATOR", { 0, 8, 1079, 14 } }, { "EARLY REFLECTIONS", { 10, 32, 406, 14 } },
                 { "LATE REFLECTIONS", { 10, 147, 466, 14 } },         { "EQUALIZATION", { 422, 32, 242, 14 } },
                 { "OPTIONS", { 664, 32, 128, 14 } },                  { "FILTER SWEEP", { 506, 147, 297, 14 } },
                 { "EXPORT", { 815, 32, 244, 14 } },                   { "SEED:", { 652, 62, 76, 14 } },
                 { "ROOM", { 423, 96, 99, 14 } },                      { "TYPE", { 503, 229, 80, 14 } } };

    for (const auto& t : titles)
    {
        // Titles are found by text, which would take the first of a repeated text, so only unique
        // texts are listed.
        const auto found = std::find_if (page.labels.begin(), page.labels.end(), [&t] (auto* l) { return l->getText() == t.text; });
        ASSERT_NE (found, page.labels.end()) << t.text;
        EXPECT_EQ ((*found)->getBounds(), t.bounds) << t.text;
    }

    // Each bracket pairs bounds with a label gap. Some differ from their title's bounds: the
    // EQUALIZATION bracket starts at 419 and is 247 wide, while its title starts at 422 and is 242
    // wide.
    const std::pair<juce::Rectangle<int>, int> brackets[] { { { 10, 32, 406, 14 }, 130 }, { { 10, 147, 466, 14 }, 130 },
                                                             { { 419, 32, 247, 14 }, 100 }, { { 664, 32, 128, 14 }, 58 },
                                                             { { 498, 147, 290, 14 }, 115 }, { { 815, 32, 244, 14 }, 58 } };

    for (size_t i = 0; i < std::size (brackets); ++i)
    {
        EXPECT_EQ (page.brackets[i].getBounds(), brackets[i].first) << i;
        EXPECT_EQ (page.brackets[i].labelGap, brackets[i].second) << i;
    }
}
