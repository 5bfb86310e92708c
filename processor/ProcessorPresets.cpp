#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/EmbeddedPicture.h"
#include "processor/IrFileTypes.h"
#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

#include <cfloat>

// Presets and the host state

namespace
{
using PresetDocument::fileAt;

bool isFileAt (const juce::String& path)
{
    return kestra::isRegularFile (fileAt (path));
}

/** The value when a float can hold it; otherwise the fallback (a document may hold any text). */
double finiteOr (double value, float fallback)
{
    return std::isfinite (value) && std::abs (value) <= (double) FLT_MAX ? value : (double) fallback;
}

/** A path relative to folder for a document that travels with its files; empty stays empty.
    Steps up from a deep folder could make it longer than any path, where the path stays as it is. */
juce::String relativeTo (const juce::File& folder, const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return path;

    const auto relative = juce::File (path).getRelativePathFrom (folder);
    return TextLimits::isPath (relative) ? relative : path;
}

/** The path a preset file's text names, taken against the file's folder; empty for a text that
    is no path, or that makes none there. */
juce::String pathInFolder (const juce::File& folder, const juce::String& text)
{
    if (! TextLimits::isPath (text))
        return {};

    return TextLimits::pathOrEmpty (folder.getChildFile (text).getFullPathName());
}
} // namespace

juce::Array<float> VeskConvolver2AudioProcessor::defaultGeneratorValueList()
{
    return { 0.1f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.34f, 0.7f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f,
             1.0f, 0.0f, 8.0f, 1.0f, 1.0f, 0.88f, 0.15f, 0.0f, 1.0f, 42.0f, 1.0f, 0.0f, 0.0f };
}

void VeskConvolver2AudioProcessor::setUserInteraction (std::unique_ptr<UserInteraction> interaction)
{
    jassert (interaction != nullptr);
    userInteraction = std::move (interaction);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VeskConvolver2AudioProcessor::getPresetXML (bool relativePaths) const
{
    const juce::ScopedLock presetScope (presetLock);
    return buildPresetXML (relativePaths, currentPresetFile.getParentDirectory());
}

std::unique_ptr<juce::XmlElement> VeskConvolver2AudioProcessor::getPresetXMLFor (const juce::File& presetFile) const
{
    const juce::ScopedLock presetScope (presetLock);
    return buildPresetXML (true, presetFile.getParentDirectory());
}

std::unique_ptr<juce::XmlElement> VeskConvolver2AudioProcessor::buildPresetXML (bool relativePaths, const juce::File& folder) const
{
    forgetNamedRenders();

    auto root = std::make_unique<juce::XmlElement> (PresetDocument::rootName);
    auto state = std::make_unique<juce::XmlElement> ("STATE");

    // Every text is bounded here as well as where it came in: whatever set a field, the document
    // stays within what its reader takes.
    const auto photoPath = TextLimits::pathOrEmpty (photoFile);

    // An extracted photo comes out of the IR file again on loading; its temporary path is no
    // part of a sound.
    const auto photoIsExtracted = photoPath.contains (EmbeddedPicture::extractedPictureName);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto path = TextLimits::pathOrEmpty (getIrPath (slot));

        if (relativePaths && ! isTrueStereoMarker (path))
            path = relativeTo (folder, path);

        state->setAttribute (slot == 0 ? "WaveFile" : "WaveFile2", path);
    }

    juce::String photo;

    if (! photoIsExtracted)
    {
        if (! relativePaths)
            photo = photoPath;
        else if (isFileAt (photoPath))
            photo = relativeTo (folder, photoPath);
    }

    state->setAttribute ("PhotoFile", photo);
    state->setAttribute ("CurrentIRinEditor", currentIrSlot);

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            state->setAttribute (parameter->getParameterID(), parameter->getCurrentValueAsText());
        else
            state->setAttribute (parameter->getParameterID(), (double) parameter->getValue());
    }

    for (int i = 0; i < generatorValues.size(); ++i)
        state->setAttribute ("Generator_" + juce::String (i), (double) generatorValues[i]);

    juce::String room;

    if (roomSimulator != nullptr)
    {
        if (const auto xml = roomSimulator->createParametersXml())
        {
            PresetDocument::boundRoomValues (*xml);
            room = PresetDocument::toBase64 (PresetDocument::toText (*xml));
        }
    }

    state->setAttribute ("SPACESIM", room);
    state->setAttribute ("Version", PresetDocument::version);

    auto attributes = std::make_unique<juce::XmlElement> ("ATTRIBUTES");
    attributes->setAttribute ("Category", TextLimits::bounded (categoryName));
    attributes->setAttribute ("Tags", TextLimits::bounded (presetTags));
    attributes->setAttribute ("Rating", TextLimits::bounded (presetRating));
    attributes->setAttribute ("Author", TextLimits::bounded (presetAuthor));

    root->addChildElement (state.release());
    root->addChildElement (attributes.release());
    return root;
}

