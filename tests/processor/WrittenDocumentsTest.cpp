#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"
#include "support/StateBlocks.h"

#include <vector>

// What the plug-in writes, it loads: host states, presets, snapshots and clipboard copies made
// of texts of any length and of the characters that cost the most when written, saved, loaded
// and compared; and states from outside whose texts are far longer than anything the plug-in
// keeps, which it takes and saves again within what it reads.

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

/** Characters the framework's writer turns into references ('>' as "&gt;", the highest code
    point as "&#1114111;", a byte that is no UTF-8 as "&#56448;" and the like) and the list
    separator; bytes that are no UTF-8 (U+DC80 ... U+DCFF) are added at random. */
const juce::juce_wchar worstCharacters[] { '>', '<', '&', '"', '\'', '\n', '\r', '\t', '|', 0xe9, 0x20ac, 0xfffd, 0x10ffff, 0x1f600 };

juce::juce_wchar worstCharacter (juce::Random& random)
{
    if (random.nextInt (4) == 0)
        return (juce::juce_wchar) (0xdc80 + random.nextInt (0x80));

    return worstCharacters[random.nextInt ((int) std::size (worstCharacters))];
}

juce::String textOf (std::vector<juce::juce_wchar> characters)
{
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.data())));
}

/** A text of that many of the worst characters. */
juce::String worstText (juce::Random& random, int numChars)
{
    std::vector<juce::juce_wchar> characters;

    for (int i = 0; i < numChars; ++i)
        characters.push_back (worstCharacter (random));

    return textOf (characters);
}

/** An absolute path of exactly that many bytes, "/" and then the worst characters (a byte
    that is no UTF-8 stands for one byte, other characters for their UTF-8). */
juce::String worstPath (juce::Random& random, int numBytes)
{
    std::vector<juce::juce_wchar> characters { '/' };
    auto bytes = 1;

    while (bytes < numBytes)
    {
        auto c = worstCharacter (random);
        const auto size = c >= 0xdc80 && c <= 0xdcff ? 1 : (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);

        if (bytes + size > numBytes)
            c = '>';

        characters.push_back (c == '\n' || c == '\r' || c == '|' ? (juce::juce_wchar) '"' : c);
        bytes += size > numBytes - bytes ? 1 : size;
    }

    return textOf (characters);
}

/** Lengths around each bound, and a few far beyond. */
const int textLengths[] { 0, 1, TextLimits::maximumTextChars - 1, TextLimits::maximumTextChars, TextLimits::maximumTextChars + 1, 30000 };
const int pathLengths[] { 2, (int) TextLimits::maximumPathBytes - 1, (int) TextLimits::maximumPathBytes, (int) TextLimits::maximumPathBytes + 1, 20000 };

template <size_t n>
int pick (juce::Random& random, const int (&lengths)[n])
{
    return lengths[random.nextInt ((int) n)];
}

/** What a document carries of a sound, as the plug-in keeps it. */
struct SoundTexts
{
    juce::String category, tags, rating, author, photo;
    std::array<juce::String, 2> irs;

    static SoundTexts of (const Processor& p)
    {
        return { p.categoryName, p.presetTags, p.presetRating, p.presetAuthor, p.photoFile, { p.getIrPath (0), p.getIrPath (1) } };
    }

    /** What the plug-in keeps of these texts. */
    SoundTexts bounded() const
    {
        return { TextLimits::bounded (category), TextLimits::bounded (tags), TextLimits::bounded (rating), TextLimits::bounded (author),
                 TextLimits::pathOrEmpty (photo), { TextLimits::pathOrEmpty (irs[0]), TextLimits::pathOrEmpty (irs[1]) } };
    }

    bool operator== (const SoundTexts& other) const
    {
        return category == other.category && tags == other.tags && rating == other.rating && author == other.author
               && photo == other.photo && irs == other.irs;
    }
};

void PrintTo (const SoundTexts& texts, std::ostream* os)
{
    *os << "texts of " << texts.category.length() << ", " << texts.tags.length() << ", " << texts.rating.length() << ", "
        << texts.author.length() << " characters, paths of " << texts.photo.toByteString().size() << ", "
        << texts.irs[0].toByteString().size() << ", " << texts.irs[1].toByteString().size() << " bytes";
}

