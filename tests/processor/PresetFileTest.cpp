/*
 * Tests loading preset files from disk through loadPresetFile and setPresetXML. IR paths in a file
 * are resolved against the file's folder, the custom search paths and Windows-style text, and a
 * missing or unreadable IR is put to the person as a prompt and then a file choice. Other tests
 * cover what a load takes from the file under loadIrOnly and locks, and how files that are too
 * large, malformed or not files at all are refused with a reason and no change. Bank writes each
 * document to the same Test.mvp under banks/Rooms of a temporary folder, and PresetFixture's
 * person records the prompts and choices and lets the test answer them. Some loads run off the
 * message thread, and the test then pumps the message loop until the posted prompt arrives.
 */
#include "PresetTestSupport.h"
#include "processor/IrFileTypes.h"
#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"
#include "support/OtherUser.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

/** A bank folder "Rooms" in a temporary folder, with a preset file to load from it. */
struct Bank
{
    // folder() is the bank, named Rooms; file() is relative to the temporary root, so the files it
    // makes lie outside the bank.
    juce::File folder() const { return temp.get().getChildFile ("banks/Rooms"); }
    juce::File file (const juce::String& relative) const { return temp.get().getChildFile (relative); }

    // Each call overwrites the one Test.mvp in the bank and returns its full path.
    juce::String writePreset (const juce::StringPairArray& attributes) const
    {
        return writePresetFile (folder().getChildFile ("Test.mvp"), *makeDocument (attributes)).getFullPathName();
    }

    ScopedTempFolder temp;
};

// The exact message a missing-IR prompt is expected to carry, with the file name and the path in
// the form the load kept it.
juce::String promptMessage (const juce::String& name, const juce::String& path)
{
    return "The IR \"" + name + "\" doesn't exists.\n\nOriginal path: " + path + "\n\nDo you want to locate it?";
}
} // namespace

// Each case loads a preset with the given WaveFile and WaveFile2 from the bank, then checks the
// resolved paths, the load requests and any prompt.
TEST (PresetFile, irPathsAreResolved)
{
    Bank bank;
    const auto hall = writeWav (bank.folder().getChildFile ("Samples/Hall.wav"));
    const auto searched = writeWav (bank.file ("custom/Plate.wav"));
    const auto colon = writeWav (bank.file ("Mix C: take.wav"));
    const auto backslash = writeWav (bank.file ("odd\\name.wav"));
    // This makes a real folder named D: under the temporary root, so the full path starts with /
    // and must be kept as it is.
    const auto drive = writeWav (bank.file ("D:/Room.wav")); // a folder here named like a drive

    struct Case
    {
        const char* name;
        juce::String waveFile, waveFile2;
        juce::String expected, expected2;
        juce::String missingName = {}, missingPath = {}; // the prompt, when one is expected
    };

    // Samples/Hall.wav is resolved against banks/Rooms. The Windows path to Plate.wav does not
    // exist here, and the test expects the file in customSearchPaths[2] to be taken instead. A
    // missing Windows path is kept in its normalised form, which the prompt shows. Both spellings
    // of the true-stereo marker end as ./TrueStereoQuad without a prompt.
    const Case cases[] {
        { "relative to the preset's folder", "Samples/Hall.wav", "", hall.getFullPathName(), "" },
        { "absolute", hall.getFullPathName(), "", hall.getFullPathName(), "" },
        { "Windows path found in a custom search path", "D:\\IRs\\Plate.wav", "",
          searched.getFullPathName(), "" },
        { "valid Linux path with a drive-like text inside", colon.getFullPathName(), "", colon.getFullPathName(), "" },
        { "valid Linux path with a backslash", backslash.getFullPathName(), "", backslash.getFullPathName(), "" },
        { "valid Linux folder named like a drive", drive.getFullPathName(), "", drive.getFullPathName(), "" },
        { "missing file", "/nowhere/Gone.wav", "", "/nowhere/Gone.wav", "", "Gone.wav", "/nowhere/Gone.wav" },
        { "missing Windows file", "E:\\IRs\\Lost.wav", "", "/IRs/Lost.wav", "", "Lost.wav", "/IRs/Lost.wav" },
        { "true-stereo marker with a backslash", "Samples/Hall.wav", ".\\TrueStereoQuad",
          hall.getFullPathName(), "./TrueStereoQuad" },
        { "true-stereo marker with a slash", "Samples/Hall.wav", "./TrueStereoQuad",
          hall.getFullPathName(), "./TrueStereoQuad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        // Entry 0 names a folder that does not exist and entry 2 the real one, so the search must
        // pass over an unusable entry.
        p.customSearchPaths[0] = bank.file ("empty").getFullPathName();
        p.customSearchPaths[2] = searched.getParentDirectory().getFullPathName();

        juce::StringPairArray attributes;
        attributes.set ("WaveFile", c.waveFile);
        attributes.set ("WaveFile2", c.waveFile2);
        p.loadPresetFile (bank.writePreset (attributes));

        EXPECT_EQ (p.getIrPath (0), c.expected);
        EXPECT_EQ (p.getIrPath (1), c.expected2);
        // Both slots are requested even when a path is missing or empty.
        EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::requested);
        EXPECT_EQ (p.irHandOver.getState (1), IrHandOver::State::requested);

        if (c.missingName.isEmpty())
        {
            EXPECT_TRUE (fixture.person->prompts.empty());
        }
        else
        {
            // Only slot 0 can be missing in these cases, so there is at most one prompt, titled
            // for IR 1.
            ASSERT_EQ (fixture.person->prompts.size(), 1u);
            const auto& prompt = fixture.person->prompts.front();
            EXPECT_EQ (prompt.slot, 0);
            EXPECT_EQ (prompt.title, "IR 1 not found");
            EXPECT_EQ (prompt.message, promptMessage (c.missingName, c.missingPath));
        }
    }
}

