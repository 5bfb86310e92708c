#pragma once

#include <juce_events/juce_events.h>

namespace vesk::test
{
/** Records the action messages a broadcaster delivers while the object lives. */
struct ActionCounter : juce::ActionListener
{
    explicit ActionCounter (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
    ~ActionCounter() override { broadcaster.removeActionListener (this); }
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    juce::ActionBroadcaster& broadcaster;
    juce::StringArray messages;
};
} // namespace vesk::test
