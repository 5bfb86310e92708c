/*
 * Tests the preset document of VeskConvolver2AudioProcessor, which getPresetXML builds and
 * setPresetXML applies. They pin the round trip and the element and attribute layout, along with
 * IR path normalising, the conversion of documents without a version, the size of the generator
 * list, and the refusal of documents that are not presets. A last test checks that the EQ takes a
 * preset at once. Each processor comes from a PresetFixture, whose recorded prompts show whether
 * applying a document asked the person anything.
 */
#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"

#include <cmath>

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

// Reads the "value" property of the child named key in the room simulator's params tree, where the
// tests also write it; a missing child gives a void property, which converts to 0.
double roomValue (Processor& processor, const char* key)
{
    return (double) processor.roomSimulator->params.getChildWithName (key).getProperty ("value");
}
} // namespace

// Sets every kind of state on a and writes it with absolute paths. It then applies that document
// to a fresh b, whose Wet is locked and whose Snapshot has been moved, and expects b to match a in
// every part and to write back the identical text.
TEST (PresetDocument, appliedAgainItRestoresTheWholeSound)
{
    ScopedTempFolder temp;
    PresetFixture source;
    auto& a = *source.processor;
    const auto [ir1, ir2] = setUpSound (a, temp.get(), 11);
    a.photoFile = temp.get().getChildFile ("Photo.jpg").getFullPathName();
    a.currentIrSlot = 1;
    a.generatorValues.set (3, 0.125f);
    a.generatorValues.set (22, 7.0f);
    a.roomSimulator->params.getChildWithName ("room_x").setProperty ("value", 20.5, nullptr);
    a.roomSimulator->params.getChildWithName ("wall_3_mat").setProperty ("value", 2, nullptr);
    a.categoryName = "Halls";
    a.presetTags = "big|dark";
    a.presetRating = "4";
    a.presetAuthor = "Someone";
    const auto document = a.getPresetXML (false);

    PresetFixture target;
    auto& b = *target.processor;
    b.lockedParameterNames.add ("Wet"); // locks hold against preset files only
    b.snapshotParameter->setValueNotifyingHost (1.0f);
    // The false second argument marks the document as not coming from a preset file, so the lock
    // on Wet is expected not to hold and expectSameParameters covers Wet too.
    b.setPresetXML (document.get(), false, false);

    expectSameParameters (a, b);
    // Snapshot was moved to 1.0 on b before the apply; index 9 shows the document left it where it
    // was.
    EXPECT_EQ (b.snapshotParameter->getIndex(), 9) << "\"Snapshot\" is no part of a sound";
    EXPECT_EQ (b.getIrPath (0), ir1.getFullPathName());
    EXPECT_EQ (b.getIrPath (1), ir2.getFullPathName());
    EXPECT_EQ (b.photoFile, a.photoFile);
    EXPECT_EQ (b.currentIrSlot, 1);
    EXPECT_EQ (b.generatorValues, a.generatorValues);
    EXPECT_EQ (roomValue (b, "room_x"), 20.5);
    EXPECT_EQ (roomValue (b, "wall_3_mat"), 2.0);
    EXPECT_EQ (b.categoryName, "Halls");
    EXPECT_EQ (b.presetTags, "big|dark");
    EXPECT_EQ (b.presetRating, "4");
    EXPECT_EQ (b.presetAuthor, "Someone");
    // Both IR files exist, so applying the document must raise no prompt.
    EXPECT_TRUE (target.person->prompts.empty());

    // Applying a document requests a fresh load for both slots and leaves no path marked as
    // loaded.
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (b.irHandOver.getState (slot), IrHandOver::State::requested) << "both slots reload";
        EXPECT_TRUE (b.getLoadedIrPath (slot).isEmpty());
    }

    // Equal text shows that a second write loses and reorders nothing.
    EXPECT_EQ (b.getPresetXML (false)->toString(), document->toString());
}