// An IR that is there but out of reach (in another user's private folder) is not called missing:
// the question says it can't be read, and why, and still offers to locate another.
TEST (PresetFile, anIrOutOfReachIsSaidToBeUnreadableNotMissing)
{
    Bank bank;
    const auto privateFolder = bank.file ("Private");
    const auto reachable = writeWav (bank.file ("Shared/Hall.wav"));
    const auto unreachable = writeWav (privateFolder.getChildFile ("Hall.wav"));
    // Mode 0700 leaves Private open only to its owner, so for the other user any access below it
    // fails with permission denied rather than not found.
    ASSERT_EQ (::chmod (privateFolder.getFullPathName().toRawUTF8(), 0700), 0);

    struct Case { const char* what; juce::String path, title, message; };
    const Case cases[] {
        { "in another user's private folder", unreachable.getFullPathName(), "IR 1 can't be read",
          "The IR \"Hall.wav\" can't be read: Permission denied.\n\nOriginal path: " + unreachable.getFullPathName()
              + "\n\nDo you want to locate it?" },
        { "missing", bank.file ("Gone/Hall.wav").getFullPathName(), "IR 1 not found",
          promptMessage ("Hall.wav", bank.file ("Gone/Hall.wav").getFullPathName()) },
        { "within reach", reachable.getFullPathName(), {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetFixture fixture;
        auto& p = *fixture.processor;

        juce::StringPairArray attributes;
        attributes.set ("WaveFile", c.path);
        const auto preset = bank.writePreset (attributes);

        // runAsOtherUser returns false where it can't switch user, and the test is then skipped.
        if (! runAsOtherUser (bank.folder(), [&] { p.loadPresetFile (preset); }))
            GTEST_SKIP() << "only the superuser can act as another user here";

        // Loaded on a thread other than the message thread: the question follows on it.
        if (c.title.isEmpty())
        {
            // Gives any prompt that was posted by mistake 100 ms to arrive before checking that
            // none did.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_TRUE (fixture.person->prompts.empty());
            continue;
        }

        // The prompt is posted to the message thread, so the loop is pumped until it lands.
        pumpUntil ([&] { return ! fixture.person->prompts.empty(); });

        ASSERT_EQ (fixture.person->prompts.size(), 1u);
        EXPECT_EQ (fixture.person->prompts[0].title, c.title);
        EXPECT_EQ (fixture.person->prompts[0].message, c.message);
        EXPECT_EQ (p.getIrPath (0), c.path) << "the path is kept";
    }
}

// A prompt for a missing IR 2 is answered in three ways. Only OK followed by choosing a file
// replaces the path and requests a load; OK with an empty choice, or Cancel, keeps the path and
// leaves the slot idle.
TEST (PresetFile, aMissingIrIsLocatedOrKept)
{
    Bank bank;
    const auto found = writeWav (bank.file ("found/Gone.wav"));

    struct Case { const char* name; bool ok; bool choose; juce::String expected; };
    const Case cases[] { { "OK and a file", true, true, found.getFullPathName() },
                         { "OK and no file", true, false, "/nowhere/Gone.wav" },
                         { "Cancel", false, false, "/nowhere/Gone.wav" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;

        juce::StringPairArray attributes;
        attributes.set ("WaveFile2", "/nowhere/Gone.wav");
        p.loadPresetFile (bank.writePreset (attributes));

        ASSERT_EQ (fixture.person->prompts.size(), 1u);
        EXPECT_EQ (fixture.person->prompts[0].title, "IR 2 not found");
        // The load that loadPresetFile requested is forgotten and a previous loaded path is set,
        // so the slot's state afterwards shows only what the answer did.
        p.irHandOver.forgetRequest (1);
        p.setLoadedIrPath (1, "/previous.wav");
        fixture.person->prompts[0].answer (c.ok);

        if (c.ok)
        {
            ASSERT_EQ (fixture.person->choices.size(), 1u);
            // OK opens a file chooser titled with the missing file's name, which starts in the
            // folder the missing path names and is filtered to IR file types.
            const auto& choice = fixture.person->choices[0];
            EXPECT_EQ (choice.title, "Locate Gone.wav...");
            EXPECT_EQ (choice.folder, juce::File ("/nowhere"));
            EXPECT_EQ (choice.patterns, IrFileTypes::getChooserPatterns());
            // An empty juce::File stands for a chooser closed without a choice.
            choice.chosen (c.choose ? found : juce::File());
        }
        else
        {
            EXPECT_TRUE (fixture.person->choices.empty());
        }

        EXPECT_EQ (p.getIrPath (1), c.expected);
        EXPECT_EQ (p.irHandOver.getState (1), c.choose ? IrHandOver::State::requested : IrHandOver::State::idle);
        // A chosen file clears the loaded path along with its new request; otherwise /previous.wav
        // stays.
        EXPECT_EQ (p.getLoadedIrPath (1), c.choose ? "" : "/previous.wav");
    }

    // An answer that arrives after the processor has gone is dropped.
    std::function<void (bool)> lateAnswer;
    {
        PresetFixture fixture;
        juce::StringPairArray attributes;
        attributes.set ("WaveFile", "/nowhere/Gone.wav");
        fixture.processor->loadPresetFile (bank.writePreset (attributes));
        ASSERT_EQ (fixture.person->prompts.size(), 1u);
        lateAnswer = fixture.person->prompts[0].answer;
    }
    // The fixture and its processor were destroyed at the end of the block above, and calling the
    // stored answer must return without crashing.
    lateAnswer (true);
}

// A source processor writes a relative preset into the bank. Each case applies it as a file
// document to a fresh processor with another bank name and Dry locked, and checks which parts are
// taken under loadIrOnly and the full-load flag.
TEST (PresetFile, whatALoadTakesFromTheFile)
{
    Bank bank;
    PresetFixture sourceFixture;
    auto& source = *sourceFixture.processor;
    const auto ir = setUpSound (source, bank.folder().getChildFile ("Samples"), 21).first;
    source.generatorValues.set (0, 0.5f);
    source.roomSimulator->params.getChildWithName ("room_z").setProperty ("value", 31.0, nullptr);
    source.currentPresetFile = bank.folder().getChildFile ("Test.mvp");
    source.categoryName = "Plates";
    // getPresetXML (true) writes the IR under Samples relative to currentPresetFile's folder, and
    // the load resolves it against the same folder.
    const auto path = writePresetFile (source.currentPresetFile, *source.getPresetXML (true)).getFullPathName();

    struct Case { const char* name; bool irOnly; bool fullLoad; bool applied; };
    // Without loadIrOnly the whole sound is applied. With it, only the IR, bank and room are taken
    // unless the full-load flag is set.
    const Case cases[] { { "everything", false, false, true },
                         { "IR only", true, false, false },
                         { "IR only, full load", true, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.loadIrOnly = c.irOnly;
        p.bankName = "Elsewhere";
        p.lockedParameterNames = { "Dry" };
        const auto dryBefore = p.dryParameter->getValue();
        const auto bypassBefore = p.bypassParameter->getValue();

        // The current preset path and file are set by hand, so setPresetXML, called with true as
        // the from-file flag, resolves paths against this file.
        p.currentPresetPath = path;
        p.currentPresetFile = juce::File (path);
        const auto document = juce::parseXML (p.currentPresetFile);
        p.setPresetXML (document.get(), true, c.fullLoad);

        EXPECT_EQ (p.getIrPath (0), ir.getFullPathName());
        // The bank name becomes Rooms, the name of the folder holding the file, and replaces
        // Elsewhere.
        EXPECT_EQ (p.bankName, "Rooms");
        EXPECT_EQ (p.categoryName, "") << "another bank's category does not carry over";
        EXPECT_EQ ((double) p.roomSimulator->params.getChildWithName ("room_z").getProperty ("value"), 31.0);
        EXPECT_EQ (p.dryParameter->getValue(), dryBefore) << "locked";
        EXPECT_EQ (p.bypassParameter->getValue(), bypassBefore) << "a preset file never switches the plug-in off";
        // Comparing with source shows whether the sound was applied; this relies on source's Wet
        // and first generator value differing from a fresh processor's.
        EXPECT_EQ (p.wetParameter->getValue() == source.wetParameter->getValue(), c.applied);
        EXPECT_EQ (p.generatorValues[0] == 0.5f, c.applied);
    }

    // Within the same bank the file's category stays.
    PresetFixture same;
    same.processor->bankName = "Rooms";
    // loadPresetFile keeps the category because the bank is the same, and it records the path as
    // current.
    same.processor->loadPresetFile (path);
    EXPECT_EQ (same.processor->categoryName, "Plates");
    EXPECT_EQ (same.processor->currentPresetPath, path);
}

// A preset file larger than any preset, or whose values are floods of references the framework's
// reader would copy for ever, is refused whole: nothing of it is applied.
TEST (PresetFile, aFileTooLargeOrFullOfReferencesIsNotApplied)
{
    Bank bank;
    PresetFixture sourceFixture;
    auto& source = *sourceFixture.processor;
    source.wetParameter->setValueNotifyingHost (0.9f);

    struct Case { const char* name; juce::String tags; };
    // Each & is written as the reference &amp;, which puts 20,000 references into one value; 2 MiB
    // of x pushes the file past the size limit.
    const Case cases[] { { "references flood", juce::String::repeatedString ("&", 20000) },
                         { "larger than any preset", juce::String::repeatedString ("x", 2 * 1024 * 1024) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The document is built fresh each round, so it carries only this case's Tags value.
        source.currentPresetFile = bank.folder().getChildFile ("Test.mvp");
        auto document = source.getPresetXML (true);
        document->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", c.tags);
        const auto path = writePresetFile (source.currentPresetFile, *document).getFullPathName();

        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.wetParameter->setValueNotifyingHost (0.1f);
        p.presetTags = "mine";
        // failed() on the returned Result means the load was refused, and the unchanged Wet and
        // tags show that nothing was applied.
        EXPECT_TRUE (p.loadPresetFile (path).failed());

        EXPECT_NEAR (p.wetParameter->getValue(), 0.1f, 1.0e-6f);
        EXPECT_EQ (p.presetTags, "mine");
    }
}

// Without a start-up preset file, loadDefaultPreset resets the parameters to their defaults; with
// one, each value in that file becomes its parameter's default.
TEST (PresetFile, theStartUpPresetDefinesTheDefaults)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    const auto file = p.getDefaultPresetFile();
    // The test needs the file absent at first, and it deletes the file again after use.
    ASSERT_FALSE (file.existsAsFile());

    p.wetParameter->setValueNotifyingHost (0.9f);
    p.loadDefaultPreset();
    EXPECT_EQ (p.wetParameter->getValue(), p.wetParameter->getDefaultValue()) << "no start-up preset: defaults";

    PresetFixture sourceFixture;
    auto& source = *sourceFixture.processor;
    // setOffDefault moves the source's parameters away from their defaults, so a match below can't
    // come from defaults that were never changed.
    setOffDefault (source, 8);
    writePresetFile (file, *source.getPresetXML (true));
    p.loadIrOnly = true; // a full load applies everything regardless
    p.loadDefaultPreset();
    file.deleteFile();

    // The path stays current after the file is deleted.
    EXPECT_EQ (p.currentPresetPath, file.getFullPathName());

    for (auto* parameter : p.getParameters())
    {
        // Snapshot and Bypass are left out: Snapshot's default is checked after the loop, and a
        // preset file never changes Bypass.
        if (parameter == p.snapshotParameter || parameter == p.bypassParameter)
            continue;

        SCOPED_TRACE (parameter->getName (100).toStdString());
        EXPECT_NEAR (parameter->getDefaultValue(), parameter->getValue(), 1.0e-6f);
    }

    EXPECT_EQ (p.snapshotParameter->getDefaultValue(), 0.0f);
}

// When setStateInformation runs on a host thread, no prompt is shown on that thread; the prompt
// for the missing IR arrives only once the message loop runs.
TEST (PresetFile, aPromptRaisedOffTheMessageThreadWaitsForIt)
{
    PresetFixture fixture;
    juce::StringPairArray attributes;
    attributes.set ("WaveFile", "/nowhere/Gone.wav");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*makeDocument (attributes), state);

    // The host thread is joined before any check, so setStateInformation has fully returned.
    std::thread host ([&] { fixture.processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_TRUE (fixture.person->prompts.empty());
    EXPECT_EQ (fixture.processor->getIrPath (0), "/nowhere/Gone.wav");

    // Pumps the loop for at most 100 rounds of 10 ms and stops as soon as a prompt is recorded.
    for (int i = 0; i < 100 && fixture.person->prompts.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_EQ (fixture.person->prompts.size(), 1u);
    EXPECT_EQ (fixture.person->prompts[0].title, "IR 1 not found");
}

// A preset file that holds no preset this system can read is refused, saying why: nothing of the
// sound changes, and the preset loaded before stays the current one, which the state names.
TEST (PresetFile, anUnreadableFileIsRefusedAndSaysWhy)
{
    Bank bank;
    const auto folder = bank.folder();
    folder.createDirectory();
    // Writes a file with the given text in the bank and returns its full path for a case.
    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    };

    const auto large = folder.getChildFile ("Large.mvp");
    large.create();
    // truncate sets the empty file's size to 100 MiB, which the message shows as 100.0 MB.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);

    const auto memory = folder.getChildFile ("Memory.mvp");
    // /proc/self/mem reports a size of zero, so the link is refused as empty rather than read.
    ASSERT_TRUE (juce::File ("/proc/self/mem").createSymbolicLink (memory, true));

    folder.getChildFile ("Folder.mvp").createDirectory();

    // 10,000 nested a elements inside a valid root; the expected reason is the depth of nesting.
    const auto deep = "<VeskConvolver2_SETTINGS>" + juce::String::repeatedString ("<a>", 10000) + juce::String::repeatedString ("</a>", 10000)
                      + "</VeskConvolver2_SETTINGS>";

    struct Case { const char* name; juce::String path, reason; };
    // The last case is a path of over 5,000 characters, whose expected reason contains "no path".
    const Case cases[] {
        { "empty", write ("Empty.mvp", {}), "the file is empty" },
        { "100 MB", large.getFullPathName(), "larger (100.0 MB) than any preset document" },
        { "a link to /proc/self/mem", memory.getFullPathName(), "the file is empty" },
        { "10,000 levels deep", write ("Deep.mvp", deep), "nested too deep" },
        { "another document", write ("Other.mvp", "<OTHER_SETTINGS/>"), "it holds no preset" },
        { "missing", folder.getChildFile ("Missing.mvp").getFullPathName(), "does not exist" },
        { "a folder", folder.getChildFile ("Folder.mvp").getFullPathName(), "it cannot be read as a file" },
        { "a text longer than any path", "/" + juce::String::repeatedString ("x", 5000) + ".mvp", "no path" },
    };

    PresetFixture fixture;
    auto& p = *fixture.processor;
    // A valid preset is loaded first, so a current preset exists whose path must survive every
    // failed load.
    const auto loaded = writePresetFile (folder.getChildFile ("Loaded.mvp"), *p.getPresetXML (true));
    ASSERT_TRUE (p.loadPresetFile (loaded.getFullPathName()).wasOk());
    // Wet is moved after the load, so before differs from Loaded.mvp and a reapply of it would
    // show.
    p.wetParameter->setValueNotifyingHost (0.3f);
    const auto before = stateOf (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = p.loadPresetFile (c.path);
        ASSERT_TRUE (result.failed());

        // The name shown is the file name without its last extension, put through
        // TextLimits::shortened; with the 400-character check below, this must hold for the
        // 5,000-character case too.
        const auto name = PresetDocument::fileNameOf (c.path).upToLastOccurrenceOf (".", false, false);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("The Preset \"" + TextLimits::shortened (name) + "\" was not loaded: "))
            << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_LT (result.getErrorMessage().length(), 400);

        EXPECT_EQ (p.currentPresetPath, loaded.getFullPathName());
        EXPECT_EQ (p.currentPresetFile, loaded);
        EXPECT_EQ (stateOf (p), before) << "the state names the preset loaded before";
    }
}
