#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

/** What the benchmark process holds in memory, for the rows that measure what one step adds. */
namespace vesk::benchmark
{
/** A line of /proc/self/status ("VmRSS", "VmHWM") in MB. */
inline double statusMegabytes (const char* key)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf (juce::String (key) + ":", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

/** Makes the peak the process has held its present memory, so that a later peak is that of
    what ran since. */
inline bool resetPeak()
{
    const auto file = open ("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);

    if (file < 0)
        return false;

    const auto written = write (file, "5", 1) == 1;
    close (file);
    return written;
}
} // namespace vesk::benchmark