/** Gives the sound's texts the worst characters at lengths around their bounds. */
void setWorstSoundTexts (Processor& p, juce::Random& random)
{
    p.categoryName = worstText (random, pick (random, textLengths));
    p.presetTags = worstText (random, pick (random, textLengths));
    p.presetRating = worstText (random, pick (random, textLengths));
    p.presetAuthor = worstText (random, pick (random, textLengths));
    p.photoFile = worstPath (random, pick (random, pathLengths));

    for (int slot = 0; slot < Processor::numSlots; ++slot)
        p.setIrPath (slot, worstPath (random, pick (random, pathLengths)));
}

/** Gives the state's own texts the worst characters: the preset path, the bank, the locks. */
void setWorstStateTexts (Processor& p, juce::Random& random)
{
    p.currentPresetPath = worstPath (random, pick (random, pathLengths));
    p.bankName = worstText (random, pick (random, textLengths));

    // Locks: some names of parameters among the worst characters.
    auto lockText = worstText (random, pick (random, textLengths));

    for (auto* parameter : p.getParameters())
        if (random.nextInt (8) == 0)
            lockText = parameter->getName (100) + "|" + lockText;

    p.parameterLockText = lockText;
    p.lockedParameterNames = PresetDocument::lockableNamesIn (lockText, p.getParameters());
}

juce::int64 sizeOf (const juce::String& text)
{
    return (juce::int64) text.getNumBytesAsUTF8();
}
} // namespace

//==============================================================================
// The property: for generated sounds, whatever the plug-in writes stays within its budget and
// below its reader's cap, loads, and gives back what the plug-in kept of every text.
TEST (WrittenDocuments, whatThePluginWritesLoadsBackAsKept)
{
    for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        PresetFixture source;
        auto& a = *source.processor;
        setOffDefault (a, seed);

        // Snapshots of sounds with the worst texts, then the live sound's own.
        std::map<int, SoundTexts> stored;

        for (int slot = 0; slot < Processor::numSnapshots; ++slot)
        {
            if (random.nextBool())
                continue;

            setWorstSoundTexts (a, random);
            ASSERT_TRUE (a.storeSnapshot (slot).wasOk()) << slot;
            EXPECT_LE ((juce::int64) a.snapshots[slot].length(), PresetDocument::maximumSnapshotEntryChars);
            stored[slot] = SoundTexts::of (a).bounded();
        }

        setWorstSoundTexts (a, random);
        setWorstStateTexts (a, random);
        const auto kept = SoundTexts::of (a).bounded();

        // The host state.
        const auto state = stateOf (a);
        EXPECT_LE ((juce::int64) state.getSize(), PresetDocument::maximumStateBytes);

        PresetFixture target;
        auto& b = *target.processor;
        ASSERT_TRUE (b.restoreState (state.getData(), (int) state.getSize()));
        EXPECT_EQ (SoundTexts::of (b), kept);
        EXPECT_EQ (b.currentPresetPath, TextLimits::pathOrEmpty (a.currentPresetPath));
        EXPECT_EQ (b.bankName, TextLimits::bounded (a.bankName));
        EXPECT_EQ (b.parameterLockText, PresetDocument::lockTextToKeep (a.parameterLockText, a.lockedParameterNames));
        EXPECT_EQ (b.lockedParameterNames, a.lockedParameterNames);
        EXPECT_EQ (b.snapshots, a.snapshots);
        expectSameParameters (a, b);
        EXPECT_EQ (stateOf (b), state) << "what was loaded saves the same";

        for (const auto& [slot, texts] : stored)
        {
            ASSERT_TRUE (b.recallSnapshot (slot).wasOk()) << slot;
            EXPECT_EQ (SoundTexts::of (b), texts) << "snapshot " << slot;
        }

        // The preset document, as a snapshot, the clipboard and a preset file carry it.
        const auto document = PresetDocument::toText (*a.getPresetXML (false));
        EXPECT_LE (sizeOf (document), PresetDocument::maximumDocumentBytes);

        PresetFixture pasted;
        ASSERT_TRUE (a.copyPresetToClipboard().wasOk());
        EXPECT_EQ (source.person->clipboard, document);
        pasted.person->clipboard = document;
        ASSERT_TRUE (pasted.processor->pastePresetFromClipboard().wasOk());
        EXPECT_EQ (SoundTexts::of (*pasted.processor), kept);
        expectSameParameters (a, *pasted.processor);

        ScopedTempFolder folder;
        const auto file = folder.get().getChildFile ("Worst.mvp");
        const auto written = a.getPresetXMLFor (file);
        writePresetFile (file, *written);
        EXPECT_LE (file.getSize(), PresetDocument::maximumDocumentBytes);

        PresetFixture loaded;
        ASSERT_TRUE (loaded.processor->loadPresetFile (file.getFullPathName()).wasOk());
        EXPECT_EQ (loaded.processor->presetTags, kept.tags);
        EXPECT_EQ (loaded.processor->presetAuthor, kept.author);
        EXPECT_EQ (loaded.processor->presetRating, kept.rating);
    }
}