//==============================================================================
void VeskConvolver2AudioProcessor::setPresetXML (const juce::XmlElement* document, bool fromFile, bool fullLoad)
{
    DocumentUse use;
    use.fromFile = fromFile;
    use.fullLoad = fullLoad;
    applyDocument (document, use);
}

void VeskConvolver2AudioProcessor::applyDocument (const juce::XmlElement* document, const DocumentUse& use)
{
    // Text that is no preset document (a pasted note, a damaged snapshot or file) changes
    // nothing at all: not a value, not IR Link's backup of slot 2, not the DSP.
    if (document == nullptr || ! PresetDocument::isPresetRoot (*document))
        return;

    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    const juce::ScopedLock presetScope (presetLock);
    const auto files = resolvePresetFiles (*document, use.fromFile);
    const auto swapped = applyPresetDocument (*document, files, use);
    finishPresetLoad (files, swapped, startedMs);
}

VeskConvolver2AudioProcessor::PresetFiles VeskConvolver2AudioProcessor::resolvePresetFiles (const juce::XmlElement& document,
                                                                                           bool fromFile)
{
    PresetFiles files;
    const auto* state = PresetDocument::isPresetRoot (document) ? document.getChildByName ("STATE") : nullptr;

    if (state == nullptr)
        return files;

    const auto folder = currentPresetFile.getParentDirectory();
    const juce::String waveFiles[] { state->getStringAttribute ("WaveFile"), state->getStringAttribute ("WaveFile2") };

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& text = waveFiles[slot];
        auto path = text;

        // A preset file's paths are taken against its folder; other documents name them as stored.
        if (fromFile && ! isTrueStereoMarker (path) && path.isNotEmpty())
            path = pathInFolder (folder, path);
        else
            path = TextLimits::pathOrEmpty (path);

        // A text longer than any path names no file: it is never looked for, and the person hears
        // of it as of a missing file. The slot stays empty, so the text goes no further.
        if (text.isNotEmpty() && path.isEmpty())
        {
            files.irMissing[(size_t) slot] = true;
            files.missingIrs[(size_t) slot] = text;
            continue;
        }

        files.irPaths[(size_t) slot] = resolveIrPath (path, text, files.irMissing[(size_t) slot], files.whyUnreadable[(size_t) slot]);
        files.missingIrs[(size_t) slot] = files.irPaths[(size_t) slot];
    }

    files.photo = TextLimits::pathOrEmpty (state->getStringAttribute ("PhotoFile"));

    if (fromFile && files.photo.isNotEmpty())
        files.photo = pathInFolder (folder, files.photo);

    if (files.photo.isEmpty() && files.irPaths[0].isNotEmpty() && searchForPhotos)
        files.photo = extractEmbeddedPicture (fileAt (files.irPaths[0]), true);

    const auto room = state->getStringAttribute ("SPACESIM");
    files.hasRoom = room.isNotEmpty();

    if (files.hasRoom)
    {
        if (const auto xml = SafeXml::parse (PresetDocument::fromBase64 (room), SafeXml::Kind::preset))
        {
            PresetDocument::boundRoomValues (*xml);
            files.room = juce::ValueTree::fromXml (*xml);
        }
    }

    return files;
}

