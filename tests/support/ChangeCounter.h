#pragma once

#include <juce_events/juce_events.h>

namespace vesk::test
{
/** Counts the change messages a broadcaster sends while the object lives. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers a pending message at once (the broadcaster sends at most one while pending)
        and returns the count so far. */
    int deliver()
    {
        broadcaster.dispatchPendingMessages();
        return count;
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace vesk::test