// The part of a document that holds no text from outside stays far inside its allowance, so that
// the budget of every writer holds: every parameter at a value of the longest text, the room's
// values as long as a number may be kept, the slot shown at the most digits.
TEST (WrittenDocuments, theValuesOfADocumentStayWithinTheirAllowance)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;

    for (auto* parameter : p.getParameters())
        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) == nullptr)
            parameter->setValueNotifyingHost (0.1234567890123457f);

    p.currentIrSlot = std::numeric_limits<int>::min();

    for (auto child : p.roomSimulator->params)
        child.setProperty ("value", juce::String::repeatedString ("9", TextLimits::maximumNumberChars), nullptr);

    const auto document = PresetDocument::toText (*p.getPresetXML (false));
    EXPECT_LT (sizeOf (document), PresetDocument::maximumValuesBytes / 2) << "the allowance is no longer twice what it takes";

    // A room value longer than any number is never written: the allowance holds whatever set it.
    p.roomSimulator->params.getChild (0).setProperty ("value", juce::String::repeatedString ("9", 2000000), nullptr);
    EXPECT_LT (sizeOf (PresetDocument::toText (*p.getPresetXML (false))), sizeOf (document));
}

//==============================================================================
namespace
{
/** A fresh instance's state with a long text put in by the change, unescaped. */
template <typename Change>
juce::MemoryBlock stateWithLongText (const juce::String& longText, Change&& change)
{
    PresetFixture source;
    auto root = source.processor->getPresetXML (false);
    const juce::String placeholder ("LONGTEXTPLACEHOLDER");
    change (*root, placeholder);
    return vesk::test::stateBlockOf (root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).replace (placeholder, longText));
}

/** Ten snapshot entries of presets whose Tags fill them to just below a preset's size cap. */
juce::String snapshotsNearThePresetCap()
{
    PresetFixture source;
    auto snapshot = source.processor->getPresetXML (false);
    snapshot->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", juce::String::repeatedString ("t", 1040000));
    const auto entry = PresetDocument::toBase64 (PresetDocument::toText (*snapshot));
    EXPECT_TRUE (PresetDocument::isRecallableSnapshotEntry (entry));
    return juce::StringArray { entry, entry, entry, entry, entry, entry, entry, entry, entry, entry }.joinIntoString ("|");
}
} // namespace

