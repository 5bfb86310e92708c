/*
 * Tests the update notifier's parts on their own and its whole round trip against a local HTTP
 * server. The version and document checks call the static isDottedVersion, isNewerVersion and
 * readNews directly. The NotifierTest fixture points XDG_DATA_HOME at a fresh folder per test, so
 * the saved news and the settings start empty. checkAndFinish runs a check, waits for the worker
 * to stop and then runs the posted messages that hand its results over. The tests read back the
 * records, the unread count, the saved news file, its folder's permissions and the request heads
 * the server received.
 */
#include "toolkit/PluginNotifications.h"

#include "LocalHttpServer.h"
#include "ToolkitTestHelpers.h"
#include "support/FifoGuard.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

// The update notifier against a local server: what a reply must be to reach the notices and
// the saved news, the 36-hour cache, the user's switch, the badge's memory, and a prompt end.

using kestra::PluginNotifications;
using vesk::test::LocalHttpServer;

namespace
{
/** The framework loads libcurl for the first request and unloads it at exit, after which the
    leak checker finds the library's one-time global set-up unreachable and reports it. Holding
    the library for the whole run keeps that memory reachable. */
struct CurlHeldForTheRun
{
    // Tries the names in order and stops at the first that loads; the handle is never closed, so
    // the library stays loaded until the process ends.
    CurlHeldForTheRun()
    {
        for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (::dlopen (name, RTLD_NOW) != nullptr)
                break;
    }
} curlHeldForTheRun;

juce::String newsDocument (const juce::String& version, const juce::String& kind)
{
    // A minimal news document: the declaration and one empty root element carrying version and
    // kind, both inserted without escaping.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MerrowvaleNews version=\"" + version + "\" kind=\"" + kind + "\"/>\n";
}

/** A reply of that status whose body is the text. */
LocalHttpServer::Reply replyOf (int status, const juce::String& text)
{
    return { status, text.toStdString() };
}

/** Runs every message posted so far (the worker's hand-over among them). */
void runPostedMessages()
{
    // Messages run in posting order, so once this marker has run, so has every message posted
    // before it. The flag is shared because the lambda can outlive this call if the pump gives up.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (vesk::test::pumpUntil ([done] { return *done; }));
}

/** A fresh user data folder for each test, so that news files and settings start empty. */
struct NotifierTest : ::testing::Test
{
    vesk::test::ScopedTempFolder data;
    // Declared after data, so the folder exists before the variable names it, and it is torn down
    // before the folder is.
    vesk::test::ScopedEnvironment dataHome { "XDG_DATA_HOME", data.get().getFullPathName() };

    static juce::File newsFile()
    {
        // The path comes from the settings, so it follows XDG_DATA_HOME into this test's folder.
        const kestra::GlobalSettings settings;
        return juce::File (kestra::getNewsFile (settings));
    }

    /** A check against the server, finished and handed over. */
    static void checkAndFinish (PluginNotifications& notifier)
    {
        notifier.checkForNotifications();
        // Waits, with a limit of 20000 given to the pump, until the worker stops fetching; then
        // the results are handed over.
        ASSERT_TRUE (vesk::test::pumpUntil ([&] { return ! notifier.isFetching(); }, 20000));
        runPostedMessages();
    }
};

struct ReplyCase
{
    const char* name;
    LocalHttpServer::Reply reply;
    // How many notices the reply should produce, and whether it should overwrite the saved news.
    int expectedRecords;
    bool replacesSavedNews;
};
} // namespace

