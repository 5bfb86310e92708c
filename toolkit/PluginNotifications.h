#pragma once

#include "processor/GlobalSettings.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace kestra
{
/** One notice of the notification list. */
struct NotificationRecord
{
    juce::String title;
    juce::String text;
    juce::String link;   // opened when the notice is clicked; empty or "#" for none
    juce::String kind;   // picks the notice's icon (see NotificationKinds)
};

/** Marker texts inside a notice's kind, compared without regard to letter case. */
namespace NotificationKinds
{
/** A notice of a new version: the download icon; the notifier's such notices raise the badge. */
inline constexpr const char* update = "update";
/** A notice that needs no action: the face with a blank expression. Any other kind shows a
    newspaper. */
inline constexpr const char* status = "status";
} // namespace NotificationKinds

/** Asks the maker's server whether a newer version of the plug-in exists, keeps the answer in
    a news file and turns it into the notices of the top bar's notification list.

    A check (checkForNotifications) shows the saved news at once when it is at most 36 hours
    old, then fetches on the worker thread "MerrowvalePN": one GET of the endpoint followed by
    the product identifier and ".mvn", carrying nothing else. Only a complete reply of status
    200, at most maximumReplyBytes long, without the word "error", that is a news document with
    a dotted numeric version replaces the saved news; the worker hands what it read to the
    message thread, which alone touches the notices and the unread count. Every failure is
    silent and leaves the notices as they were.

    The reply is read as text through the guarded XML reader (SafeXml), which refuses document
    type declarations. Of the reply only the version reaches the screen.

    Connecting and each read give up after a few seconds, the whole fetch after a few more, and
    the destructor cancels a fetch in progress, so it returns promptly even while a server
    stalls.

    Nothing in the system calls checkForNotifications yet: the notifier stays idle.
    [message thread, but for the worker]
*/
class PluginNotifications : private juce::Thread,
                            private juce::AsyncUpdater
{
public:
    /** Builds the notifier for a product identifier (plain letters and digits) that asks the
        given endpoint (an address ending in "/"). Starts nothing. */
    explicit PluginNotifications (const juce::String& productIdentifier,
                                  const juce::String& updateEndpoint = defaultEndpoint);

    /** Cancels a fetch in progress and waits for the worker, which ends promptly. */
    ~PluginNotifications() override;

    /** Clears the notices and, unless the user switched notifications off, shows the saved news
        when it is recent and starts a fetch (unless one still runs). */
    void checkForNotifications();

    /** Rebuilds the notices from the saved news file. */
    void parseNewsFile();

    int getNumNotifications() const noexcept                        { return records.size(); }
    const juce::Array<NotificationRecord>& getRecords() const noexcept { return records; }

    int getNumUnread() const noexcept                               { return unreadCount; }

    /** The user has seen the notices: the count goes to 0, and the newest notice that raised it
        is remembered (in the product settings), so it does not raise the count again. */
    void clearUnread();

    /** Whether the worker is fetching. */
    bool isFetching() const                                         { return isThreadRunning(); }

    //==============================================================================
    /** What a valid news document says. */
    struct News
    {
        juce::String latestVersion;
        juce::String kind;
    };

    /** The news in a reply or news file's text; nothing unless the text is a news document
        that the guarded reader accepts, of at most maximumReplyBytes, with a dotted version. */
    static std::optional<News> readNews (const juce::String& text);

    /** Whether the text is one to four groups of digits separated by dots ("2", "2.10.0.1"). */
    static bool isDottedVersion (const juce::String& text);

    /** Whether version a is newer than version b, both dotted: groups compare as whole
        numbers of any length from the first on, missing groups counting as 0. */
    static bool isNewerVersion (const juce::String& a, const juce::String& b);

    static constexpr const char* defaultEndpoint = "https://updates.merrowvale.com/news/";
    static constexpr const char* runningVersion = "2.4.0";
    static constexpr const char* accountPage = "https://merrowvale.com/account";
    static constexpr const char* newsTag = "MerrowvaleNews";
    static constexpr const char* versionAttribute = "version";
    static constexpr const char* kindAttribute = "kind";
    /** The maker-wide switch (true by default) and the product key of the last notice seen. */
    static constexpr const char* enabledKey = "MV-pn1";
    static constexpr const char* lastSeenKey = "NotificationLastSeen";

    static constexpr int maximumReplyBytes = 64 * 1024;
    static constexpr int connectionTimeoutMs = 4000;   // also the longest stall of a read
    static constexpr int fetchTimeoutMs = 10000;       // the whole reply
    static constexpr int newsLifetimeHours = 36;

private:
    void run() override;
    void handleAsyncUpdate() override;

    /** The reply's text, or nothing when the fetch failed, was refused or was cancelled. */
    std::optional<juce::String> fetchReply();
    void adopt (const std::optional<News>&);

    const juce::String productId;
    const juce::String endpoint;
    juce::String lastSeenId;      // kind of the last notice seen
    juce::String latestId;        // kind of the newest notice that raised the unread count
    int unreadCount = 0;
    GlobalSettings settings;
    juce::Array<NotificationRecord> records;

    juce::File newsFile;          // set before the worker starts; read by it

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // the worker's request, for cancelling

    juce::CriticalSection pendingLock;
    std::optional<News> pendingNews;                // from the worker to the message thread

    JUCE_DECLARE_NON_COPYABLE (PluginNotifications)
};
} // namespace kestra