std::array<bool, VeskConvolver2AudioProcessor::numSlots> VeskConvolver2AudioProcessor::applyPresetDocument (
    const juce::XmlElement& document, const PresetFiles& files, const DocumentUse& use)
{
    std::array<bool, numSlots> swapped {};

    if (const auto* attributes = document.getChildByName ("ATTRIBUTES"))
    {
        categoryName = TextLimits::bounded (attributes->getStringAttribute ("Category"));
        presetTags = TextLimits::bounded (attributes->getStringAttribute ("Tags"));
        presetRating = TextLimits::bounded (attributes->getStringAttribute ("Rating"));
        presetAuthor = TextLimits::bounded (attributes->getStringAttribute ("Author"));
    }

    const auto* state = document.getChildByName ("STATE");

    if (state == nullptr)
        return swapped;

    // A slot reloads its IR, unless a recall names the one it holds: that plays on untouched.
    for (int slot = 0; slot < numSlots; ++slot)
        swapped[(size_t) slot] = ! (use.recall && holdsIr (slot, files.irPaths[(size_t) slot]));

    // IR 2 takes the true-stereo marker's half from IR 1's load.
    if (swapped[1] && isTrueStereoMarker (files.irPaths[1]))
        swapped[0] = true;

    for (int slot = 0; slot < numSlots; ++slot)
        if (swapped[(size_t) slot])
            setLoadedIrPath (slot, {});

    const auto legacy = ! state->hasAttribute ("Version");
    currentIrSlot = state->getIntAttribute ("CurrentIRinEditor", 0);

    if (use.fromFile)
    {
        const auto folder = currentPresetFile.getParentDirectory();

        if (bankName != folder.getFileName())
            categoryName = {};

        bankName = folder.getFileName();
    }

    for (int slot = 0; slot < numSlots; ++slot)
        if (swapped[(size_t) slot])
            setIrPath (slot, files.irPaths[(size_t) slot]);

    photoFile = files.photo;

    const auto appliesParameters = ! (use.fromFile && loadIrOnly && ! use.fullLoad);
    const auto setsValues = appliesParameters && ! use.valuesSet;

    if (appliesParameters)
    {
        if (setsValues)
            applyPresetParameters (*state, use, legacy);

        juce::Array<float> values;

        for (int i = 0; i < defaultGeneratorValues.size(); ++i)
            values.add ((float) finiteOr (state->getDoubleAttribute ("Generator_" + juce::String (i), defaultGeneratorValues[i]),
                                          defaultGeneratorValues[i]));

        generatorValues = std::move (values);
    }

    for (int slot = 0; slot < numSlots; ++slot)
        if (swapped[(size_t) slot])
            irHandOver.request (slot);

    for (auto& player : previewPlayers)
        player.stop();

    // Only a document whose values were applied says what slot 2's own values are. Otherwise
    // slot 2 may hold slot 1's mirrored values, and the backup taken before the link (or a
    // link change the next block has still to follow) must stay as it is.
    if (setsValues)
    {
        irLinkEngaged = irLinkParameter != nullptr && irLinkParameter->isOn() ? 1 : 0;
        backupIR2Parameters();

        // Linked here rather than by the next block, so that the host hears of slot 2's values
        // now (a restored project's controller then shows the values the sound uses); the
        // backup above keeps the document's own values for unlinking.
        if (irLinkEngaged.load() == 1)
            mirrorIrLink (SetterThread::other);
    }

    // A new sound's EQs take its values at once rather than gliding to them. They belong to the
    // audio thread, which snaps them at its next parameter push. A recall switches between
    // sounds while they play: its EQ moves glide as every other value does.
    if (! use.recall)
        eqSnapRequested.store (true);

    parametersDirty.store (true);
    return swapped;
}

