#pragma once

#include "generator/GeneratorSettings.h"
#include "generator/IrGeneration.h"
#include "generator/RenderedIrFile.h"
#include "processor/GlobalSettings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>

/** Renders the IR generator's settings into a WAV file (24-bit integer PCM, 44.1 kHz, one or
    two channels) on its own thread "IRGeneratorThread", which lives as long as the job.

    A render works on the snapshot of the settings it was started with. Nothing on the message
    thread ever waits for it: a stop request, or a new start, ends a running render within one
    block of samples, and the render then writes nothing. Between renders the job keeps the last
    early and late parts, so a change of one part's settings makes only that part again. A render writes either a new file of
    its own in the renders folder or the output file it was given, through a
    temporary file moved onto the name only when complete, and only then announces the file;
    when rendering or writing fails (the disk refuses, memory runs out, the framework or the
    standard library throws, no thread can be had) it announces the reason, the previous file
    stays as it was and the job is idle again.
*/
class GeneratorRenderJob : private juce::Thread
{
public:
    using Result = RenderedIrFile::Outcome;

    /** [message thread] The thread starts with the first render. */
    GeneratorRenderJob();

    /** [message thread] Ends a running render (within a block) and the thread. */
    ~GeneratorRenderJob() override;

    /** [message thread] Renders a copy of the settings. A render still running is asked to stop,
        and this one follows it. With no output file the result goes to a new file in the
        renders folder; with one, that file is replaced, which the caller must make
        sure is wanted (its own earlier render, or a file the user agreed to replace). */
    void start (const GeneratorSettings& settings, const juce::File& outputFile = {});

    /** [message thread] Asks the pending or running render to stop and returns at once; that
        render writes and announces nothing, unless it has already begun writing its file, which
        it then completes and announces. */
    void stop();

    /** [any thread] True from start() until that render (or the last one started) has ended. */
    bool isBusy() const;

    /** [any thread] The running render's stage (IrGeneration::Monitor), 9 while its file is
        written, 10 when idle. */
    float getStage() const noexcept { return stage.load(); }

    /** Called on the message thread after each render that was not stopped and whose settings
        give a response of at least one sample: with the complete, closed file, or with the reason
        nothing was written (with no file when the render failed before writing). Assign on the
        message thread. */
    std::function<void (const Result&)> onFinished;

    /** Called on the render thread as each render's work begins, inside what the render catches;
        empty unless a test makes the work fail there. Set while no render runs. */
    std::function<void()> onRenderStarting;

private:
    struct Request
    {
        GeneratorSettings settings;
        juce::File outputFile;
        juce::uint64 generation;
    };

    class RequestMonitor;

    void run() override;
    void render (const Request&);
    void announce (const Result&);

    mutable juce::CriticalSection requestLock;
    std::optional<Request> pending;        // guarded by requestLock
    bool rendering = false;                // guarded by requestLock

    // Every start and stop moves it on; a render whose generation is past stops.
    std::atomic<juce::uint64> generation { 0 };
    std::atomic<float> stage { 10.0f };

    IrGeneration::PartCache parts;         // the render thread's own
    kestra::GlobalSettings folders;        // only for the renders folder's place

    JUCE_DECLARE_WEAK_REFERENCEABLE (GeneratorRenderJob)
    JUCE_DECLARE_NON_COPYABLE (GeneratorRenderJob)
};
