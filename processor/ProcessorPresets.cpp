#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/EmbeddedPicture.h"
#include "processor/PresetDocument.h"

#include <cfloat>

// Presets, host state, snapshots and clipboard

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

/** A path relative to folder for a document that travels with its files; empty stays empty. */
juce::String relativeTo (const juce::File& folder, const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return path;

    return juce::File (path).getRelativePathFrom (folder);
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
    auto root = std::make_unique<juce::XmlElement> (PresetDocument::rootName);
    auto state = std::make_unique<juce::XmlElement> ("STATE");

    const auto folder = currentPresetFile.getParentDirectory();
    // An extracted photo comes out of the IR file again on loading; its temporary path is no
    // part of a sound.
    const auto photoIsExtracted = photoFile.contains (EmbeddedPicture::extractedPictureName);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto path = getIrPath (slot);

        if (relativePaths && ! isTrueStereoMarker (path))
            path = relativeTo (folder, path);

        state->setAttribute (slot == 0 ? "WaveFile" : "WaveFile2", path);
    }

    juce::String photo;

    if (! photoIsExtracted)
    {
        if (! relativePaths)
            photo = photoFile;
        else if (isFileAt (photoFile))
            photo = relativeTo (folder, photoFile);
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
        if (const auto xml = roomSimulator->params.createXml())
            room = PresetDocument::toBase64 (PresetDocument::toText (*xml));

    state->setAttribute ("SPACESIM", room);
    state->setAttribute ("Version", PresetDocument::version);

    auto attributes = std::make_unique<juce::XmlElement> ("ATTRIBUTES");
    attributes->setAttribute ("Category", categoryName);
    attributes->setAttribute ("Tags", presetTags);
    attributes->setAttribute ("Rating", presetRating);
    attributes->setAttribute ("Author", presetAuthor);

    root->addChildElement (state.release());
    root->addChildElement (attributes.release());
    return root;
}

//==============================================================================
void VeskConvolver2AudioProcessor::setPresetXML (const juce::XmlElement* document, bool fromFile, bool fullLoad)
{
    const juce::ScopedLock presetScope (presetLock);
    const auto* state = document != nullptr && PresetDocument::isPresetRoot (*document)
                            ? document->getChildByName ("STATE") : nullptr;

    if (document != nullptr && PresetDocument::isPresetRoot (*document))
    {
        if (const auto* attributes = document->getChildByName ("ATTRIBUTES"))
        {
            categoryName = attributes->getStringAttribute ("Category");
            presetTags = attributes->getStringAttribute ("Tags");
            presetRating = attributes->getStringAttribute ("Rating");
            presetAuthor = attributes->getStringAttribute ("Author");
        }
    }

    if (state != nullptr)
    {
        for (int slot = 0; slot < numSlots; ++slot)
            setLoadedIrPath (slot, {});

        const auto legacy = ! state->hasAttribute ("Version");
        currentIrSlot = state->getIntAttribute ("CurrentIRinEditor", 0);

        const juce::String waveFiles[] { state->getStringAttribute ("WaveFile"), state->getStringAttribute ("WaveFile2") };

        if (fromFile)
        {
            for (int slot = 0; slot < numSlots; ++slot)
            {
                setIrPath (slot, {});
                irSwapState[(size_t) slot].store (0);
            }

            photoFile = {};

            const auto folder = currentPresetFile.getParentDirectory();

            if (bankName != folder.getFileName())
                categoryName = {};

            bankName = folder.getFileName();

            for (int slot = 0; slot < numSlots; ++slot)
            {
                const auto& text = waveFiles[slot];

                if (isTrueStereoMarker (text) || text.isEmpty())
                    setIrPath (slot, text);
                else
                    setIrPath (slot, folder.getChildFile (text).getFullPathName());
            }

            const auto photo = state->getStringAttribute ("PhotoFile");

            if (photo.isNotEmpty())
                photoFile = folder.getChildFile (photo).getFullPathName();
        }
        else
        {
            for (int slot = 0; slot < numSlots; ++slot)
                setIrPath (slot, waveFiles[slot]);

            photoFile = state->getStringAttribute ("PhotoFile");
        }

        for (int slot = 0; slot < numSlots; ++slot)
            resolveIrPath (slot, waveFiles[slot]);

        const auto firstIr = getIrPath (0);

        if (photoFile.isEmpty() && firstIr.isNotEmpty() && searchForPhotos)
            photoFile = extractEmbeddedPicture (fileAt (firstIr), true);

        if (! (fromFile && loadIrOnly && ! fullLoad))
        {
            applyPresetParameters (*state, fromFile, legacy);

            juce::Array<float> values;

            for (int i = 0; i < defaultGeneratorValues.size(); ++i)
                values.add ((float) finiteOr (state->getDoubleAttribute ("Generator_" + juce::String (i), defaultGeneratorValues[i]),
                                              defaultGeneratorValues[i]));

            generatorValues = std::move (values);
        }

        const auto room = state->getStringAttribute ("SPACESIM");

        if (room.isNotEmpty())
        {
            juce::ValueTree tree;

            if (const auto xml = juce::parseXML (PresetDocument::fromBase64 (room)))
                tree = juce::ValueTree::fromXml (*xml);

            // The room engine limits every value when it reads the room. It belongs to the
            // message thread, where its timer applies the room again for a while; a host may
            // restore its state elsewhere (the VST3 client on Linux runs a message thread of its
            // own), and the room then follows on the message thread.
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                if (roomSimulator != nullptr)
                    roomSimulator->setParameters (tree, false);
            }
            else
            {
                juce::MessageManager::callAsync ([weak = juce::WeakReference<VeskConvolver2AudioProcessor> (this), tree]
                                                 {
                                                     if (auto* processor = weak.get())
                                                         if (processor->roomSimulator != nullptr)
                                                             processor->roomSimulator->setParameters (tree, false);
                                                 });
            }
        }

        for (auto& swapState : irSwapState)
            swapState.store (0);

        for (auto& player : previewPlayers)
            player.stop();

        irLinkEngaged = irLinkParameter != nullptr && irLinkParameter->isOn() ? 1 : 0;
    }

    // The EQs follow the new values at once rather than gliding to them. They belong to the
    // audio thread, which snaps them at its next parameter push.
    eqSnapRequested.store (true);
    backupIR2Parameters();
    parametersDirty.store (true);
}

