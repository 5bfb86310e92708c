#include "generator/GeneratorRenderJob.h"

#include "generator/RenderThreads.h"

/** Stops a render when the thread is asked to end or a newer request has come. */
class GeneratorRenderJob::RequestMonitor : public IrGeneration::Monitor
{
public:
    RequestMonitor (GeneratorRenderJob& jobToWatch, juce::uint64 requestGeneration)
        : job (jobToWatch), ownGeneration (requestGeneration)
    {
    }

    bool shouldStop() override
    {
        return job.threadShouldExit() || job.generation.load() != ownGeneration;
    }

    void reachedStage (float newStage) override { job.stage.store (newStage); }

private:
    GeneratorRenderJob& job;
    const juce::uint64 ownGeneration;
};

//==============================================================================
GeneratorRenderJob::GeneratorRenderJob()
    : juce::Thread ("IRGeneratorThread")
{
    // Creates the shared reference here, so that the render thread only ever copies it.
    juce::WeakReference<GeneratorRenderJob> { this };
}

GeneratorRenderJob::~GeneratorRenderJob()
{
    signalThreadShouldExit();
    ++generation;
    notify();

    // A render answers within milliseconds; on a machine too loaded to give it that time, the
    // end waits longer rather than kill it: a thread killed by force ends the host's process.
    stopThread (-1);
}

void GeneratorRenderJob::start (const GeneratorSettings& settings, const juce::File& outputFile)
{
    {
        const juce::ScopedLock sl (requestLock);
        pending = Request { settings, outputFile, ++generation };
    }

    if (isThreadRunning())
    {
        notify();
    }
    else if (! startThread (juce::Thread::Priority::highest))
    {
        {
            const juce::ScopedLock sl (requestLock);
            pending.reset();
        }

        announce ({ {}, RenderThreads::threadNotStarted() });
    }
}

void GeneratorRenderJob::stop()
{
    const juce::ScopedLock sl (requestLock);
    pending.reset();
    ++generation;
}

bool GeneratorRenderJob::isBusy() const
{
    const juce::ScopedLock sl (requestLock);
    return rendering || pending.has_value();
}

//==============================================================================
void GeneratorRenderJob::run()
{
    while (! threadShouldExit())
    {
        std::optional<Request> request;

        {
            const juce::ScopedLock sl (requestLock);
            request = std::move (pending);
            pending.reset();
            rendering = request.has_value();
        }

        if (request.has_value())
            render (*request);
        else
            wait (-1);

        const juce::ScopedLock sl (requestLock);
        rendering = false;
    }
}

void GeneratorRenderJob::render (const Request& request)
{
    std::optional<Result> result;

    const auto failure = CaughtFailures::whyWorkFailed ([this, &request, &result]
    {
        if (onRenderStarting != nullptr)
            onRenderStarting();

        RequestMonitor monitor (*this, request.generation);
        const auto response = IrGeneration::generate (request.settings, monitor, &parts);

        if (! response.has_value() || response->getNumSamples() == 0)
            return;

        const auto folder = request.outputFile == juce::File() ? kestra::getRendersFolder (folders) : juce::File();

        result = RenderedIrFile::write (*response, IrGeneration::sampleRate, folder, request.outputFile,
                                        [&monitor] { return monitor.shouldStop(); },
                                        [this] { stage.store (9.0f); });
    });

    stage.store (10.0f);

    // A failure most often means that memory ran out: the parts kept for the next render are
    // given back, and made again when needed.
    if (failure.isNotEmpty())
    {
        parts = {};
        result = Result { {}, failure };
    }

    if (result.has_value())
        announce (*result);
}

void GeneratorRenderJob::announce (const Result& result)
{
    // Delivered on the message thread only while the job lives; the render never waits for it.
    RenderThreads::deliverLater (*this, [result] (GeneratorRenderJob& self)
                                 {
                                     if (self.onFinished != nullptr)
                                         self.onFinished (result);
                                 });
}
