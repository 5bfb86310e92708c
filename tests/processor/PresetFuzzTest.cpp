/*
 * Two seeded fuzz tests drive the processor through its outside entries. The first feeds mutated
 * host state blocks, mutated preset documents and cut-off clipboard texts. The second inserts one
 * hostile XML fragment into valid text and feeds it to the host state, paste, snapshot, preset
 * file, room text and settings file. SafeXml::parseBinary and PresetDocument::isPresetRoot decide
 * beforehand whether a block is a preset, so the test knows which calls must leave stateOf
 * unchanged. Prompts are cleared each round so they don't pile up.
 */
#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "support/StateBlocks.h"

#include <cstring>

// Deterministic mutation of host states and preset documents: whatever arrives, nothing may
// crash or hang, and a block that holds no preset leaves the state exactly as it was.

namespace
{
using namespace vesk::test;

/** One mutated copy of a valid input, of a seeded kind. */
juce::MemoryBlock mutate (const juce::MemoryBlock& valid, juce::Random& random)
{
    // Works on a copy, because the valid block is reused every round.
    juce::MemoryBlock block (valid);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    const auto size = (int) block.getSize();

    // Picks one of six kinds; 5 falls to default, the splice.
    switch (random.nextInt (6))
    {
        case 0: // bit flips
            // Flips one random bit in each of 1 to 8 random bytes, and the same byte may be hit
            // twice.
            for (int i = 1 + random.nextInt (8); --i >= 0;)
                bytes[random.nextInt (size)] ^= (unsigned char) (1 << random.nextInt (8));
            break;

        case 1: // truncation
            // Keeps 0 to size - 1 bytes, so at least the last byte is always lost.
            block.setSize ((size_t) random.nextInt (size));
            break;

        case 2: // random bytes
        {
            // Replaces the whole block with 0 to 4,095 random bytes.
            block.setSize ((size_t) random.nextInt (4096));
            auto* fresh = static_cast<unsigned char*> (block.getData());
            for (size_t i = 0; i < block.getSize(); ++i)
                fresh[i] = (unsigned char) random.nextInt (256);
            break;
        }

        case 3: // a run of bytes overwritten with XML-ish characters
        {
            // sizeof - 1 leaves out the literal's closing null, and at most 40 bytes from start
            // are overwritten, clipped at the end of the block.
            const char alphabet[] = "<>\"=/ &;!?abcXYZ0123456789.-e";
            const auto start = random.nextInt (size);
            for (int i = start; i < juce::jmin (size, start + 1 + random.nextInt (40)); ++i)
                bytes[i] = (unsigned char) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];
            break;
        }

        case 4: // the length field of the framework's header
        {
            // The four bytes after the framework's four-byte magic number hold the text length,
            // and a random value there claims any length.
            const auto length = (juce::uint32) random.nextInt();
            std::memcpy (bytes + 4, &length, sizeof (length));
            break;
        }

        default: // a slice of the block inserted at a random place
        {
            const auto at = random.nextInt (size);
            const auto start = random.nextInt (size);
            // length is at most size - start, so the copied slice stays inside the block, and the
            // result grows by length.
            const auto length = random.nextInt (juce::jmin (2000, size - start) + 1);
            juce::MemoryBlock spliced (bytes, (size_t) at);
            spliced.append (bytes + start, (size_t) length);
            spliced.append (bytes + at, (size_t) (size - at));
            block = spliced;
            break;
        }
    }

    return block;
}