void VeskConvolver2AudioProcessor::applyPresetParameters (const juce::XmlElement& state, bool fromFile, bool legacy)
{
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        const auto& id = parameter->getParameterID();

        // A preset file never switches the plug-in off, and locks protect against preset files.
        if (fromFile && (id == "Bypass" || lockedParameterNames.contains (parameter->getName (100))))
            continue;

        double x;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            x = juce::jlimit (0.0, 1.0, (double) parameter->getValueForText (state.getStringAttribute (id)));
        else
            x = state.getDoubleAttribute (id, parameter->getDefaultValue());

        if (legacy)
            x = PresetDocument::convertLegacyValue (*parameter, state, x);

        x = finiteOr (x, parameter->getDefaultValue());

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost ((float) x);
        parameter->endChangeGesture();
    }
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

void VeskConvolver2AudioProcessor::resolveIrPath (int slot, const juce::String& attributeText)
{
    auto path = getIrPath (slot);

    if (isTrueStereoMarker (path))
    {
        setIrPath (slot, trueStereoMarker);
        return;
    }

    // A path that names a file as written is taken as it is, whatever characters it holds.
    if (isFileAt (path))
        return;

    normaliseIrPath (path);

    if (! isFileAt (path))
    {
        path = attributeText;

        if (! isFileAt (path))
            normaliseIrPath (path);
    }

    setIrPath (slot, path);

    if (isFileAt (path) || attributeText.isEmpty())
        return;

    const auto name = PresetDocument::fileNameOf (path);

    for (const auto& searchPath : customSearchPaths)
    {
        if (! juce::File::isAbsolutePath (searchPath) || name.isEmpty())
            continue;

        const auto candidate = juce::File (searchPath).getChildFile (name);

        if (kestra::isRegularFile (candidate))
        {
            setIrPath (slot, candidate.getFullPathName());
            return;
        }
    }

    promptForMissingIr (slot, path);
}

void VeskConvolver2AudioProcessor::promptForMissingIr (int slot, const juce::String& path)
{
    // The box and the chooser belong to the message thread; a host may restore its state, or
    // automate a snapshot, elsewhere.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        locateMissingIr (slot, path);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<VeskConvolver2AudioProcessor> (this), slot, path]
                                     {
                                         if (auto* processor = weak.get())
                                             processor->locateMissingIr (slot, path);
                                     });
}

