#pragma once

/** Plain C++, no framework: what the test programs check of the child processes they start. */
namespace vesk::test
{
/** How many times the process has forked since the first call (which starts the count): the
    calls of fork() in any of its modules, the framework's copy in a plug-in's included. Programs
    started through posix_spawn (a window manager, say) are not counted. [any thread] */
int countForks();

/** Ends every child process of this process that still runs, each reported on stderr with its
    command line, and collects every child that ended without being waited for. Returns how many
    were still running: a test program that leaves one behind fails, since an orphan would run on
    after it (a child forked while other threads held a lock can spin for ever before its exec).

    Call it last in main, once everything that starts children on purpose (a window manager,
    say) has stopped them. [main thread]
*/
int reapLeftoverChildren();
} // namespace vesk::test
