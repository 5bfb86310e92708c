#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace kestra
{
/** What making a folder, with the missing folders above it, came to: the folders made, and
    when one could not be made, which one and the system's reason. */
struct MadeFolders
{
    juce::Array<juce::File> made;   // the folders this call made, outermost first
    juce::File failed;              // the folder that could not be made; no file when all went well
    int error = 0;                  // the system's error number for it

    bool succeeded() const noexcept { return error == 0; }

    /** Why the folder is not there, as a sentence: "The folder "X" could not be made: Read-only
        file system." (X is the folder that failed, which may lie above the one asked for), or
        "...: Not a directory (a file of that name is in the way).". Empty when it succeeded. */
    juce::String describeFailure() const;

    /** Removes the folders made here, innermost first, each only while it is empty: never what
        anyone has put into them meanwhile. */
    void takeBack() const;
};

/** The system's reason why a folder could not be made, in its words, with what it means where
    that is not plain: "Not a directory (a file of that name is in the way)", "Invalid argument
    (the drive does not take this name)", "Read-only file system". */
juce::String describeFolderProblem (int error);

/** Makes the folder and any missing folder above it, each with the mode (less the umask); a
    link to a folder counts as a folder. A folder that appears meanwhile is taken as made by
    someone else. [any thread but audio] */
MadeFolders makeFolders (const juce::File& folder, mode_t mode = 0777);
} // namespace kestra