// States whose texts are far longer than the plug-in keeps (another program's, or an older
// version's) load, and are saved again within what the plug-in reads: 9 MB of Tags written twice
// came to 18 MB; 15 MB of ">" escaped, to 120 MB; a state of ten snapshots near the preset's cap
// grew past the state's cap when one recalled Tags of 1 MB.
TEST (WrittenDocuments, aStateOfLongTextsSavesBelowTheCapAndLoadsAgain)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        bool recallsSnapshot;
        juce::String tags, presetPath;
    };

    const auto tags = [] (const juce::String& text)
    {
        return stateWithLongText (text, [] (juce::XmlElement& root, const juce::String& placeholder)
                                  { root.getChildByName ("ATTRIBUTES")->setAttribute ("Tags", placeholder); });
    };

    const auto rootAttribute = [] (const char* name, const juce::String& text)
    {
        return stateWithLongText (text, [name] (juce::XmlElement& root, const juce::String& placeholder) { root.setAttribute (name, placeholder); });
    };

    const auto snapshots = stateWithLongText (snapshotsNearThePresetCap(), [] (juce::XmlElement& root, const juce::String& placeholder)
    {
        root.setAttribute ("Snapshot", placeholder);
        root.setAttribute ("ParameterLock", juce::String::repeatedString ("No Such Knob|", 900000 / 13));
    });

    const auto presetPath = "/" + juce::String::repeatedString ("p", 16000000 - 5) + ".mvp";

    const Case cases[] {
        { "Tags of 9 MB", tags (juce::String::repeatedString ("t", 9000000)), false, juce::String::repeatedString ("t", TextLimits::maximumTextChars), {} },
        { "Tags of 15 MB of '>'", tags (juce::String::repeatedString (">", 15000000)), false, juce::String::repeatedString (">", TextLimits::maximumTextChars), {} },
        { "preset path of 16 MB", rootAttribute ("Preset", presetPath), false, {}, {} },
        { "ten snapshots near the preset's cap, one recalled", snapshots, true, juce::String::repeatedString ("t", TextLimits::maximumTextChars), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LE ((juce::int64) c.state.getSize(), SafeXml::maximumHostStateBytes + 9);

        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.setStateInformation (c.state.getData(), (int) c.state.getSize());

        if (c.recallsSnapshot)
        {
            const auto recalled = p.recallSnapshot (0);
            EXPECT_TRUE (recalled.wasOk()) << recalled.getErrorMessage();
        }

        // Compared as truths: a text of megabytes in a failure message helps nobody.
        EXPECT_TRUE (p.presetTags == c.tags) << "Tags of " << p.presetTags.length() << " characters";
        EXPECT_TRUE (p.currentPresetPath == c.presetPath) << "a text longer than any path names no preset";

        const auto saved = stateOf (p);
        EXPECT_LE ((juce::int64) saved.getSize(), PresetDocument::maximumStateBytes);

        PresetFixture again;
        auto& q = *again.processor;
        q.presetTags = "before";
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (q.presetTags == c.tags) << "the saved state loads";
        EXPECT_TRUE (stateOf (q) == saved);
    }
}

// A snapshot list from outside: entries beyond the ten and entries that can never be recalled
// (longer than a preset may be, or no Base64 text) do not make the saved state unloadable. A
// recall of such an entry says why it does nothing; automation, with nobody to tell, just does
// nothing.
TEST (WrittenDocuments, snapshotsThatCanNeverBeRecalledAreNotWrittenAndRecallSaysWhy)
{
    PresetFixture source;
    source.processor->wetParameter->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (source.processor->storeSnapshot (0).wasOk());
    const auto good = source.processor->snapshots[0];

    const auto tooLong = juce::String::repeatedString ("QUJD", (int) PresetDocument::maximumSnapshotEntryChars / 4 + 1);
    const auto notBase64 = juce::String::repeatedString (">", 1000000);
    const juce::StringArray entries { good, tooLong, notBase64, "0", good, "0", "0", "0", "0", "0", good, notBase64 };

    const auto state = stateWithLongText (entries.joinIntoString ("|"), [] (juce::XmlElement& root, const juce::String& placeholder)
                                          { root.setAttribute ("Snapshot", placeholder); });

    PresetFixture fixture;
    auto& p = *fixture.processor;
    ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
    EXPECT_EQ (p.snapshots.size(), 10);
    EXPECT_TRUE (p.snapshots[1] == tooLong) << "kept, to say why it is not recalled";
    EXPECT_TRUE (p.snapshotText == good + "|0|0|0|" + good + "|0|0|0|0|0") << p.snapshotText.length() << " characters";

    const auto saved = stateOf (p);
    PresetFixture again;
    ASSERT_TRUE (again.processor->restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (again.processor->snapshotText, p.snapshotText);

    p.wetParameter->setValueNotifyingHost (0.8f);
    const auto refused = p.recallSnapshot (1);
    ASSERT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().startsWith ("Snapshot 2 was not recalled")) << refused.getErrorMessage();
    EXPECT_TRUE (refused.getErrorMessage().contains ("1.0 MB")) << refused.getErrorMessage();
    EXPECT_NEAR (p.wetParameter->getValue(), 0.8f, 1.0e-6f);
    EXPECT_EQ (p.currentSnapshot, -1);

    const auto damaged = p.recallSnapshot (2);
    EXPECT_TRUE (damaged.failed());
    EXPECT_NEAR (p.wetParameter->getValue(), 0.8f, 1.0e-6f);

    ASSERT_TRUE (p.recallSnapshot (4).wasOk());
    EXPECT_NEAR (p.wetParameter->getValue(), 0.3f, 1.0e-6f);

    // Automation asks for the entry that can't be recalled: nothing happens, promptly.
    p.wetParameter->setValueNotifyingHost (0.8f);
    p.currentSnapshot = -1;
    p.snapshotParameter->setValueNotifyingHost (p.snapshotParameter->getValueForText ("2"));
    EXPECT_TRUE (pumpUntil ([&p] { return p.requestedSnapshot.load() == -1; }));
    EXPECT_NEAR (p.wetParameter->getValue(), 0.8f, 1.0e-6f);
    EXPECT_EQ (p.currentSnapshot, -1);
    EXPECT_TRUE (fixture.person->notices.empty());
}

