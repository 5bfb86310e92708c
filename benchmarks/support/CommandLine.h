#pragma once

#include <juce_core/juce_core.h>

/** The options of a benchmark's command line: "--name value" pairs and "--name" switches. */
namespace vesk::benchmark
{
/** The text after the option, or the fallback when the option is not given with one. */
inline juce::String optionValue (int argc, char** argv, const char* name, const juce::String& fallback = {})
{
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == name)
            return juce::String (argv[i + 1]);

    return fallback;
}

/** Whether the switch is given. */
inline bool hasOption (int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == name)
            return true;

    return false;
}

/** The folder the option names (relative to the working folder), or no file. */
inline juce::File folderOption (int argc, char** argv, const char* name)
{
    const auto path = optionValue (argc, argv, name);
    return path.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (path) : juce::File();
}
} // namespace vesk::benchmark