// Pins the shape of a written document: the root tag, STATE then ATTRIBUTES as its only two
// children, the first and last STATE attribute names, and how paths are written in absolute and
// relative mode.
TEST (PresetDocument, layoutOfTheDocument)
{
    ScopedTempFolder temp;
    const auto bank = temp.get().getChildFile ("Rooms");
    const auto ir = writeWav (bank.getChildFile ("Samples/Hall.wav"));
    const auto photo = writeWav (bank.getChildFile ("Photos/Hall.jpg"));

    PresetFixture fixture;
    auto& p = *fixture.processor;
    // The folder of this preset file, bank, is the base that relative paths are computed from
    // below.
    p.currentPresetFile = bank.getChildFile ("Hall.mvp");
    p.setIrPath (0, ir.getFullPathName());
    // Slot 2 holds the true-stereo marker instead of a file path, and relative mode is expected to
    // write it unchanged.
    p.setIrPath (1, ".\\TrueStereoQuad");
    p.photoFile = photo.getFullPathName();
    p.convolutionModeParameter->setValueNotifyingHost (p.convolutionModeParameter->getValueForText ("TRUE STEREO"));

    const auto absolute = p.getPresetXML (false);
    ASSERT_TRUE (absolute->hasTagName ("VeskConvolver2_SETTINGS"));
    ASSERT_EQ (absolute->getNumChildElements(), 2);
    const auto* state = absolute->getChildElement (0);
    ASSERT_TRUE (state->hasTagName ("STATE"));
    EXPECT_TRUE (absolute->getChildElement (1)->hasTagName ("ATTRIBUTES"));

    // Only the first five attribute names and the last one are fixed in order; the attributes
    // between them are checked by presence only.
    const char* firstNames[] { "WaveFile", "WaveFile2", "PhotoFile", "CurrentIRinEditor", "Pre-Delay1" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (state->getAttributeName (i), firstNames[i]);

    EXPECT_EQ (state->getAttributeName (state->getNumAttributes() - 1), "Version");
    EXPECT_EQ (state->getStringAttribute ("Version"), "2.4.0");
    EXPECT_EQ (state->getStringAttribute ("ConvolutionMode"), "TRUE STEREO");
    EXPECT_TRUE (state->hasAttribute ("FilterCutoffIR1"));
    EXPECT_TRUE (state->hasAttribute ("EQBand1Gain2"));
    // Snapshot is a parameter but is not stored in a document, which agrees with the round-trip
    // test above.
    EXPECT_FALSE (state->hasAttribute ("Snapshot"));
    // Generator_0 to Generator_25 make 26 values, the count pinned in
    // generatorValuesCountAndDefaults.
    EXPECT_TRUE (state->hasAttribute ("Generator_25"));
    EXPECT_FALSE (state->hasAttribute ("Generator_26"));
    EXPECT_EQ (state->getStringAttribute ("WaveFile"), ir.getFullPathName());

    // The room as Base64 of its XML text.
    const auto room = juce::parseXML (PresetDocument::fromBase64 (state->getStringAttribute ("SPACESIM")));
    // parseXML returns nullptr for text that isn't XML, hence the assert before room is used.
    ASSERT_NE (room, nullptr);
    EXPECT_TRUE (room->hasTagName ("params"));

    const auto relative = p.getPresetXML (true);
    const auto* relativeState = relative->getChildByName ("STATE");
    // Relative mode writes paths below the preset file's folder, with forward slashes:
    // Rooms/Samples/Hall.wav becomes Samples/Hall.wav.
    EXPECT_EQ (relativeState->getStringAttribute ("WaveFile"), "Samples/Hall.wav");
    EXPECT_EQ (relativeState->getStringAttribute ("WaveFile2"), ".\\TrueStereoQuad");
    EXPECT_EQ (relativeState->getStringAttribute ("PhotoFile"), "Photos/Hall.jpg");

    // A photo taken out of the IR file is found there again; its temporary path is never kept.
    p.photoFile = temp.get().getChildFile ("VeskExtractedImage.jpg").getFullPathName();
    EXPECT_EQ (p.getPresetXML (false)->getChildByName ("STATE")->getStringAttribute ("PhotoFile"), "");
    EXPECT_EQ (p.getPresetXML (true)->getChildByName ("STATE")->getStringAttribute ("PhotoFile"), "");
}

// Runs a table through normaliseIrPath, which edits the string in place. In these cases
// backslashes become slashes, an uppercase drive such as C:, D: or Z: is dropped, and A: or a
// lowercase drive is kept with its slashes converted. A path that starts with / is left alone even
// when a drive-like text appears inside it, and an empty path stays empty.
TEST (PresetDocument, normalisingKeepsValidLinuxPaths)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] { { "D:\\IRs\\Hall.wav", "/IRs/Hall.wav" },
                         { "C:/IRs/Hall.wav", "/IRs/Hall.wav" },
                         { "Z:\\Hall.wav", "/Hall.wav" },
                         { "/home/a/Mix C: take.wav", "/home/a/Mix C: take.wav" },
                         { "/home/a/D:/x.wav", "/home/a/D:/x.wav" },
                         { "c:\\lower.wav", "c:/lower.wav" },
                         { "A:\\floppy.wav", "A:/floppy.wav" },
                         { ".\\TrueStereoQuad", "./TrueStereoQuad" },
                         { "", "" } };

    for (const auto& c : cases)
    {
        juce::String path (c.in);
        Processor::normaliseIrPath (path);
        EXPECT_EQ (path, c.out) << c.in;
    }
}

