#include "toolkit/PluginNotifications.h"

#include "engine/RegularFile.h"
#include "processor/AtomicFileWriter.h"
#include "processor/ListSplitter.h"
#include "processor/SafeXml.h"

namespace kestra
{
namespace
{
    constexpr ListSplitter versionGroups { '.' };
    constexpr int maximumVersionGroups = 4;

    /** A group of digits without its leading zeros ("" for zero). */
    juce::String significantDigits (const juce::String& group)
    {
        return group.trimCharactersAtStart ("0");
    }

    /** Compares two digit groups as whole numbers, whatever their length. */
    int compareGroups (const juce::String& a, const juce::String& b)
    {
        const auto x = significantDigits (a), y = significantDigits (b);

        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;

        return x.compare (y);
    }

    /** Writes the text with CR LF line endings as the whole file, so a reader sees the old news
        or the new, never a part. */
    bool replaceAtomically (const juce::File& file, const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        return bytes.writeText (text, false, false, "\r\n") && kestra::writeWholeFile (file, bytes.getData(), bytes.getDataSize()).wasOk();
    }
} // namespace

PluginNotifications::PluginNotifications (const juce::String& productIdentifier, const juce::String& updateEndpoint)
    : juce::Thread ("MerrowvalePN"), productId (productIdentifier), endpoint (updateEndpoint)
{
}

PluginNotifications::~PluginNotifications()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock scope (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // Bounded without a time-out: every step of a fetch gives up within seconds, and the
    // cancel above ends a blocked read at the stream's next poll.
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

//==============================================================================
void PluginNotifications::checkForNotifications()
{
    records.clear();

    settings.loadMakerSettings (true);
    settings.loadProductSettings (true);

    if (! settings.getMakerBool (enabledKey, true))
        return;

    lastSeenId = settings.getProductString (lastSeenKey, {});

    // While a fetch runs the worker reads newsFile; that fetch will deliver its news.
    if (! isThreadRunning())
        newsFile = juce::File (getNewsFile (settings));

    if (newsFile.existsAsFile())
    {
        const auto age = juce::Time::getCurrentTime() - newsFile.getLastModificationTime();

        if (age <= juce::RelativeTime::hours (newsLifetimeHours))
            parseNewsFile();
    }
    else
    {
        newsFile.create();
    }

    startThread();
}

void PluginNotifications::parseNewsFile()
{
    records.clear();

    // Read as every file from outside is: a FIFO or a device put in its place must not block.
    juce::MemoryBlock bytes;

    if (newsFile == juce::File() || ! kestra::readRegularFile (newsFile, maximumReplyBytes, bytes))
        return;

    adopt (readNews (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize())));
}

void PluginNotifications::clearUnread()
{
    unreadCount = 0;

    if (latestId.isEmpty() || latestId == lastSeenId)
        return;

    lastSeenId = latestId;
    settings.setProductString (lastSeenKey, lastSeenId, true);
}

void PluginNotifications::adopt (const std::optional<News>& news)
{
    records.clear();

    if (! news.has_value() || ! isNewerVersion (news->latestVersion, runningVersion))
        return;

    records.add ({ "New Version Available: v." + news->latestVersion,
                   "Log in to your account to download the new version.",
                   accountPage,
                   news->kind });

    if (news->kind.containsIgnoreCase (NotificationKinds::update) && news->kind != lastSeenId)
    {
        unreadCount = 1;
        latestId = news->kind;
    }
}

//==============================================================================
void PluginNotifications::run()
{
    const auto reply = fetchReply();

    if (! reply.has_value() || reply->containsIgnoreCase ("error"))
        return;

    const auto news = readNews (*reply);

    if (! news.has_value() || threadShouldExit())
        return;

    // A news file that cannot be written only means the next check fetches again.
    replaceAtomically (newsFile, *reply);

    {
        const juce::ScopedLock scope (pendingLock);
        pendingNews = news;
    }

    triggerAsyncUpdate();
}

void PluginNotifications::handleAsyncUpdate()
{
    std::optional<News> news;

    {
        const juce::ScopedLock scope (pendingLock);
        std::swap (news, pendingNews);
    }

    if (news.has_value())
        adopt (news);
}

std::optional<juce::String> PluginNotifications::fetchReply()
{
    juce::WebInputStream stream (juce::URL (endpoint + productId + ".mvn"), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock scope (streamLock);

        if (threadShouldExit())
            return {};

        activeStream = &stream;
    }

    struct Unregister
    {
        PluginNotifications& owner;

        ~Unregister()
        {
            const juce::ScopedLock scope (owner.streamLock);
            owner.activeStream = nullptr;
        }
    } unregister { *this };

    if (! stream.connect (nullptr) || threadShouldExit() || stream.getStatusCode() != 200
        || stream.getTotalLength() > maximumReplyBytes)
        return {};

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) fetchTimeoutMs;
    juce::MemoryOutputStream reply;

    // Small reads, so that a slowly dripping reply meets the deadline check often.
    char chunk[512];

    while (! stream.isExhausted())
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounter() > deadline)
            return {};

        const auto got = stream.read (chunk, (int) sizeof (chunk));

        if (got <= 0)
            break;

        if (reply.getDataSize() + (size_t) got > (size_t) maximumReplyBytes)
            return {};

        reply.write (chunk, (size_t) got);
    }

    if (stream.isError() || threadShouldExit()
        || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (reply.getData()), (int) reply.getDataSize()))
        return {};

    return reply.toUTF8();
}

//==============================================================================
std::optional<PluginNotifications::News> PluginNotifications::readNews (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maximumReplyBytes)
        return {};

    // The guarded reader refuses document type declarations among what the framework's own
    // reader would follow, hang or overflow on.
    const auto document = SafeXml::parse (text, SafeXml::Kind::preset);

    if (document == nullptr || ! document->hasTagName (newsTag))
        return {};

    News news { document->getStringAttribute (versionAttribute), document->getStringAttribute (kindAttribute) };

    if (! isDottedVersion (news.latestVersion))
        return {};

    return news;
}

bool PluginNotifications::isDottedVersion (const juce::String& text)
{
    // A reply from the network may hold any text: a longer one is refused at its fifth group.
    int groups = 0;
    auto valid = true;

    versionGroups.forEachEntry (text, [&] (const ListSplitter::Entry& group)
    {
        valid = ++groups <= maximumVersionGroups && ! group.isEmpty()
                && group.bytes.find_first_not_of ("0123456789") == std::string_view::npos;
        return valid;
    });

    return groups > 0 && valid;
}

bool PluginNotifications::isNewerVersion (const juce::String& a, const juce::String& b)
{
    auto x = versionGroups.split (a);
    auto y = versionGroups.split (b);

    while (x.size() < y.size()) x.add ("0");
    while (y.size() < x.size()) y.add ("0");

    for (int i = 0; i < x.size(); ++i)
        if (const auto order = compareGroups (x[i], y[i]); order != 0)
            return order > 0;

    return false;
}
} // namespace kestra
