#pragma once

#include "support/TestHelpers.h"

#include <juce_core/juce_core.h>

namespace vesk::test
{
/** A stand-in "xdg-open", first on PATH while the object lives, that records the arguments it
    was started with (their count first, then one a line) in a file of the given folder. */
class FakeXdgOpen
{
public:
    explicit FakeXdgOpen (const juce::File& folder)
        : bin (folder.getChildFile ("bin")),
          record (folder.getChildFile ("opened.txt")),
          path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin")
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\n"
                                "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    /** The arguments the opener got (their count first), once it has run; empty when it did not
        run within a bound that only a hang reaches. */
    juce::StringArray waitForArguments()
    {
        for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();
        record.deleteFile();
        return lines;
    }

    const juce::File bin;
    const juce::File record;

private:
    ScopedEnvironment path;
};
} // namespace vesk::test