//==============================================================================
TEST (NotifierVersions, dottedVersionsCompareGroupByGroupAsWholeNumbers)
{
    struct Case { const char* latest; bool newer; };
    // The cases show the running version comparing equal to 2.4.0, with missing groups counting as
    // zero. Groups compare as numbers, not text: 2.10.0 is newer because 10 > 4, 02.04.01 equals
    // 2.4.1, and a group too large for any integer type still counts as newer.
    const Case cases[] { { "2.4.0", false }, { "2.4", false }, { "2.3.9", false }, { "2.4.0.0", false },
                         { "1.99.99", false }, { "2.4.1", true }, { "2.5", true }, { "3", true },
                         { "2.10.0", true }, { "02.04.01", true }, { "2.4.0.1", true },
                         { "2.4.99999999999999999999999", true }, { "0.0.0.0", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        EXPECT_TRUE (PluginNotifications::isDottedVersion (c.latest));
        EXPECT_EQ (PluginNotifications::isNewerVersion (c.latest, PluginNotifications::runningVersion), c.newer);
    }
}

TEST (NotifierVersions, onlyOneToFourGroupsOfDigitsAreAVersion)
{
    // Each text fails for its own reason. Some are empty or only a dot, or have a leading,
    // trailing or doubled dot, or five groups. Others add a suffix, a prefix, surrounding spaces,
    // a newline, a comma, a sign or an exponent. The last two are markup and a multi-byte
    // character after the dot.
    for (const auto* text : { "", ".", "2.", ".2", "2..5", "1.2.3.4.5", "2.5-beta", "v2.5", " 2.5", "2.5 ", "2,5",
                              "-3", "+3", "3e2", "2.\xef\xbc\x95", "<b>3</b>", "2.5\n" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (PluginNotifications::isDottedVersion (juce::String::fromUTF8 (text)));
    }
}

TEST (NotifierDocuments, onlyAPlainNewsDocumentWithADottedVersionIsNews)
{
    // A real file whose text would reach kind if an external entity were expanded.
    const auto secret = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("notifier-secret.txt");
    secret.replaceWithText ("the user's secret");

    struct Case { const char* name; juce::String text; bool isNews; };
    // Only a document whose root is the expected element and whose version is dotted counts as
    // news, with or without the declaration. Any document type declaration is refused, in upper or
    // lower case, as is an instruction inside the root or anything over 64 KiB.
    const Case cases[] {
        { "plain", newsDocument ("2.5.0", "update"), true },
        { "no declaration", "<MerrowvaleNews version=\"3\" kind=\"\"/>", true },
        { "other root", "<News version=\"2.5.0\" kind=\"update\"/>", false },
        { "malformed version", newsDocument ("2.5.0-beta", "update"), false },
        { "no version", "<MerrowvaleNews kind=\"update\"/>", false },
        { "not XML", "version=2.5.0", false },
        { "document type with a file entity",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE MerrowvaleNews [<!ENTITY s SYSTEM \"file://" + secret.getFullPathName()
              + "\">]>\n<MerrowvaleNews version=\"2.5.0\" kind=\"&s;\"/>", false },
        { "document type in lower case", "<!doctype MerrowvaleNews SYSTEM \"" + secret.getFullPathName() + "\"><MerrowvaleNews version=\"2.5\"/>", false },
        // The framework's reader would loop for ever on this one.
        { "instruction inside the root", "<MerrowvaleNews version=\"2.5\"><?x y?>text</MerrowvaleNews>", false },
        { "over 64 KiB", newsDocument ("2.5.0", "update") + juce::String::repeatedString (" ", 64 * 1024), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto news = PluginNotifications::readNews (c.text);
        ASSERT_EQ (news.has_value(), c.isNews);

        if (news.has_value())
        {
            // No accepted document carries the secret file's text in its kind.
            EXPECT_FALSE (news->kind.contains ("secret"));
        }
    }

    // Both attributes come back as given, the kind "update-2.5" unchanged.
    const auto news = PluginNotifications::readNews (newsDocument ("2.5.0", "update-2.5"));
    ASSERT_TRUE (news.has_value());
    EXPECT_EQ (news->latestVersion, "2.5.0");
    EXPECT_EQ (news->kind, "update-2.5");
    secret.deleteFile();
}

//==============================================================================
TEST_F (NotifierTest, onlyACompleteValidReplyOfStatus200ReachesTheNoticesAndTheSavedNews)
{
    // Written before each case, so a refused reply must leave exactly this text in place.
    const auto previous = newsDocument ("2.4.0", "previous");
    // A valid document pushed past 64 KiB by trailing newlines.
    const auto big = newsDocument ("2.5.0", "update") + juce::String::repeatedString ("\n", 64 * 1024);
    // A same or older version adds no notice but still replaces the saved news. Six replies change
    // neither: a malformed version, the kind "update-Error", a 404 status, a document type, an
    // oversize body, invalid UTF-8 and an empty body.
    const ReplyCase cases[] {
        { "newer", replyOf (200, newsDocument ("2.5.0", "update")), 1, true },
        { "same", replyOf (200, newsDocument ("2.4.0", "update")), 0, true },
        { "older", replyOf (200, newsDocument ("2.3.9", "update")), 0, true },
        { "malformed version", replyOf (200, newsDocument ("2.5.0b", "update")), 0, false },
        { "error reply", replyOf (200, newsDocument ("2.5.0", "update-Error")), 0, false },
        { "404 page", replyOf (404, newsDocument ("2.5.0", "update")), 0, false },
        { "document type", replyOf (200, "<!DOCTYPE x><MerrowvaleNews version=\"2.5.0\" kind=\"update\"/>"), 0, false },
        { "oversize", replyOf (200, big), 0, false },
        { "not UTF-8", { 200, "<MerrowvaleNews version=\"2.5.0\" kind=\"update\xff\xfe\"/>" }, 0, false },
        { "empty", replyOf (200, {}), 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        newsFile().replaceWithText (previous);

        // A fresh server and notifier per case, so the request list holds only this check.
        LocalHttpServer server (c.reply);
        ASSERT_TRUE (server.isListening());
        PluginNotifications notifier ("VeskConvolver2", server.endpoint());
        checkAndFinish (notifier);

        EXPECT_EQ (notifier.getNumNotifications(), c.expectedRecords);
        // Both sides are compared with CRLF line ends: replaceWithText writes them by default, and
        // the saved copy is expected to carry them too.
        EXPECT_EQ (newsFile().loadFileAsString(), (c.replacesSavedNews ? juce::String (c.reply.body) : previous).replace ("\n", "\r\n"));

        // One plain GET of the product's file: no query, no cookies, no credentials.
        const auto heads = server.requestHeads();
        ASSERT_EQ (heads.size(), 1);
        // The path is /news/ followed by the product name given to the constructor and ".mvn".
        EXPECT_TRUE (heads[0].startsWith ("GET /news/VeskConvolver2.mvn HTTP/1.1\r\n")) << heads[0];
        EXPECT_FALSE (heads[0].containsIgnoreCase ("cookie"));
        EXPECT_FALSE (heads[0].containsIgnoreCase ("authorization"));
    }
}

TEST_F (NotifierTest, aNewerVersionShowsItsNumberAndOurAccountPageOnly)
{
    LocalHttpServer server (replyOf (200, newsDocument ("2.10.3", "update-2.10")));
    PluginNotifications notifier ("VeskConvolver2", server.endpoint());
    checkAndFinish (notifier);

    ASSERT_EQ (notifier.getNumNotifications(), 1);
    const auto& record = notifier.getRecords().getReference (0);
    // The title puts the version after "v.", the text and link are fixed, and the kind is copied
    // from the reply.
    EXPECT_EQ (record.title, "New Version Available: v.2.10.3");
    EXPECT_EQ (record.text, "Log in to your account to download the new version.");
    EXPECT_EQ (record.link, PluginNotifications::accountPage);
    EXPECT_TRUE (record.link.startsWith ("https://"));
    EXPECT_EQ (record.kind, "update-2.10");
    // An update notice counts as unread the first time it is seen.
    EXPECT_EQ (notifier.getNumUnread(), 1);
}

TEST_F (NotifierTest, theWorkerHandsTheNoticesToTheMessageThread)
{
    LocalHttpServer server (replyOf (200, newsDocument ("2.5.0", "update")));
    PluginNotifications notifier ("VeskConvolver2", server.endpoint());
    notifier.checkForNotifications();

    // The worker has finished, but until the message loop runs nothing has changed.
    for (int i = 0; i < 2000 && notifier.isFetching(); ++i)
        juce::Thread::sleep (5);

    ASSERT_FALSE (notifier.isFetching());

    // The worker has stopped, but the records and the unread count stay empty until the message
    // thread runs the hand-over.
    EXPECT_EQ (notifier.getNumNotifications(), 0);
    EXPECT_EQ (notifier.getNumUnread(), 0);

    runPostedMessages();
    EXPECT_EQ (notifier.getNumNotifications(), 1);
    EXPECT_EQ (notifier.getNumUnread(), 1);
}

TEST_F (NotifierTest, theNewsIsKeptInAPrivateFolderOfTheUserDataFolder)
{
    LocalHttpServer server (replyOf (200, newsDocument ("2.5.0", "update")));
    PluginNotifications notifier ("VeskConvolver2", server.endpoint());
    checkAndFinish (notifier);

    const auto file = newsFile();
    ASSERT_TRUE (file.existsAsFile());
    // The file follows XDG_DATA_HOME into this test's folder.
    EXPECT_TRUE (file.isAChildOf (data.get()));

    struct stat folder {};
    ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &folder), 0);
    // The folder holding the news can be read, written and entered by its owner alone.
    EXPECT_EQ (folder.st_mode & 0777, 0700u);

    // Only the news file itself: the atomic write leaves no temporary file behind.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Hidden entries are counted on their own, so a leftover temporary file would show whether or
    // not its name starts with a dot.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

// The saved news is read through the one opener: a pipe in its place is refused at once.
TEST_F (NotifierTest, aPipeInPlaceOfTheSavedNewsIsNotWaitedFor)
{
    const auto file = newsFile();
    file.deleteFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A FIFO takes the news file's place; opening it for reading would wait for a writer.
    ASSERT_TRUE (vesk::test::makeFifo (file.getFullPathName().toStdString()));

    // Port 1 has no listener, so only reading the saved news could block.
    PluginNotifications notifier ("VeskConvolver2", "http://127.0.0.1:1/");
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (file.getFullPathName().toStdString(), [&] { notifier.checkForNotifications(); }));
    EXPECT_EQ (notifier.getNumNotifications(), 0);
    file.deleteFile();
}

TEST_F (NotifierTest, anExistingNewsFolderOpenToOthersIsMadePrivate)
{
    const auto folder = newsFile().getParentDirectory();
    // The folder is opened to group and others before the check.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    PluginNotifications notifier ("VeskConvolver2", "http://127.0.0.1:1/");
    // Even with no server, the check sets the folder back to 0700.
    notifier.checkForNotifications();

    struct stat status {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0700u);
}

TEST_F (NotifierTest, savedNewsShowsAtOnceForThirtySixHours)
{
    struct Case { int ageHours; int recordsAtOnce; };

    // 30 hours is inside the 36-hour window and 40 is outside it. The count is read right after
    // checkForNotifications, before any message runs, so it can come only from the saved news.
    for (const auto c : { Case { 30, 1 }, Case { 40, 0 } })
    {
        SCOPED_TRACE (c.ageHours);
        const auto file = newsFile();
        file.replaceWithText (newsDocument ("2.5.0", "update"));
        // Backdates the file so that its age, not its content, decides.
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (c.ageHours));

        // The server never answers, so only the saved news can show.
        LocalHttpServer server ({ 200, {}, true });
        PluginNotifications notifier ("VeskConvolver2", server.endpoint());
        notifier.checkForNotifications();
        EXPECT_EQ (notifier.getNumNotifications(), c.recordsAtOnce);
        // A request goes out in both cases, whether the saved news is fresh or not.
        ASSERT_TRUE (server.waitForRequest());
    }
}

// The saved news is a file from outside like any other: a FIFO put in its place is not opened.
TEST_F (NotifierTest, aFifoInPlaceOfTheSavedNewsDoesNotBlock)
{
    const auto file = newsFile();
    file.deleteFile();
    ASSERT_TRUE (vesk::test::makeFifo (file.getFullPathName().toStdString()));

    LocalHttpServer server ({ 200, {}, true });
    PluginNotifications notifier ("VeskConvolver2", server.endpoint());
    // The stalled server keeps the worker busy, so any blocking here would come from opening the
    // FIFO.
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (file.getFullPathName().toStdString(), [&] { notifier.checkForNotifications(); }));
    EXPECT_EQ (notifier.getNumNotifications(), 0);
}

TEST_F (NotifierTest, aServerThatStallsDoesNotHoldUpTheDestructor)
{
    LocalHttpServer server ({ 200, {}, true });
    auto notifier = std::make_unique<PluginNotifications> ("VeskConvolver2", server.endpoint());
    notifier->checkForNotifications();
    // The request has reached the stalled server and the worker is still waiting on it.
    ASSERT_TRUE (server.waitForRequest());
    ASSERT_TRUE (notifier->isFetching());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the notifier in mid-request is timed against the connection time-out.
    notifier.reset();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    // Cancelled, not timed out: well within the read time-out.
    EXPECT_LT (elapsedMs, 0.75 * PluginNotifications::connectionTimeoutMs);
}

TEST_F (NotifierTest, switchedOffByTheUserItShowsNothingAndAsksNobody)
{
    {
        kestra::GlobalSettings settings;
        // The settings object lives only in this block, so it is gone before the notifier reads
        // the switch.
        settings.setMakerInt (PluginNotifications::enabledKey, 0, true);
    }

    newsFile().replaceWithText (newsDocument ("2.5.0", "update"));
    LocalHttpServer server (replyOf (200, newsDocument ("2.5.0", "update")));
    PluginNotifications notifier ("VeskConvolver2", server.endpoint());
    notifier.checkForNotifications();

    // Switched off, the check starts no worker. After the posted messages run there is still no
    // notice, though fresh saved news exists, and the server gets no request.
    EXPECT_FALSE (notifier.isFetching());
    runPostedMessages();
    EXPECT_EQ (notifier.getNumNotifications(), 0);
    EXPECT_TRUE (server.requestHeads().isEmpty());
}

TEST_F (NotifierTest, aNoticeSeenOnceRaisesTheBadgeNoMore)
{
    struct Step { const char* kind; int unread; };
    // All steps share this test's data folder, so whatever one notifier marks as seen is known to
    // the next. A kind already seen, or one without "update", adds nothing unread; a new update
    // kind does.
    const Step steps[] { { "update-2.5", 1 },       // new
                         { "update-2.5", 0 },       // seen in an earlier session
                         { "update-2.6", 1 },       // a newer notice
                         { "news-2.6", 0 } };       // no update marker: listed, no badge

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.kind);
        LocalHttpServer server (replyOf (200, newsDocument ("2.6.0", step.kind)));
        PluginNotifications notifier ("VeskConvolver2", server.endpoint());
        checkAndFinish (notifier);

        EXPECT_EQ (notifier.getNumNotifications(), 1);
        EXPECT_EQ (notifier.getNumUnread(), step.unread);
        // Marks the current notice as seen; the next step depends on it.
        notifier.clearUnread();
        EXPECT_EQ (notifier.getNumUnread(), 0);
    }
}

TEST_F (NotifierTest, noServerLeavesTheNoticesAsTheyWere)
{
    // Saved news written now, so well inside the 36 hours.
    newsFile().replaceWithText (newsDocument ("2.5.0", "update"));

    // Nothing listens on port 1.
    PluginNotifications notifier ("VeskConvolver2", "http://127.0.0.1:1/");
    checkAndFinish (notifier);

    // The saved notice still shows after the failed fetch, and the file stays as written.
    EXPECT_EQ (notifier.getNumNotifications(), 1);
    EXPECT_EQ (newsFile().loadFileAsString(), newsDocument ("2.5.0", "update").replace ("\n", "\r\n"));
}