void VeskConvolver2AudioProcessor::finishPresetLoad (const PresetFiles& files, const std::array<bool, numSlots>& swapped,
                                                     double startedMs)
{
    if (files.hasRoom)
    {
        // The room engine limits every value when it reads the room. It belongs to the message
        // thread, where its timer applies the room again for a while; a host may restore its
        // state elsewhere (the VST3 client on Linux runs a message thread of its own), and the
        // room then follows on the message thread.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (roomSimulator != nullptr)
                roomSimulator->setParameters (files.room, false);
        }
        else
        {
            juce::MessageManager::callAsync ([weak = juce::WeakReference<VeskConvolver2AudioProcessor> (this), tree = files.room]
                                             {
                                                 if (auto* processor = weak.get())
                                                     if (processor->roomSimulator != nullptr)
                                                         processor->roomSimulator->setParameters (tree, false);
                                             });
        }
    }

    for (int slot = 0; slot < numSlots; ++slot)
        if (files.irMissing[(size_t) slot])
            promptForMissingIr (slot, files.missingIrs[(size_t) slot], files.whyUnreadable[(size_t) slot]);

    // With no audio flowing, the sound's IRs are built now, on the slots' loaders: the first
    // block after the builds plays them whole, and a host asking for the tail then hears of them.
    // A short IR is in place before this returns; a long one does not hold the host (a project
    // with many instances would wait for them all), and audio that starts before it is ready
    // fades it in. While audio runs, the slots' swaps fade the IRs in; before the first
    // preparation, preparation builds them.
    if (audioStandsStill())
    {
        // IR 2 holding the true-stereo marker is built by IR 1's build, which hands it its half.
        for (int slot = 0; slot < numSlots; ++slot)
            if (swapped[(size_t) slot] && (slot == 0 || ! isTrueStereoMarker (getIrPath (slot))))
                startSilentBuild (slot);

        irHandOver.awaitSilentBuilds (juce::roundToInt (startedMs + silentBuildWaitMs - juce::Time::getMillisecondCounterHiRes()));
    }
}

void VeskConvolver2AudioProcessor::applyPresetParameters (const juce::XmlElement& state, const DocumentUse& use, bool legacy)
{
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        // A preset file never switches the plug-in off, and locks protect against preset files.
        if (use.fromFile && (parameter->getParameterID() == "Bypass" || lockedParameterNames.contains (parameter->getName (100))))
            continue;

        const auto x = documentValueOf (*parameter, state, legacy);

        // A recall leaves a value that is the snapshot's already as it is, even where the position
        // would not come back to the same plain value: setting it could move an IR-edit value by
        // a float step, and the slot would rebuild its IR for nothing.
        if (use.recall && (parameter->getValue() == x || parameter->plainValueFor (x) == parameter->value.load()))
            continue;

        setParameterFromPlugin (*parameter, x);
    }
}

float VeskConvolver2AudioProcessor::documentValueOf (const kestra::KestraParameter& parameter, const juce::XmlElement& state,
                                                     bool legacy) const
{
    const auto& id = parameter.getParameterID();
    double x;

    if (dynamic_cast<const kestra::KestraParameterChoice*> (&parameter) != nullptr)
        x = juce::jlimit (0.0, 1.0, (double) parameter.getValueForText (state.getStringAttribute (id)));
    else
        x = state.getDoubleAttribute (id, parameter.getDefaultValue());

    if (legacy)
        x = PresetDocument::convertLegacyValue (parameter, state, x);

    return (float) finiteOr (x, parameter.getDefaultValue());
}

//==============================================================================
void VeskConvolver2AudioProcessor::normaliseIrPath (juce::String& path)
{
    path = path.replaceCharacter ('\\', '/');

    // Only a drive at the very start is another system's: a colon elsewhere is a valid part of
    // a file name here.
    if (path.length() >= 2 && path[1] == ':' && path[0] >= 'C' && path[0] <= 'Z')
        path = path.substring (2);
}

