#include "processor/SettingsFileSave.h"

#include "library/AtomicFile.h"
#include "library/PresetListing.h"
#include "processor/AtomicFileWriter.h"
#include "processor/FolderMaking.h"
#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "processor/SettingsFileLock.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestra
{
namespace
{
    /** Whether the change goes into a file holding this tree: a conditional one only where the
        tree holds what it expects. */
    bool goesIn (const juce::XmlElement& tree, const juce::String& key, const SettingsChange& change)
    {
        if (! change.conditional)
            return true;

        const auto current = tree.hasAttribute (key) ? std::optional<juce::String> (tree.getStringAttribute (key)) : std::nullopt;
        return current == change.expected;
    }

    juce::CriticalSection setAsideLock;
    std::vector<SetAsideSettingsFile> setAsideFiles;

    /** A file set aside before that holds the same bytes: the damaged content is kept there
        already. Only files of the same size are compared, and none larger than a damaged
        settings file is worth reading again. */
    bool isSetAsideAlready (const juce::File& file)
    {
        constexpr juce::int64 largestCompared = 64 * SafeXml::maximumSettingsBytes;
        const auto size = file.getSize();

        if (size > largestCompared)
            return false;

        for (const auto& kept : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".unreadable-*",
                                                                          juce::File::FollowSymlinks::no))
            if (kept.getSize() == size && vesk::library::haveSameContent (file, kept))
                return true;

        return false;
    }

    /** Renames the file beside itself with the time and, when that name is taken, a number;
        never replaces anything. A content set aside before is not kept twice, so that a file
        damaged again and again in the same way leaves one copy. A failure says why it could
        not be renamed. */
    juce::Result setAside (const juce::File& file, const juce::String& why)
    {
        if (isSetAsideAlready (file))
            return juce::Result::ok();

        const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto moved = juce::Result::ok();

        for (int number = 1; number <= 100; ++number)
        {
            const auto target = file.getSiblingFile (number == 1 ? stem : stem + "-" + juce::String (number));
            int error = 0;
            moved = kestra::moveWithoutReplacing (file, target, &error);

            if (moved.wasOk())
            {
                const juce::ScopedLock lock (setAsideLock);
                setAsideFiles.push_back ({ file, target, why });
                return moved;
            }

            if (error != EEXIST)
                break;
        }

        return juce::Result::fail ("The unreadable file could not be kept aside: " + moved.getErrorMessage());
    }

    /** The file's stamp now: the atomic writer's move gives the path a new file, and another
        program that writes in place changes its size or times. */
    vesk::library::FileStamp versionOf (const juce::File& file)
    {
        return vesk::library::FileStamp::of (file.getFullPathName());
    }

    /** Why the file's reader would not take the file these bytes begin (fileSize bytes in all) as
        one with settings; ok when it would. The reader's own functions judge it, with its bound:
        a file it refused would read as defaults, and the next save would set it aside, and the
        person's settings (and other products', in the maker-wide file) with it. */
    juce::Result refusedWhenReadBack (const SettingsFileTarget& target, const void* data, size_t size, juce::int64 fileSize)
    {
        auto why = juce::Result::ok();
        const auto readsBack = target.reading() == SettingsReading::rootStartTag
                                   ? SafeXml::findRootStartTagInHead (data, size, fileSize, SafeXml::Kind::settings, &why).has_value()
                                   : SafeXml::parseFileBytes (data, size, SafeXml::Kind::settings, &why) != nullptr;

        if (readsBack)
            return juce::Result::ok();

        return juce::Result::fail ("Written with them, the file could not be read back (" + why.getErrorMessage()
                                   + "), so it was left as it is.");
    }

    /** Reads, merges and writes of one save before it gives way to writers that take no lock. */
    constexpr int mergeAttempts = 5;

    /** The longest a closing store waits for the lock while the writers ahead of it get on. */
    constexpr double closingLongestWaitMs = 1000.0;

    /** What the person is told of a write that failed: the writer's message, which gives the
        system's reason, except where the settings folder is missing: then the folder that could
        not be made, with its reason, rather than the write's "No such file or directory". */
    juce::String describeFailedWrite (const juce::File& file, const juce::Result& result)
    {
        const auto folder = replaceTargetOf (file).getParentDirectory();

        if (! folder.isDirectory())
            if (const auto made = makeFolders (folder); ! made.succeeded())
                return "No file can be made in \"" + folder.getFullPathName() + "\". " + made.describeFailure();

        return result.getErrorMessage().trimEnd();
    }
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> sortedSettingsCopy (const juce::XmlElement& tree)
{
    struct Attribute { juce::String name, value; };
    std::vector<Attribute> attributes;

    for (int i = 0; i < tree.getNumAttributes(); ++i)
        attributes.push_back ({ tree.getAttributeName (i), tree.getAttributeValue (i) });

    std::stable_sort (attributes.begin(), attributes.end(), [] (const Attribute& a, const Attribute& b)
                      { return a.name.compareIgnoreCase (b.name) < 0; });

    auto sorted = std::make_unique<juce::XmlElement> (tree.getTagName());

    for (const auto& a : attributes)
        sorted->setAttribute (a.name, a.value);

    return sorted;
}

void addNewerChanges (SettingsChanges& older, SettingsChanges newer)
{
    for (auto& [key, change] : newer)
    {
        const auto waiting = older.find (key);

        // A conditional change applies to what the older one leaves: it goes in, under the older
        // one's condition, only where that one's value is what it expects; anywhere else the older
        // one stands (where the older one does not go in either, a file holding what the newer
        // one expects is left as it is).
        if (waiting != older.end() && change.conditional)
        {
            const auto& earlier = waiting->second;

            if (change.expected != earlier.value)
                continue;

            change.conditional = earlier.conditional;
            change.expected = earlier.expected;
        }

        older[key] = std::move (change);
    }
}

void applySettingsChanges (juce::XmlElement& tree, const SettingsChanges& changes)
{
    for (const auto& [key, change] : changes)
        if (goesIn (tree, key, change))
            tree.setAttribute (key, change.value);
}

std::vector<SetAsideSettingsFile> takeSetAsideSettingsFiles()
{
    const juce::ScopedLock lock (setAsideLock);
    return std::exchange (setAsideFiles, {});
}

SettingsFileWrite writeSettingsChanges (const SettingsFileTarget& target, const SettingsChanges& changes, SettingsLockUse use)
{
    SettingsFileWrite outcome;
    const auto& file = target.file;
    const auto closing = use == SettingsLockUse::waitThenWriteUnlocked;

    // Every writer of the file takes this lock around its read, merge and write, so that this
    // save merges onto whatever others saved before it and nothing slips in between. Only a store
    // that closes goes ahead without it: a merge missed is better than a change lost.
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + closingLongestWaitMs;
    auto versionBeforeTheWait = versionOf (file);
    std::optional<SettingsFileLock> lock;
    lock.emplace (file, closing ? SettingsFileLock::closingWaitMs : 0);

    // A closing store goes on waiting while the writers ahead of it get on (the file changed
    // during the wait: many instances closing at once on a busy machine), up to a bound; only a
    // holder that changed nothing for a whole wait is taken to be stopped.
    while (closing && ! lock->mayWrite())
    {
        const auto left = giveUp - juce::Time::getMillisecondCounterHiRes();
        const auto seen = versionOf (file);

        if (seen == versionBeforeTheWait || left <= 0)
            break;

        versionBeforeTheWait = seen;
        lock.emplace (file, juce::jmin (SettingsFileLock::closingWaitMs, (int) left));
    }

    if (! lock->mayWrite() && ! closing)
        return outcome;

    // Stores that close while a holder keeps the lock still keep out each other.
    std::optional<SettingsFileLock> closingLock;

    if (! lock->mayWrite())
        closingLock.emplace (file, SettingsFileLock::closingWaitMs, SettingsFileLock::Purpose::closing);

    const auto fail = [&outcome, &file] (const juce::Result& result)
    {
        outcome.status = SettingsFileWrite::Status::failed;
        outcome.problem = describeFailedWrite (file, result);
        return outcome;
    };

    // The lock keeps out only the writers that take it: a closing store that could wait no
    // longer, another program. One of those that replaces the file between this read and this
    // move would lose what it wrote, so the move goes ahead only onto the version that was read,
    // and otherwise the changes are merged again onto the new one. The look comes once the new
    // content is copied and on the disk, right before the move: a replace can still land between
    // the two system calls (a stat, then the rename), and then goes under, since only the lock
    // keeps it out. A closing store's last try goes ahead regardless; any other save leaves its
    // changes for a later write.
    for (int attempt = 1;; ++attempt)
    {
        const auto lastAttempt = attempt >= mergeAttempts;
        auto readVersion = versionOf (file);
        auto content = lock->read (SafeXml::Kind::settings, target.reading());

        // Another program is rewriting the file in place right now: whatever it is writing would
        // be lost under a new file. Unless the store closes, the changes go with a later write.
        if (content.stillChanging && ! closing)
            return outcome;

        const auto stillCurrent = [&] { return (closing && lastAttempt) || versionOf (file) == readVersion; };
        auto error = 0;
        auto written = juce::Result::ok();

        if (target.update == SettingsFileTarget::Update::inPlace && content.rootStartTag.has_value())
        {
            // Only this plug-in's keys change; every other byte stays as it was: other products'
            // keys, elements and comments, their order, line ends and encoding, any byte that is no
            // UTF-8, and all that follows the tag, however large, copied from the file as read.
            content.beyondDocument.moveInto (*content.document, changes);
            std::vector<std::pair<juce::String, juce::String>> values;

            for (const auto& [key, change] : changes)
                if (goesIn (*content.document, key, change))
                    values.emplace_back (key, change.value);

            const auto& head = *content.bytes;
            const auto updated = SafeXml::withRootAttributesSet (head.getData(), head.getSize(), *content.rootStartTag, values);
            const auto restBytes = content.rest != nullptr ? content.rest->getTotalLength() - content.rest->getPosition() : 0;

            if (const auto refused = refusedWhenReadBack (target, updated.data(), updated.size(), (juce::int64) updated.size() + restBytes);
                refused.failed())
                return fail (refused);

            written = content.rest != nullptr
                          ? writeWholeFile (file, updated.data(), updated.size(), *content.rest, ExistingFile::replace, stillCurrent, &error)
                          : writeWholeFile (file, updated.data(), updated.size(), ExistingFile::replace, stillCurrent, &error);
        }
        else
        {
            // Merged onto the file as it is now, so that keys saved by others since our last load survive.
            const auto unreadable = content.isUnreadable();
            auto tree = content.document != nullptr ? std::move (content.document) : std::make_unique<juce::XmlElement> (target.rootName);
            applySettingsChanges (*tree, changes);

            juce::MemoryOutputStream text;
            sortedSettingsCopy (*tree)->writeTo (text);

            if (const auto refused = refusedWhenReadBack (target, text.getData(), text.getDataSize(), (juce::int64) text.getDataSize());
                refused.failed())
                return fail (refused);

            if (unreadable)
            {
                if (const auto setAsideResult = setAside (file, content.problem); setAsideResult.failed())
                    return fail (setAsideResult);

                readVersion = versionOf (file);
            }

            // Through the atomic writer: a crash never leaves half a file.
            written = writeWholeFile (file, text.getData(), text.getDataSize(), ExistingFile::replace, stillCurrent, &error);
        }

        if (error == EAGAIN)
        {
            if (! lastAttempt)
                continue;

            return outcome;
        }

        if (written.failed())
            return fail (written);

        outcome.status = SettingsFileWrite::Status::written;
        return outcome;
    }
}
} // namespace kestra
