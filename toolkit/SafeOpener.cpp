/*
 * Opens files, folders and https links with the desktop's xdg-open, run as a child process that
 * gets the path or address as its one argument, without a shell. Each public method checks its
 * target. Then start checks that xdg-open is on PATH and keeps the started process in a
 * process-wide list, from which ended ones are dropped when a later opener is added.
 */
#include "toolkit/SafeOpener.h"

#include "processor/ListSplitter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace kestra
{
namespace
{
    /** Openers that may still run; each is collected once it has ended, so that none stays
        behind as a zombie process. */
    struct StartedOpeners
    {
        juce::CriticalSection lock;
        std::vector<std::unique_ptr<juce::ChildProcess>> processes;

        void add (std::unique_ptr<juce::ChildProcess> process)
        {
            const juce::ScopedLock scope (lock);
            // Pruning before each add keeps the list from growing with every opener started.
            collectFinished();
            processes.push_back (std::move (process));
        }

        void collectFinished()
        {
            processes.erase (std::remove_if (processes.begin(), processes.end(),
                                             [] (const auto& p) { return ! p->isRunning(); }),
                             processes.end());
        }
    };

    StartedOpeners& startedOpeners()
    {
        static StartedOpeners openers;
        return openers;
    }

    /** Whether an executable "xdg-open" is on PATH (starting a missing one would fail unseen,
        in the child process). */
    bool openerIsInstalled()
    {
        const auto* path = std::getenv ("PATH");

        if (path == nullptr)
            return false;

        auto found = false;

        ListSplitter (':').forEachEntry (juce::String::fromUTF8 (path), [&found] (const ListSplitter::Entry& folder)
        {
            // found is overwritten for each folder, so the result holds only if the walk ends once
            // the lambda returns false; an empty entry is never read as the current folder.
            found = ! folder.isEmpty() && ::access ((folder.toString() + "/xdg-open").toByteString().c_str(), X_OK) == 0;
            return ! found;
        });

        return found;
    }
} // namespace

juce::Result SafeOpener::showInFolder (const juce::File& fileOrFolder)
{
    if (fileOrFolder.isDirectory())
        return start (fileOrFolder.getFullPathName());

    if (fileOrFolder.existsAsFile())
        return start (fileOrFolder.getParentDirectory().getFullPathName());

    return juce::Result::fail ("\"" + fileOrFolder.getFullPathName() + "\" does not exist.");
}

juce::Result SafeOpener::open (const juce::File& fileOrFolder)
{
    // The empty File is refused first, so start is never handed an empty path.
    if (fileOrFolder != juce::File() && fileOrFolder.exists())
        return start (fileOrFolder.getFullPathName());

    return juce::Result::fail ("\"" + fileOrFolder.getFullPathName() + "\" does not exist.");
}

juce::Result SafeOpener::openLink (const juce::String& address)
{
    if (! isOpenableLink (address))
        return juce::Result::fail ("Only https:// addresses are opened, not \"" + address + "\".");

    return start (address);
}

bool SafeOpener::isOpenableLink (const juce::String& address)
{
    const juce::String scheme ("https://");

    if (! address.startsWithIgnoreCase (scheme) || address.length() <= scheme.length())
        return false;

    if (address.substring (scheme.length()).startsWithChar ('/'))
        return false;

    for (auto c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;

    return true;
}

juce::Result SafeOpener::start (const juce::String& argument)
{
    // Absolute paths begin with "/" and addresses with "https:", so the opener never takes
    // the argument for an option of its own.
    jassert (argument.startsWithChar ('/') || argument.startsWithIgnoreCase ("https://"));

    if (! openerIsInstalled())
        return juce::Result::fail ("The desktop's opener (xdg-open) is not installed.");

    auto process = std::make_unique<juce::ChildProcess>();

    // Arguments go straight to the process, so spaces in a path need no quoting; 0 asks for none
    // of the child's output streams.
    if (! process->start (juce::StringArray { "xdg-open", argument }, 0))
        return juce::Result::fail ("The desktop's opener (xdg-open) could not be started.");

    startedOpeners().add (std::move (process));
    return juce::Result::ok();
}
} // namespace kestra
