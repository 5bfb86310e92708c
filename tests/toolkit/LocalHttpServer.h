#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/socket.h>

namespace vesk::test
{
/** A small HTTP server on 127.0.0.1 (a free port) that answers every request with the reply it
    was given, or, when told to stall, accepts the request and answers nothing until it is
    destroyed. It keeps the head (request line and header lines) of every request. */
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;   // bytes as they are sent
        bool stall = false;
    };

    explicit LocalHttpServer (Reply replyToGive) : juce::Thread ("LocalHttpServer"), reply (std::move (replyToGive))
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        stalled.signal();
        listener.close();
        stopThread (10000);
    }

    bool isListening() const  { return isThreadRunning(); }

    /** The address the notifier asks, followed by its product identifier and ".mvn". */
    juce::String endpoint() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/news/"; }

    juce::StringArray requestHeads() const
    {
        const juce::ScopedLock scope (lock);
        return heads;
    }

    /** Waits until a request has arrived; false after a bound that only a hang reaches. */
    bool waitForRequest() { return requestArrived.wait (10000); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr || threadShouldExit())
                break;

            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryOutputStream head;
        char buffer[1024];

        while (! head.toString().contains ("\r\n\r\n") && client.waitUntilReady (true, 5000) == 1)
        {
            const auto got = client.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                break;

            head.write (buffer, (size_t) got);
        }

        {
            const juce::ScopedLock scope (lock);
            heads.add (head.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false));
        }

        requestArrived.signal();

        if (reply.stall)
        {
            stalled.wait (-1);
            return;
        }

        const auto& body = reply.body;
        const auto response = "HTTP/1.1 " + std::to_string (reply.status) + (reply.status == 200 ? " OK" : " Not Found")
                              + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string (body.size())
                              + "\r\nConnection: close\r\n\r\n" + body;

        // A client that stops reading early must not end the test with SIGPIPE.
        for (size_t sent = 0; sent < response.size();)
        {
            const auto n = ::send (client.getRawSocketHandle(), response.data() + sent, response.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                break;

            sent += (size_t) n;
        }
    }

    const Reply reply;
    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    juce::StringArray heads;
    juce::WaitableEvent requestArrived, stalled { true };
};
} // namespace vesk::test
