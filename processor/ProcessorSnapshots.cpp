#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

#include <cmath>
#include <limits>

// Snapshots and the clipboard: the current sound kept as a preset document, and applied again
// like the host state. Each refusal says why, for whoever asked to tell the person.

namespace
{
juce::String megabytesText (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}
} // namespace

juce::Result VeskConvolver2AudioProcessor::storeSnapshot (int slot)
{
    const juce::ScopedLock presetScope (presetLock);
    if (! juce::isPositiveAndBelow (slot, numSnapshots))
        return juce::Result::ok();

    // The document's texts are bounded, so it always fits; should it not, the slot keeps what it
    // held rather than take an entry that could never be recalled.
    const auto document = PresetDocument::toText (*getPresetXML (false));

    if ((juce::int64) TextLimits::bytesOf (document) > SafeXml::maximumPresetBytes)
        return juce::Result::fail ("Snapshot " + juce::String (slot + 1) + " was not stored: the sound takes "
                                   + megabytesText ((juce::int64) TextLimits::bytesOf (document)) + ", more than a preset may ("
                                   + megabytesText (SafeXml::maximumPresetBytes) + ").");

    while (snapshots.size() < numSnapshots)
        snapshots.add ("0");

    snapshots.set (slot, PresetDocument::toBase64 (document));
    snapshotText = PresetDocument::snapshotListText (snapshots);
    updateSnapshotValues();
    return juce::Result::ok();
}

juce::Result VeskConvolver2AudioProcessor::recallSnapshot (int slot)
{
    return recallSnapshot (slot, false);
}

juce::Result VeskConvolver2AudioProcessor::recallSnapshot (int slot, bool valuesSet)
{
    const juce::ScopedLock presetScope (presetLock);
    updateSnapshotValues();

    // A slot past the list is no slot at all, like an empty one.
    if (! juce::isPositiveAndBelow (slot, snapshots.size()) || snapshots[slot] == "0")
        return juce::Result::ok();

    const auto entry = snapshots[slot];
    const auto number = juce::String (slot + 1);

    // Refused from its length, before it is decoded: automation may ask for it again and again.
    if ((juce::int64) TextLimits::bytesOf (entry) > PresetDocument::maximumSnapshotEntryChars)
        return juce::Result::fail ("Snapshot " + number + " was not recalled: it holds "
                                   + megabytesText ((juce::int64) TextLimits::bytesOf (entry) / 4 * 3) + ", more than a preset may ("
                                   + megabytesText (SafeXml::maximumPresetBytes) + "). Nothing was changed.");

    DocumentUse use;
    use.recall = true;
    use.valuesSet = valuesSet;
    const auto applied = applyDocumentText (PresetDocument::fromBase64 (entry), use);
    currentSnapshot = slot;

    if (applied.failed())
        return juce::Result::fail ("Snapshot " + number + " was not recalled: " + applied.getErrorMessage() + ". Nothing was changed.");

    return juce::Result::ok();
}

bool VeskConvolver2AudioProcessor::recallRequestedSnapshot()
{
    // While blocks arrive, the next one recalls it, at its place in the audio.
    if (audioFlow.load() == AudioFlow::running)
        return false;

    const auto slot = requestedSnapshot.exchange (-1);

    // Host automation asked for it: there is nobody to tell why a slot can't be recalled, and
    // such a slot is refused from its length alone, so asking again and again costs nothing.
    if (slot >= 0)
        recallSnapshot (slot);

    return slot >= 0;
}

void VeskConvolver2AudioProcessor::recallAutomatedSnapshot() noexcept
{
    const auto slot = requestedSnapshot.exchange (-1);

    if (slot < 0)
        return;

    const auto& entry = snapshotValues.takeNewest()[(size_t) slot];

    if (entry.kind == SnapshotValues::Kind::empty)
        return;

    // An entry that gives no values is left to the message thread whole: it says why, or applies
    // what the document holds besides values.
    if (entry.kind != SnapshotValues::Kind::values)
    {
        snapshotToFinish.store (slot + recallWhole);
        return;
    }

    const auto& parameters = getParameters();

    for (int i = 0; i < juce::jmin (parameters.size(), SnapshotValues::maximumParameters); ++i)
    {
        const auto x = entry.values[(size_t) i];
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (parameters.getUnchecked (i));

        // As a recall on the message thread: a value that is the snapshot's already stays.
        if (std::isnan (x) || parameter == nullptr || parameter->getValue() == x || parameter->plainValueFor (x) == parameter->value.load())
            continue;

        setParameterFromPlugin (*parameter, x, SetterThread::audio);
    }

    // The snapshot's slot-2 values are slot 2's own; followIrLink mirrors slot 1 over them in
    // this block when the snapshot links the slots.
    irLinkEngaged = irLinkParameter != nullptr && irLinkParameter->isOn() ? 1 : 0;
    backupIR2Parameters();

    snapshotToFinish.store (slot);

    // The first slot whose IR the snapshot changes, if any.
    auto changedSlot = -1;

    for (int s = numSlots - 1; s >= 0; --s)
        if (entry.irPathKeys[(size_t) s] != irPathKeys[(size_t) s].load())
            changedSlot = s;

    if (changedSlot < 0 || ! offlineWaits.isOffline())
        return;

    // Offline, the new IR's swap starts in this block, as the values did: the block waits for the
    // message thread to ask for it, or, running there itself, asks for it now. A host thread that
    // restores a state holds the preset lock while it waits for this block: the restore replaces
    // the sound, and with it what is left of this recall.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedTryLock presetScope (presetLock);

        if (presetScope.isLocked())
            finishAutomatedRecall();

        return;
    }

    awaitLateWorkWhenOffline (changedSlot, [this] { return snapshotToFinish.load() >= 0 || finishingSnapshot.load(); });
}