// Applies documents in the older format and checks how their attributes map onto current
// parameters. PreGain sets both Gain parameters, TrueStereo alone decides the mode, and the fade
// values are turned around. Two parameters not among the attributes set here end at fixed values.
TEST (PresetDocument, legacyDocumentsAreConverted)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    auto* gain1 = rangedNamed (p, "Gain 1");
    auto* gain2 = rangedNamed (p, "Gain 2");
    auto* fadeInCurve = rangedNamed (p, "Fade In Curve 1");
    auto* fadeOut = rangedNamed (p, "Fade Out 1");
    auto* band2Gain = rangedNamed (p, "EQ Band2 Gain 1");
    auto* pitch = rangedNamed (p, "Pitch 2");

    struct Case { const char* preGain; const char* trueStereo; const char* gainText; const char* mode; };
    // TrueStereo "1" gives TRUE STEREO, "0" gives SINGLE, and no TrueStereo attribute also gives
    // SINGLE; in each case the SERIAL mode set before and the PARALLEL attribute are ignored.
    const Case cases[] { { "0.5", "1", "-6.0", "TRUE STEREO" },
                         { "0", "0", "-inf ", "SINGLE" },
                         { "1", nullptr, nullptr, "SINGLE" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preGain);
        juce::StringPairArray attributes;
        attributes.set ("PreGain", c.preGain);
        attributes.set ("FadeIn", "0.2");
        attributes.set ("FadeInCurve", "0.25");
        attributes.set ("FadeOut", "0.1");
        attributes.set ("Stretch", "0.3");
        attributes.set ("ConvolutionMode", "PARALLEL");

        if (c.trueStereo != nullptr)
            attributes.set ("TrueStereo", c.trueStereo);

        const auto document = makeDocument (attributes, true);
        p.convolutionModeParameter->setValueNotifyingHost (p.convolutionModeParameter->getValueForText ("SERIAL"));
        p.setPresetXML (document.get(), false, false);

        // With no text given, the expected gain text comes from legacyPreGainText (1.0), which
        // matches the PreGain "1" of that case.
        const auto gainText = c.gainText != nullptr ? juce::String (c.gainText)
                                                    : PresetDocument::legacyPreGainText (1.0);
        EXPECT_EQ (gain1->getValue(), gain1->getValueForText (gainText));
        EXPECT_EQ (gain2->getValue(), gain2->getValueForText (gainText));
        EXPECT_EQ (p.convolutionModeParameter->getCurrentValueAsText(), c.mode);
        // FadeInCurve 0.25 is expected as 0.75 and FadeOut 0.1 as 0.9, so each value x becomes 1 -
        // x.
        EXPECT_NEAR (fadeInCurve->getValue(), 0.75f, 1.0e-6f) << "the curve's rule comes after \"Fade In\"";
        EXPECT_NEAR (fadeOut->getValue(), 0.9f, 1.0e-6f);
        // Passing 0.5 through the range and back gives the normalised value the parameter can
        // actually hold, so any snapping in the range can't fail the comparison.
        EXPECT_NEAR (band2Gain->getValue(), band2Gain->convertTo0to1 (band2Gain->convertFrom0to1 (0.5f)), 1.0e-6f);
        EXPECT_NEAR (pitch->getValue(), pitch->convertTo0to1 (pitch->convertFrom0to1 (0.7f)), 1.0e-6f);
    }

    struct TextCase { double preGain; const char* text; };
    // Exact texts for legacyPreGainText, including the trailing space of "-inf " and the sign kept
    // on "-0.0"; 0.0 gives minus infinity and 1.0 gives 6.0.
    const TextCase texts[] { { 0.5, "-6.0" }, { 0.0, "-inf " }, { -0.2, "-22.0" }, { 0.71, "-0.0" }, { 1.0, "6.0" } };

    for (const auto& t : texts)
        EXPECT_EQ (PresetDocument::legacyPreGainText (t.preGain), t.text) << t.preGain;
}