// A lock list longer than a text may be keeps the names it locks, and the state saves those.
TEST (WrittenDocuments, aLongLockListKeepsItsLockedNames)
{
    const auto lockText = "Wet|" + juce::String::repeatedString (">x|", 100000) + "Gain 1";
    const auto state = stateWithLongText (lockText, [] (juce::XmlElement& root, const juce::String& placeholder)
                                          { root.setAttribute ("ParameterLock", placeholder); });

    PresetFixture fixture;
    auto& p = *fixture.processor;
    ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
    EXPECT_EQ (p.lockedParameterNames, juce::StringArray ({ "Wet", "Gain 1" }));
    EXPECT_EQ (p.parameterLockText, "Wet|Gain 1");

    // Every parameter locked still fits a text.
    juce::StringArray all;

    for (auto* parameter : p.getParameters())
        all.add (parameter->getName (100));

    EXPECT_LE (all.joinIntoString ("|").length(), TextLimits::maximumTextChars);
}

// An IR path longer than any path is never looked up; the person hears of it as of a missing
// file, in a question of a few lines, and the slot stays empty.
TEST (WrittenDocuments, anIrPathLongerThanAnyPathIsReportedMissingInAFewLines)
{
    const auto longPath = "/missing/" + juce::String::repeatedString ("i", 1000000) + "/Hall.wav";

    for (const auto fromState : { true, false })
    {
        SCOPED_TRACE (fromState ? "host state" : "clipboard");
        PresetFixture fixture;
        auto& p = *fixture.processor;

        if (fromState)
        {
            const auto state = stateWithLongText (longPath, [] (juce::XmlElement& root, const juce::String& placeholder)
                                                  { root.getChildByName ("STATE")->setAttribute ("WaveFile", placeholder); });
            ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
        }
        else
        {
            auto document = p.getPresetXML (false);
            document->getChildByName ("STATE")->setAttribute ("WaveFile", longPath);
            fixture.person->clipboard = PresetDocument::toText (*document);
            ASSERT_TRUE (p.pastePresetFromClipboard().wasOk());
        }

        pumpUntil ([&fixture] { return ! fixture.person->prompts.empty(); });
        ASSERT_EQ (fixture.person->prompts.size(), 1u);
        const auto& prompt = fixture.person->prompts.front();
        EXPECT_EQ (prompt.title, "IR 1 not found");
        EXPECT_LT (prompt.message.length(), 600) << "a few lines";
        EXPECT_TRUE (prompt.message.contains ("Hall.wav"));
        EXPECT_EQ (p.getIrPath (0), juce::String());
        EXPECT_LT ((juce::int64) stateOf (p).getSize(), 64 * 1024);

        // Asked to locate it, the chooser starts nowhere the text names.
        prompt.answer (true);
        ASSERT_EQ (fixture.person->choices.size(), 1u);
        EXPECT_EQ (fixture.person->choices.front().folder, juce::File());
        EXPECT_LT (fixture.person->choices.front().title.length(), 200);
    }
}

