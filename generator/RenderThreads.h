#pragma once

#include "processor/CaughtFailures.h"

#include <juce_events/juce_events.h>

/** What the render threads (the generator's, the room's and the writer of rendered files) share
    beside CaughtFailures: their outcome goes to the message thread without an exception ever
    leaving the thread. One that left it would be swallowed by the framework's thread, and the
    page would wait for the outcome for ever.
*/
namespace RenderThreads
{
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
