#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace vesk::test
{
/** Runs this test program again in count child processes at once (fork and exec of the same
    binary), each running only the tests gtestFilter names, disabled ones included, so that a
    test can be the work of a child and nothing else. Every child gets the parent's environment
    plus the given values and VESK_CHILD_INDEX (0 .. count - 1); their standard output is
    dropped. Waits for all of them; any still running after maximumWaitMs is killed and
    collected, so that no child outlives the test. Returns each child's exit code (-1 for one
    that was killed or could not be started). [main thread] */
std::vector<int> runThisProgramInChildren (const juce::String& gtestFilter, int count,
                                           const std::map<juce::String, juce::String>& environment, int maximumWaitMs);

/** In a child started so: its index; -1 in any other process. */
int childIndex();
} // namespace vesk::test