bool VeskConvolver2AudioProcessor::finishAutomatedRecall()
{
    if (snapshotToFinish.load() < 0)
        return false;

    // Taken under the lock a restore holds while it drops what is left of a recall: taken before
    // it, the recall would finish over the restored sound.
    const juce::ScopedLock presetScope (presetLock);
    finishingSnapshot.store (true);
    const auto taken = snapshotToFinish.exchange (-1);

    if (taken >= 0)
        recallSnapshot (taken % recallWhole, taken < recallWhole);

    finishingSnapshot.store (false);
    return taken >= 0;
}

void VeskConvolver2AudioProcessor::updateSnapshotValues()
{
    snapshotValues.update (snapshots, [this] (const juce::String& text) { return decodeSnapshot (text); });
}

SnapshotValues::Entry VeskConvolver2AudioProcessor::decodeSnapshot (const juce::String& text) const
{
    SnapshotValues::Entry entry;
    entry.kind = SnapshotValues::Kind::noValues;

    // Refused as a recall refuses it: from its length, before it is decoded.
    if ((juce::int64) TextLimits::bytesOf (text) > PresetDocument::maximumSnapshotEntryChars)
        return entry;

    const auto document = SafeXml::parse (PresetDocument::fromBase64 (text), SafeXml::Kind::preset);
    const auto* state = document != nullptr && PresetDocument::isPresetRoot (*document) ? document->getChildByName ("STATE") : nullptr;
    const auto& parameters = getParameters();

    // With more parameters than a table holds, the message thread recalls the snapshot whole.
    if (state == nullptr || parameters.size() > SnapshotValues::maximumParameters)
        return entry;

    entry.kind = SnapshotValues::Kind::values;
    entry.values.fill (std::numeric_limits<float>::quiet_NaN());
    const auto legacy = ! state->hasAttribute ("Version");

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* parameter = dynamic_cast<const kestra::KestraParameter*> (parameters[i]); parameter != nullptr && parameter != snapshotParameter)
            entry.values[(size_t) i] = documentValueOf (*parameter, *state, legacy);

    // As a recall resolves them when the file is there; one that moved counts as another IR.
    entry.irPathKeys = { irPathKey (TextLimits::pathOrEmpty (state->getStringAttribute ("WaveFile"))),
                         irPathKey (TextLimits::pathOrEmpty (state->getStringAttribute ("WaveFile2"))) };
    return entry;
}

juce::Result VeskConvolver2AudioProcessor::copyPresetToClipboard()
{
    const auto text = PresetDocument::toText (*getPresetXML (false));

    // As for a snapshot: never a copy that no paste could take.
    if ((juce::int64) TextLimits::bytesOf (text) > SafeXml::maximumPresetBytes)
        return juce::Result::fail ("The Preset was not copied: the sound takes " + megabytesText ((juce::int64) TextLimits::bytesOf (text))
                                   + ", more than a preset may (" + megabytesText (SafeXml::maximumPresetBytes) + ").");

    userInteraction->copyText (text);
    return juce::Result::ok();
}

juce::Result VeskConvolver2AudioProcessor::pastePresetFromClipboard()
{
    const auto applied = applyDocumentText (userInteraction->getText(), {});

    if (applied.failed())
        return juce::Result::fail ("The clipboard's text was not pasted: " + applied.getErrorMessage() + ". Nothing was changed.");

    return applied;
}

juce::Result VeskConvolver2AudioProcessor::applyDocumentText (const juce::String& text, const DocumentUse& use)
{
    auto why = juce::Result::ok();
    const auto document = SafeXml::parse (text, SafeXml::Kind::preset, &why);
    applyDocument (document.get(), use);

    if (document == nullptr)
        return juce::Result::fail (why.failed() ? why.getErrorMessage() : juce::String ("it is no XML document"));

    if (! PresetDocument::isPresetRoot (*document))
        return juce::Result::fail ("it holds no preset");

    return juce::Result::ok();
}

void VeskConvolver2AudioProcessor::showNotice (const juce::String& title, const juce::String& message)
{
    userInteraction->showNotice (title, message);
}
