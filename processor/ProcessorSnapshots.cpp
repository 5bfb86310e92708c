#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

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
    return juce::Result::ok();
}

juce::Result VeskConvolver2AudioProcessor::recallSnapshot (int slot)
{
    const juce::ScopedLock presetScope (presetLock);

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
    const auto applied = applyDocumentText (PresetDocument::fromBase64 (entry), use);
    currentSnapshot = slot;

    if (applied.failed())
        return juce::Result::fail ("Snapshot " + number + " was not recalled: " + applied.getErrorMessage() + ". Nothing was changed.");

    return juce::Result::ok();
}

bool VeskConvolver2AudioProcessor::recallRequestedSnapshot()
{
    const auto slot = requestedSnapshot.exchange (-1);

    // Host automation asked for it: there is nobody to tell why a slot can't be recalled, and
    // such a slot is refused from its length alone, so asking again and again costs nothing.
    if (slot >= 0)
        recallSnapshot (slot);

    return slot >= 0;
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