juce::String VeskConvolver2AudioProcessor::resolveIrPath (juce::String path, const juce::String& attributeText, bool& missing,
                                                         juce::String& whyUnreadable) const
{
    missing = false;
    whyUnreadable.clear();

    if (isTrueStereoMarker (path))
        return trueStereoMarker;

    // A path that names a file as written is taken as it is, whatever characters it holds.
    if (isFileAt (path))
        return path;

    normaliseIrPath (path);

    if (! isFileAt (path))
    {
        path = attributeText;

        if (! isFileAt (path))
            normaliseIrPath (path);
    }

    if (isFileAt (path) || attributeText.isEmpty())
        return path;

    const auto name = PresetDocument::fileNameOf (path);

    for (const auto& searchPath : customSearchPaths)
    {
        if (! juce::File::isAbsolutePath (searchPath) || ! TextLimits::isPath (searchPath) || name.isEmpty())
            continue;

        const auto candidate = juce::File (searchPath).getChildFile (name);

        if (TextLimits::isPath (candidate.getFullPathName()) && kestra::isRegularFile (candidate))
            return candidate.getFullPathName();
    }

    missing = true;
    whyUnreadable = kestra::whyOutOfReach (fileAt (path));
    return path;
}

void VeskConvolver2AudioProcessor::promptForMissingIr (int slot, const juce::String& path, const juce::String& whyUnreadable)
{
    // The box and the chooser belong to the message thread; a host may restore its state, or
    // automate a snapshot, elsewhere.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        locateMissingIr (slot, path, whyUnreadable);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<VeskConvolver2AudioProcessor> (this), slot, path, whyUnreadable]
                                     {
                                         if (auto* processor = weak.get())
                                             processor->locateMissingIr (slot, path, whyUnreadable);
                                     });
}

void VeskConvolver2AudioProcessor::locateMissingIr (int slot, const juce::String& path, const juce::String& whyUnreadable)
{
    // The text may be far longer than any path: the question names a few lines of it, its start
    // and its end, where the file's name is.
    const auto shown = TextLimits::shortened (path);
    const auto name = PresetDocument::fileNameOf (shown);
    const auto unreadable = whyUnreadable.isNotEmpty();
    const auto title = "IR " + juce::String (slot + 1) + (unreadable ? " can't be read" : " not found");
    const auto message = "The IR \"" + name + "\"" + (unreadable ? " can't be read: " + whyUnreadable + "." : juce::String (" doesn't exists."))
                         + "\n\nOriginal path: " + shown + "\n\nDo you want to locate it?";
    const auto folder = TextLimits::isPath (path) ? fileAt (path).getParentDirectory() : juce::File();
    const juce::WeakReference<VeskConvolver2AudioProcessor> weak (this);

    userInteraction->showMissingIrPrompt (slot, title, message, [weak, slot, name, folder] (bool ok)
    {
        auto* processor = weak.get();

        if (! ok || processor == nullptr)
            return;

        processor->userInteraction->chooseIrFile (processor->locateChooser[(size_t) slot], "Locate " + name + "...",
                                                  folder, IrFileTypes::getChooserPatterns(),
                                                  [weak, slot] (const juce::File& chosen)
                                                  {
                                                      if (auto* owner = weak.get())
                                                          if (kestra::isRegularFile (chosen))
                                                              owner->requestIRSwap (slot, chosen.getFullPathName(), true);
                                                  });
    });
}

//==============================================================================
void VeskConvolver2AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const juce::ScopedLock presetScope (presetLock);
    auto document = getPresetXML (false);

    // Only the host state holds the slot "Snapshot" stands at: a preset or a snapshot that held
    // it would recall a snapshot when applied.
    document->getChildByName ("STATE")->setAttribute (snapshotParameter->getParameterID(), snapshotParameter->getCurrentValueAsText());

    // Bounded as they are written, whatever set the fields (PresetDocument::maximumStateBytes).
    document->setAttribute ("Preset", TextLimits::pathOrEmpty (currentPresetPath));
    document->setAttribute ("Bank", TextLimits::bounded (bankName));
    document->setAttribute ("Category", TextLimits::bounded (categoryName));
    document->setAttribute ("Tags", TextLimits::bounded (presetTags));
    document->setAttribute ("Author", TextLimits::bounded (presetAuthor));
    document->setAttribute ("Rating", TextLimits::bounded (presetRating));
    document->setAttribute ("ParameterLock", PresetDocument::lockTextToKeep (parameterLockText, lockedParameterNames));
    document->setAttribute ("Snapshot", PresetDocument::isWritableSnapshotList (snapshotText) ? snapshotText
                                                                                             : PresetDocument::snapshotListText (snapshots));
    copyXmlToBinary (*document, destination);
    jassert ((juce::int64) destination.getSize() <= PresetDocument::maximumStateBytes);
}

