#include "processor/SettingsFileLock.h"

#include "engine/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
namespace
{
    /** A file changed longer ago than this is not being written now. */
    constexpr double settledAfterMs = 1000.0;

    /** How a file that changes under the reader is followed: a pause, then another read, until
        two reads agree; a writer that keeps at it for longer is left to finish. */
    constexpr int settlePauseMs = 20;
    constexpr int settleReads = 6;

    /** The lock file, open; -1 when it can't serve as one. readOnly tells whether it could only
        be opened for reading. */
    int openLockFile (const juce::File& lockFile, bool& readOnly)
    {
        // Open for writing where possible: on a network file system an exclusive lock is a lock
        // on a byte range, which needs it. No link is followed and a FIFO put there never blocks.
        const auto path = lockFile.getFullPathName().toByteString();
        constexpr auto flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        auto descriptor = ::open (path.c_str(), O_RDWR | flags, 0666);
        readOnly = false;

        // Another user's lock file, or an immutable one, may still be locked through a reader.
        if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        {
            descriptor = ::open (path.c_str(), O_RDONLY | flags, 0666);
            readOnly = true;
        }

        if (descriptor < 0)
            return -1;

        struct stat status {};

        if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
        {
            ::close (descriptor);
            return -1;
        }

        return descriptor;
    }

    /** The file's modification time in nanoseconds; -1 when it cannot be read. */
    juce::int64 modificationNs (const juce::File& file)
    {
        struct stat status {};

        if (::stat (file.getFullPathName().toByteString().c_str(), &status) != 0)
            return -1;

        return (juce::int64) status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec;
    }

    /** Both read, and to the same bytes (the framework's own comparison hands an empty block's
        null pointer to memcmp). */
    bool sameBytes (const std::optional<juce::MemoryBlock>& a, const std::optional<juce::MemoryBlock>& b)
    {
        if (! a.has_value() || ! b.has_value())
            return a.has_value() == b.has_value();

        return a->getSize() == b->getSize() && (a->isEmpty() || std::memcmp (a->getData(), b->getData(), a->getSize()) == 0);
    }

    juce::int64 nowNs()
    {
        struct timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        return (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec;
    }

    /** One try, without waiting; errno tells why it failed. */
    bool tryLock (int descriptor, int operation)
    {
        for (;;)
        {
            if (::flock (descriptor, operation | LOCK_NB) == 0)
                return true;

            if (errno != EINTR)
                return false;
        }
    }
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& file, int maximumWaitMs, Purpose purpose)
    : settingsFile (file)
{
    auto readOnly = false;
    const auto lockDescriptor = openLockFile (lockFileFor (file, purpose), readOnly);

    // No lock file to lock: written unlocked, as where the file system has no locks, rather than
    // never. A folder that takes no lock file usually takes no settings file either, and that
    // write says why.
    if (lockDescriptor < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, maximumWaitMs);
    auto operation = LOCK_EX;

    // Short sleeps: a holder is done within a millisecond or so, and a waiter that slept longer
    // would leave the file idle while others queue.
    for (useconds_t sleepUs = 100;; sleepUs = juce::jmin (sleepUs * 2, (useconds_t) 2000))
    {
        if (tryLock (lockDescriptor, operation))
        {
            descriptor = lockDescriptor;
            state = operation == LOCK_EX ? State::exclusive : State::shared;
            return;
        }

        // A share whose exclusive lock needs a file open for writing: a shared lock still keeps
        // out every writer that may write the lock file.
        if (errno == EBADF && readOnly && operation == LOCK_EX)
        {
            operation = LOCK_SH;
            continue;
        }

        if (errno != EWOULDBLOCK)
        {
            // The file system offers no lock on this file (a share without a lock service).
            state = State::unlocked;
            break;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            state = State::busy;
            break;
        }

        ::usleep (sleepUs);
    }

    ::close (lockDescriptor);
}

SettingsFileLock::~SettingsFileLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::File SettingsFileLock::lockFileFor (const juce::File& file, Purpose purpose)
{
    return file.getSiblingFile (file.getFileName() + (purpose == Purpose::closing ? ".closing.lock" : ".lock"));
}

SettingsFileContent SettingsFileLock::readOnce (const juce::File& file, SafeXml::Kind kind, SettingsReading reading)
{
    SettingsFileContent content;
    content.exists = isRegularFile (file);

    if (! content.exists)
        return content;

    const auto before = modificationNs (file);
    auto why = juce::Result::ok();

    if (reading == SettingsReading::document)
    {
        content.bytes = SafeXml::readFileBytes (file, kind, &why);
    }
    else if (auto head = SafeXml::readFileHead (file, kind, &why))
    {
        content.rootStartTag = SafeXml::findRootStartTagInHead (head->bytes.getData(), head->bytes.getSize(), head->fileSize, kind, &why);
        content.blank = head->isWholeFile() && SafeXml::textOfFile (head->bytes).trim().isEmpty();
        content.bytes = std::move (head->bytes);

        if (! head->isWholeFile())
            content.rest = std::move (head->file);
    }

    content.modifiedNs = modificationNs (file) == before ? before : -1;

    if (content.bytes.has_value() && reading == SettingsReading::document)
    {
        content.document = SafeXml::parseFileBytes (content.bytes->getData(), content.bytes->getSize(), kind, &why);
        content.blank = content.document == nullptr && SafeXml::textOfFile (*content.bytes).trim().isEmpty();
    }
    else if (const auto& tag = content.rootStartTag)
    {
        // An element takes a name in ASCII. Its name is never written: the file's root stays as
        // it is whatever the element is called.
        const auto& bytes = *content.bytes;
        const auto name = SafeXml::rootName (*tag);
        content.document = SettingsBeyondElement::split (name.isNotEmpty() ? name : juce::String ("SETTINGS"),
                                                         SafeXml::rootAttributes (bytes.getData(), bytes.getSize(), *tag),
                                                         content.beyondDocument);
    }

    if (content.document == nullptr)
        content.problem = why.getErrorMessage();

    return content;
}

SettingsFileContent SettingsFileLock::read (SafeXml::Kind kind, SettingsReading reading) const
{
    auto content = readOnce (settingsFile, kind, reading);

    for (int reads = 1;; ++reads)
    {
        if (! content.exists || content.document != nullptr)
            return content;

        if (content.modifiedNs >= 0)
        {
            const auto sinceChangeMs = (double) (nowNs() - content.modifiedNs) / 1.0e6;

            if (sinceChangeMs > settledAfterMs || sinceChangeMs < -settledAfterMs)
                return content;
        }

        if (reads == settleReads)
        {
            content.stillChanging = true;
            return content;
        }

        juce::Thread::sleep (settlePauseMs);
        auto again = readOnce (settingsFile, kind, reading);

        // Nothing changed across the pause: that is what the file holds.
        if (again.exists && again.document == nullptr && again.modifiedNs >= 0 && again.modifiedNs == content.modifiedNs
            && sameBytes (again.bytes, content.bytes))
            return again;

        content = std::move (again);
    }
}
} // namespace kestra
