#pragma once

#include <juce_events/juce_events.h>

/** What the render threads (the generator's, the room's and the writer of rendered files) share:
    whatever their work throws becomes a reason a page can show, and their outcome goes to the
    message thread, without an exception ever leaving the thread. One that left it would be
    swallowed by the framework's thread, and the page would wait for the outcome for ever.
*/
namespace RenderThreads
{
/** Why the exception being handled was thrown, bounded for a message: "not enough memory" for
    std::bad_alloc, the exception's own text for any other std::exception (or "an error without
    a description" when it has none), and "an unexpected error" for anything else. Call only
    inside a catch block. Never throws. */
juce::String describeCurrentException() noexcept;

/** Runs the work and returns empty when it returned, else why it threw
    (describeCurrentException). Never throws, and needs no memory of its own to start. */
template <typename Work>
juce::String whyWorkFailed (Work&& work) noexcept
{
    try
    {
        work();
        return {};
    }
    catch (...)
    {
        return describeCurrentException();
    }
}

/** The reason when the system gave no thread for the work. */
juce::String threadNotStarted();

/** Calls deliver (Owner&) with the owner on the message thread, later, only while the owner still
    exists; the calling thread never waits for the message thread. Never throws: when even the
    message could not be made (no memory left for it) nothing is delivered. [any thread] */
template <typename Owner, typename Deliver>
void deliverLater (Owner& owner, Deliver deliver) noexcept
{
    try
    {
        juce::MessageManager::callAsync ([weakOwner = juce::WeakReference<Owner> (&owner), deliver = std::move (deliver)]
                                         {
                                             if (auto* self = weakOwner.get())
                                                 deliver (*self);
                                         });
    }
    catch (...)
    {
    }
}
} // namespace RenderThreads