/** A document with some attributes given values no writer would produce. */
std::unique_ptr<juce::XmlElement> mutateDocument (const juce::XmlElement& valid, juce::Random& random)
{
    // Values that fail or stretch number parsing, path texts that climb out of folders, the
    // true-stereo marker, short odd texts and two very long runs.
    const juce::String hostile[] { "nan", "NaN", "inf", "-inf", "1e308", "-1e309", "", "0x10", "-", "999999999999",
                                   "\xe2\x82\xac", "C:\\..\\..\\x.wav", "../../../../etc/passwd", "./TrueStereoQuad",
                                   "====", "QUJD", juce::String::repeatedString ("9", 100000),
                                   juce::String::repeatedString ("A", 65536) };

    auto document = std::make_unique<juce::XmlElement> (valid);
    // The valid document comes from getPresetXML, which gives it a STATE child.
    auto* state = document->getChildByName ("STATE");

    for (int i = 1 + random.nextInt (12); --i >= 0;)
    {
        // The two values past the attribute count choose the other changes: one sets a Generator_
        // attribute with an index up to 39, past the 26 in use, and the last removes Version.
        const auto which = random.nextInt (state->getNumAttributes() + 2);
        const auto& value = hostile[random.nextInt ((int) std::size (hostile))];

        if (which < state->getNumAttributes())
            state->setAttribute (state->getAttributeName (which), value);
        else if (which == state->getNumAttributes())
            state->setAttribute ("Generator_" + juce::String (random.nextInt (40)), value);
        else
            state->removeAttribute ("Version"); // a legacy document
    }

    // One document in eight gets another root tag.
    if (random.nextInt (8) == 0)
        document->setTagName ("VeskConvolver_SETTINGS");

    return document;
}
} // namespace

// Phase one feeds mutated state blocks, phase two mutated documents with random flags and snapshot
// recalls, and phase three clipboard texts.
TEST (PresetFuzz, hostStatesAndDocumentsOfAnyShape)
{
    ScopedTempFolder temp;
    PresetFixture fixture;
    auto& p = *fixture.processor;
    setUpSound (p, temp.get(), 99);
    p.setIrPath (1, "./TrueStereoQuad");
    // A stored snapshot and a lock text put those parts into the state block, so the mutations
    // reach them too.
    p.storeSnapshot (2);
    p.parameterLockText = "Wet";
    const auto valid = stateOf (p);
    const auto validDocument = p.getPresetXML (false);
    p.currentPresetFile = temp.get().getChildFile ("Fuzz.mvp");

    juce::Random random (20261213);
    int rejected = 0;

    for (int round = 0; round < 3000; ++round)
    {
        const auto input = mutate (valid, random);
        const auto document = SafeXml::parseBinary (input.getData(), (int) input.getSize());
        const auto isPreset = document != nullptr && PresetDocument::isPresetRoot (*document);
        // before is needed only for rejected blocks, because an accepted block may change the
        // state.
        const auto before = isPreset ? juce::MemoryBlock() : stateOf (p);

        p.setStateInformation (input.getData(), (int) input.getSize());

        if (! isPreset)
        {
            ++rejected;
            ASSERT_EQ (stateOf (p), before) << "round " << round;
        }

        // Every accepted block leaves a state that can be saved and restored again.
        if (round % 50 == 0)
        {
            const auto saved = stateOf (p);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (stateOf (p), saved) << "round " << round;
        }

        fixture.person->prompts.clear();
    }

    // At least one block in 3,000 must be refused, or the check on refused blocks tested nothing.
    EXPECT_GT (rejected, 0);

    for (int round = 0; round < 1500; ++round)
    {
        const auto document = mutateDocument (*validDocument, random);
        // Random from-file and full-load flags, followed by a recall of a snapshot from 0 to 11.
        p.setPresetXML (document.get(), random.nextBool(), random.nextBool());
        p.recallSnapshot (random.nextInt (12));
        fixture.person->prompts.clear();

        // Whatever the document held, every parameter must end finite, so nan and inf texts must
        // not get through.
        for (auto* parameter : p.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100) << " round " << round;
    }

    // Clipboard text of any kind.
    const auto text = validDocument->toString();

    for (int round = 0; round < 500; ++round)
    {
        // A prefix of the valid text, which may be empty or whole, plus one character with a code
        // from 1 to 0x2fff, so most pastes are cut-off documents.
        auto pasted = text.substring (0, random.nextInt (text.length() + 1));
        fixture.person->clipboard = pasted + juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2fff)));
        p.pastePresetFromClipboard();
        fixture.person->prompts.clear();
    }
}