void VeskConvolver2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VeskConvolver2AudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();

    // A block that holds no preset document (foreign, empty, truncated or corrupt) leaves the
    // state as it is: applying it would lose the snapshots, locks and preset names.
    const auto root = SafeXml::parseBinary (data, sizeInBytes);

    if (root == nullptr || ! PresetDocument::isPresetRoot (*root))
        return false;

    const juce::ScopedLock presetScope (presetLock);

    // The slow part - IR paths, the photo, the room - while the audio still runs.
    const auto files = resolvePresetFiles (*root, false);

    // A snapshot recall asked for before this restore belongs to the sound it replaces.
    requestedSnapshot.store (-1);

    // Texts are bounded as they come in. A preset "path" longer than any path names no file, so
    // nothing is lost when it is dropped; "Init" and "Default", which name none either, are kept.
    currentPresetPath = TextLimits::pathOrEmpty (root->getStringAttribute ("Preset"));
    bankName = TextLimits::bounded (root->getStringAttribute ("Bank"));
    categoryName = TextLimits::bounded (root->getStringAttribute ("Category"));
    presetTags = TextLimits::bounded (root->getStringAttribute ("Tags"));
    presetAuthor = TextLimits::bounded (root->getStringAttribute ("Author"));
    presetRating = TextLimits::bounded (root->getStringAttribute ("Rating"));

    // A lock list longer than a text may be keeps what can be used of it: the locked names.
    const auto lockText = root->getStringAttribute ("ParameterLock");
    lockedParameterNames = PresetDocument::lockableNamesIn (lockText, getParameters());
    parameterLockText = PresetDocument::lockTextToKeep (lockText, lockedParameterNames);

    // Only the ten slots can be recalled: entries beyond them are dropped. An entry that can never
    // be recalled (longer than a preset may be, or no Base64 text) stays in its slot, so that a
    // recall says why it does nothing, but is written as an empty slot: kept, it could take the
    // written state past what its reader takes.
    const auto listText = root->getStringAttribute ("Snapshot");
    snapshots = PresetDocument::lists.split (listText, numSnapshots);

    while (snapshots.size() < numSnapshots)
        snapshots.add ("0");

    snapshotText = PresetDocument::isWritableSnapshotList (listText) ? listText : PresetDocument::snapshotListText (snapshots);
    updateSnapshotValues();
    std::array<bool, numSlots> swapped {};

    {
        // An offline block may be waiting for a slot's load while it holds the lock: told that
        // this thread waits, it stops waiting and ends, so the host's thread waits for the rest
        // of one block, never for a load.
        std::optional<juce::ScopedLock> audioLock;

        {
            const OfflineWaits::HostThreadWaiting waiting (offlineWaits);
            audioLock.emplace (getCallbackLock());
        }

        // What is left of an automated recall belongs to the sound this restore replaces.
        snapshotToFinish.store (-1);

        swapped = applyPresetDocument (*root, files, {});
        restoreSnapshotParameter (*root);

        // No block runs while the lock is held: the restored sound starts as it was saved.
        settleSignalPath();
    }

    finishPresetLoad (files, swapped, startedMs);
    return true;
}