// The processor holds 26 generator values with known defaults. A document's Generator_N attributes
// replace only the values they name, and an index past the list is ignored without growing it.
TEST (PresetDocument, generatorValuesCountAndDefaults)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    ASSERT_EQ (p.defaultGeneratorValues.size(), 26);
    EXPECT_EQ (p.defaultGeneratorValues[22], 42.0f);

    juce::StringPairArray attributes;
    attributes.set ("Generator_0", "0.75");
    attributes.set ("Generator_25", "3");
    // Generator_26 would be a 27th value.
    attributes.set ("Generator_26", "9");
    p.setPresetXML (makeDocument (attributes).get(), false, false);

    ASSERT_EQ (p.generatorValues.size(), 26);
    EXPECT_EQ (p.generatorValues[0], 0.75f);
    EXPECT_EQ (p.generatorValues[25], 3.0f);

    for (int i = 1; i < 25; ++i)
        EXPECT_EQ (p.generatorValues[i], p.defaultGeneratorValues[i]) << i;
}

// Calling setPresetXML with a null pointer, with a root of another tag, or with the right root but
// no STATE child must change nothing.
TEST (PresetDocument, documentsThatAreNoPresetChangeNothing)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.wetParameter->setValueNotifyingHost (0.8f);
    p.categoryName = "Kept";
    auto* delay2 = rangedNamed (p, "Pre-Delay 2");
    delay2->setValueNotifyingHost (0.4f);

    const juce::XmlElement foreign ("SOMETHING_ELSE");
    const juce::XmlElement noState ("VeskConvolver2_SETTINGS");

    for (const auto* document : { static_cast<const juce::XmlElement*> (nullptr), &foreign, &noState })
    {
        // parametersDirty and irLinkBackup[0] are reset to marks before each call, so any write to
        // them during the call shows up.
        p.parametersDirty = false;
        p.irLinkBackup[0] = -1.0f;
        p.setPresetXML (document, false, false);

        EXPECT_FALSE (p.parametersDirty.load());
        EXPECT_EQ (p.irLinkBackup[0], -1.0f);
        EXPECT_EQ (p.wetParameter->getValue(), 0.8f);
        EXPECT_EQ (p.categoryName, "Kept");
        // No IR load is requested either.
        EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::idle);
    }
}

// A preset's EQ gain must reach its target within the first block instead of gliding there from
// the old value.
TEST (PresetDocument, theEqTakesAPresetWithoutAGlide)
{
    PresetFixture source, target;
    auto* sourceGain = rangedNamed (*source.processor, "EQ Band1 Gain 1");
    sourceGain->setValueNotifyingHost (0.9f);
    const auto document = source.processor->getPresetXML (false);

    auto& p = *target.processor;
    // prepareToPlay gives the EQ a sample rate and block size before the preset arrives.
    p.prepareToPlay (48000.0, 256);
    p.setPresetXML (document.get(), false, false);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    const auto& eq = p.eqSections[0];
    // A non-zero target shows that the preset's gain reached the EQ, and a current value equal to
    // the target after one 256-sample block shows there was no smoothing.
    EXPECT_NE (eq.getTarget (EqSection::band1Gain), 0.0f);
    EXPECT_EQ (eq.getCurrentValue (EqSection::band1Gain), eq.getTarget (EqSection::band1Gain));
}
