#pragma once

#include <juce_core/juce_core.h>

/** Turns what a background job's work throws into a reason a person can be told. A job that let
    an exception leave its thread would end the host, or have it swallowed by the framework's
    thread and leave its page waiting for ever; the threads that write, render and export catch
    everything and tell it with these words instead. [any thread] */
namespace CaughtFailures
{
/** Why the exception being handled was thrown, bounded for a message: "not enough memory" for
    std::bad_alloc, the exception's own text for any other std::exception (or "an error without
    a description" when it has none), and "an unexpected error" for anything else. Call only
    inside a catch block. Never throws, and needs no memory when memory ran out. */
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
} // namespace CaughtFailures