void VeskConvolver2AudioProcessor::restoreSnapshotParameter (const juce::XmlElement& root)
{
    const auto* state = root.getChildByName ("STATE");
    const auto& id = snapshotParameter->getParameterID();

    if (state == nullptr || ! state->hasAttribute (id))
        return;

    snapshotRestoringThread.store (std::this_thread::get_id());
    snapshotParameter->beginChangeGesture();
    snapshotParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, snapshotParameter->getValueForText (state->getStringAttribute (id))));
    snapshotParameter->endChangeGesture();
    snapshotRestoringThread.store ({});
}

juce::Result VeskConvolver2AudioProcessor::loadPresetFile (const juce::String& path)
{
    const auto refused = [&path] (const juce::String& why)
    {
        const auto fileName = PresetDocument::fileNameOf (path);
        const auto name = fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
        return juce::Result::fail ("The Preset \"" + TextLimits::shortened (name) + "\" was not loaded: " + why + ". Nothing was changed.");
    };

    if (! TextLimits::isPath (path) || ! juce::File::isAbsolutePath (path))
        return refused ("its path is no path of a file");

    const auto file = fileAt (path);

    if (! file.exists())
        return refused ("the file does not exist");

    auto why = juce::Result::ok();
    const auto text = SafeXml::readFileText (file, SafeXml::Kind::preset, &why);

    if (! text.has_value())
        return refused (why.getErrorMessage());

    if (text->isEmpty())
        return refused ("the file is empty");

    const auto document = SafeXml::parse (*text, SafeXml::Kind::preset, &why);

    if (document == nullptr)
        return refused (why.failed() ? why.getErrorMessage() : juce::String ("it is no XML document"));

    if (! PresetDocument::isPresetRoot (*document))
        return refused ("it holds no preset");

    // The preset becomes the current one only now: a refused file leaves the one loaded before
    // current, which the host state then names.
    const juce::ScopedLock presetScope (presetLock);
    currentPresetPath = path;
    currentPresetFile = file;
    setPresetXML (document.get(), true, false);
    return juce::Result::ok();
}

juce::File VeskConvolver2AudioProcessor::getDefaultPresetFile()
{
    return kestra::getSamplesFolder (globalSettings).getChildFile (defaultPresetFileName);
}

void VeskConvolver2AudioProcessor::loadDefaultPreset()
{
    const auto file = getDefaultPresetFile();

    if (! kestra::isRegularFile (file))
    {
        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        return;
    }

    currentPresetPath = file.getFullPathName();
    currentPresetFile = file;
    const auto document = SafeXml::parseFile (file, SafeXml::Kind::preset);
    setPresetXML (document.get(), true, true);

    // The start-up preset also defines what a reset to default gives.
    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<kestra::KestraParameter*> (p); parameter != nullptr && parameter != snapshotParameter)
            parameter->setDefaultToCurrentValue();
}

//==============================================================================
void VeskConvolver2AudioProcessor::onParameterChanged (const juce::String& name, float normalisedValue) noexcept
{
    if (name == "Snapshot")
    {
        const auto entry = juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalisedValue) * (float) (numSnapshots - 1));

        // A host writes a lane's value again and again (every block, or at every point of the
        // lane): only a move to another entry recalls. A restored state names the entry it stood
        // at; that is no request to recall it either.
        if (heldSnapshot.exchange (entry) == entry || snapshotRestoringThread.load() == std::this_thread::get_id())
            return;

        // The next block recalls it; while no blocks arrive, the message poll does, at once when
        // the request comes from the message thread.
        requestedSnapshot.store (entry);

        if (juce::MessageManager::existsAndIsCurrentThread())
            startMessagePoll();

        return;
    }

    parametersDirty.store (true);
    tailInputChanges.fetch_add (1);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void VeskConvolver2AudioProcessor::snapEqSectionsToParameters() noexcept
{
    const auto current = DspParameterPush::read (*this);

    for (int s = 0; s < numSlots; ++s)
    {
        eqSections[(size_t) s].setParameters (true, false, current.slots[(size_t) s].eq);
        eqSections[(size_t) s].snapToTargets();
    }
}