// The room's values are numbers: a document's room value longer than any number is not taken, so
// the room the plug-in writes next stays its own size.
TEST (WrittenDocuments, aRoomValueLongerThanAnyNumberIsNotTaken)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    const auto before = p.roomSimulator->params.getChildWithName ("room_y").getProperty ("value").toString();

    auto room = p.roomSimulator->createParametersXml();
    ASSERT_NE (room, nullptr);
    room->getChildByName ("room_y")->setAttribute ("value", juce::String::repeatedString ("7", 500000));
    room->getChildByName ("room_x")->setAttribute ("value", "9.5");

    auto document = p.getPresetXML (false);
    document->getChildByName ("STATE")->setAttribute ("SPACESIM", PresetDocument::toBase64 (PresetDocument::toText (*room)));
    fixture.person->clipboard = PresetDocument::toText (*document);
    ASSERT_TRUE (p.pastePresetFromClipboard().wasOk());

    EXPECT_EQ (p.roomSimulator->params.getChildWithName ("room_y").getProperty ("value").toString(), before);
    EXPECT_EQ (p.roomSimulator->params.getChildWithName ("room_x").getProperty ("value").toString(), "9.5") << "the rest of the room is taken";
    EXPECT_LT (sizeOf (PresetDocument::toText (*p.getPresetXML (false))), 64 * 1024);
}

// At the readers' caps: a pasted document of exactly a preset's cap is taken, one byte more is
// refused and says why; a state of exactly its cap is taken and saved again far below it, one byte
// more changes nothing.
TEST (WrittenDocuments, documentsAtTheCapsAreTakenAndOneByteMoreIsRefused)
{
    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.presetTags = "mine";

        auto document = p.getPresetXML (false);
        auto* attributes = document->getChildByName ("ATTRIBUTES");
        // The default format breaks a long element's attributes into lines: the length is
        // found again once the Tags are long.
        auto tagsLength = (juce::int64) 0;

        for (int i = 0; i < 2; ++i)
        {
            attributes->setAttribute ("Tags", juce::String::repeatedString ("x", (int) tagsLength));
            tagsLength += SafeXml::maximumPresetBytes + extra - sizeOf (PresetDocument::toText (*document));
        }

        attributes->setAttribute ("Tags", juce::String::repeatedString ("x", (int) tagsLength));
        fixture.person->clipboard = PresetDocument::toText (*document);
        ASSERT_EQ (sizeOf (fixture.person->clipboard), SafeXml::maximumPresetBytes + extra);

        const auto pasted = p.pastePresetFromClipboard();
        EXPECT_EQ (pasted.wasOk(), extra == 0) << pasted.getErrorMessage();
        EXPECT_EQ (p.presetTags, extra == 0 ? juce::String::repeatedString ("x", TextLimits::maximumTextChars) : juce::String ("mine"));

        if (extra > 0)
        {
            EXPECT_TRUE (pasted.getErrorMessage().contains ("larger (1.0 MB) than any preset document")) << pasted.getErrorMessage();
        }

        auto root = p.getPresetXML (false);
        const auto text = [&root] { return root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()); };
        root->setAttribute ("Bank", juce::String());
        const auto rootBytes = sizeOf (text());
        root->setAttribute ("Bank", juce::String::repeatedString ("b", (int) (SafeXml::maximumHostStateBytes + extra - rootBytes)));
        const auto state = vesk::test::stateBlockOf (text());
        ASSERT_EQ ((juce::int64) state.getSize(), SafeXml::maximumHostStateBytes + extra + 9);

        p.bankName = "mine";
        EXPECT_EQ (p.restoreState (state.getData(), (int) state.getSize()), extra == 0);
        EXPECT_EQ (p.bankName, extra == 0 ? juce::String::repeatedString ("b", TextLimits::maximumTextChars) : juce::String ("mine"));
        EXPECT_LE ((juce::int64) stateOf (p).getSize(), 256 * 1024);
    }
}