namespace
{
/** A valid text with one hostile fragment inserted at a seeded place: fragments that made the
    framework's reader spin, recurse or open files, and plain damage. */
juce::String withHostileFragment (const juce::String& valid, juce::Random& random)
{
    const juce::String fragments[] { "<?\?>a", "<?x y?> text", " <?pi?>\n<?pi?>tail", "<!DOCTYPE a SYSTEM \"/dev/zero\">",
                                     "<!ENTITY e \"&e;&e;\">&e;", juce::String::repeatedString ("<a>", 20000),
                                     "&unterminated <b c=\";\">", "<a b=c\"", "<", "&", "<![CDATA[", "<!--" };

    const auto& fragment = fragments[random.nextInt ((int) std::size (fragments))];
    // The fragment goes anywhere from before the first character to after the last.
    const auto at = random.nextInt (valid.length() + 1);
    return valid.substring (0, at) + fragment + valid.substring (at);
}
} // namespace

// Every way a document reaches the processor from outside ends promptly on damaged text, and a
// host state that is refused leaves the state as it was.
TEST (PresetFuzz, damagedDocumentsEndPromptlyThroughEveryEntry)
{
    // The bound passed to finishWithin for every entry.
    constexpr double hangBoundSeconds = 10.0;
    ScopedTempFolder temp;
    PresetFixture fixture;
    auto& p = *fixture.processor;
    setUpSound (p, temp.get(), 7);
    p.storeSnapshot (0);

    // The state block is the framework's eight-byte header, the XML text and a closing null, so
    // skipping 8 bytes and dropping 9 leaves just the text.
    const auto stateText = [&]
    {
        const auto block = stateOf (p);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }();
    const auto presetText = PresetDocument::toText (*p.getPresetXML (false));
    const auto roomText = PresetDocument::toText (*p.roomSimulator->params.createXml());
    // The settings file of the fixture's globalSettings; each round writes damaged text there and
    // loads it back.
    const juce::File settingsFile (kestra::getProductSettingsFile (p.globalSettings));
    const auto presetFile = temp.get().getChildFile ("Damaged.mvp");

    juce::Random random (20250611);

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        const auto state = vesk::test::stateBlockOf (withHostileFragment (stateText, random));
        // Decided before the call, since only a refused block is required to leave the state as it
        // was.
        const auto refused = SafeXml::parseBinary (state.getData(), (int) state.getSize()) == nullptr;
        const auto before = stateOf (p);

        finishWithin (hangBoundSeconds, "a host state", [&] { p.setStateInformation (state.getData(), (int) state.getSize()); });

        if (refused)
        {
            ASSERT_EQ (stateOf (p), before);
        }

        fixture.person->clipboard = withHostileFragment (presetText, random);
        finishWithin (hangBoundSeconds, "a pasted text", [&] { p.pastePresetFromClipboard(); });

        // Snapshot 1 gets the Base64 of damaged text, so recallSnapshot meets the damage only
        // after decoding.
        p.snapshots.set (1, PresetDocument::toBase64 (withHostileFragment (presetText, random)));
        finishWithin (hangBoundSeconds, "a snapshot", [&] { p.recallSnapshot (1); });

        ASSERT_TRUE (presetFile.replaceWithText (withHostileFragment (presetText, random)));
        finishWithin (hangBoundSeconds, "a preset file", [&] { p.loadPresetFile (presetFile.getFullPathName()); });

        auto document = p.getPresetXML (false);
        // Only the room text inside SPACESIM is damaged, while the rest of the document stays
        // valid.
        document->getChildByName ("STATE")->setAttribute ("SPACESIM", PresetDocument::toBase64 (withHostileFragment (roomText, random)));
        finishWithin (hangBoundSeconds, "a room text", [&] { p.setPresetXML (document.get(), false, false); });

        // The damaged text replaces the settings file before loadProductSettings reads it.
        ASSERT_TRUE (settingsFile.replaceWithText (withHostileFragment ("<VeskConvolver2_GLOBAL_SETTINGS SearchForPhotos=\"1\"/>", random)));
        finishWithin (hangBoundSeconds, "a settings file", [&] { p.globalSettings.loadProductSettings (true); });

        fixture.person->prompts.clear();
    }
}