void VeskConvolver2AudioProcessor::locateMissingIr (int slot, const juce::String& path)
{
    const auto name = PresetDocument::fileNameOf (path);
    const auto title = "IR " + juce::String (slot + 1) + " not found";
    const auto message = "The IR \"" + name + "\" doesn't exists.\n\nOriginal path: " + path
                         + "\n\nDo you want to locate it?";
    const auto folder = fileAt (path).getParentDirectory();
    const juce::WeakReference<VeskConvolver2AudioProcessor> weak (this);

    userInteraction->showMissingIrPrompt (slot, title, message, [weak, slot, name, folder] (bool ok)
    {
        auto* processor = weak.get();

        if (! ok || processor == nullptr)
            return;

        processor->userInteraction->chooseIrFile (processor->locateChooser[(size_t) slot], "Locate " + name + "...",
                                                  folder, "*.wav;*.aif;*.aiff;*.flac",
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
    document->setAttribute ("Preset", currentPresetPath);
    document->setAttribute ("Bank", bankName);
    document->setAttribute ("Category", categoryName);
    document->setAttribute ("Tags", presetTags);
    document->setAttribute ("Author", presetAuthor);
    document->setAttribute ("Rating", presetRating);
    document->setAttribute ("ParameterLock", parameterLockText);
    document->setAttribute ("Snapshot", snapshotText);
    copyXmlToBinary (*document, destination);
}

void VeskConvolver2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that holds no preset document (foreign, empty, truncated or corrupt) leaves the
    // state as it is: applying it would lose the snapshots, locks and preset names.
    const auto root = getXmlFromBinary (data, sizeInBytes);

    if (root == nullptr || ! PresetDocument::isPresetRoot (*root))
        return;

    const juce::ScopedLock presetScope (presetLock);

    // A snapshot recall asked for before this restore belongs to the sound it replaces.
    requestedSnapshot.store (-1);

    currentPresetPath = root->getStringAttribute ("Preset");
    bankName = root->getStringAttribute ("Bank");
    categoryName = root->getStringAttribute ("Category");
    presetTags = root->getStringAttribute ("Tags");
    presetAuthor = root->getStringAttribute ("Author");
    presetRating = root->getStringAttribute ("Rating");

    parameterLockText = root->getStringAttribute ("ParameterLock");
    lockedParameterNames = PresetDocument::splitList (parameterLockText);

    snapshotText = root->getStringAttribute ("Snapshot");
    snapshots = PresetDocument::splitList (snapshotText);

    while (snapshots.size() < numSnapshots)
        snapshots.add ("0");

    const juce::ScopedLock audioLock (getCallbackLock());
    setPresetXML (root.get(), false, false);

    // No block runs while the lock is held, so the EQs may snap here.
    snapEqSectionsToParameters();
    eqSnapRequested.store (false);
}

void VeskConvolver2AudioProcessor::loadPresetFile (const juce::String& path)
{
    currentPresetPath = path;
    currentPresetFile = fileAt (path);
    const auto document = kestra::isRegularFile (currentPresetFile) ? juce::parseXML (currentPresetFile) : nullptr;
    setPresetXML (document.get(), true, false);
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
    const auto document = juce::parseXML (file);
    setPresetXML (document.get(), true, true);

    // The start-up preset also defines what a reset to default gives.
    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<kestra::KestraParameter*> (p); parameter != nullptr && parameter != snapshotParameter)
            parameter->setDefaultToCurrentValue();
}

//==============================================================================
void VeskConvolver2AudioProcessor::storeSnapshot (int slot)
{
    const juce::ScopedLock presetScope (presetLock);
    if (slot < 0)
        return;

    const auto text = PresetDocument::toBase64 (PresetDocument::toText (*getPresetXML (false)));

    if (slot < snapshots.size())
        snapshots.set (slot, text);
    else
        snapshots.add (text);

    while (snapshots.size() < numSnapshots)
        snapshots.add ("0");

    snapshotText = snapshots.joinIntoString ("|");
}

void VeskConvolver2AudioProcessor::recallSnapshot (int slot)
{
    const juce::ScopedLock presetScope (presetLock);
    // A slot past the list is no slot at all, like an empty one.
    if (! juce::isPositiveAndBelow (slot, snapshots.size()) || snapshots[slot] == "0")
        return;

    const auto entry = snapshots[slot];

    applyDocumentText (PresetDocument::fromBase64 (entry));
    currentSnapshot = slot;
}

void VeskConvolver2AudioProcessor::recallRequestedSnapshot()
{
    const auto slot = requestedSnapshot.exchange (-1);

    if (slot >= 0)
        recallSnapshot (slot);
}

void VeskConvolver2AudioProcessor::copyPresetToClipboard()
{
    userInteraction->copyText (PresetDocument::toText (*getPresetXML (false)));
}

void VeskConvolver2AudioProcessor::pastePresetFromClipboard()
{
    applyDocumentText (userInteraction->getText());
}

void VeskConvolver2AudioProcessor::applyDocumentText (const juce::String& text)
{
    const auto document = juce::parseXML (text);
    setPresetXML (document.get(), false, false);
}

//==============================================================================
void VeskConvolver2AudioProcessor::onParameterChanged (const juce::String& name, float normalisedValue) noexcept
{
    if (name == "Snapshot")
    {
        // Recalling parses XML and writes paths: timer 4 does it on the message thread.
        requestedSnapshot.store (juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalisedValue) * (float) (numSnapshots - 1)));
        return;
    }

    parametersDirty.store (true);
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
