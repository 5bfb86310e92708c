#include "generator/RenderedIrWriter.h"

RenderedIrWriter::RenderedIrWriter()
    : juce::Thread ("IRSpaceSimWriter")
{
    // Creates the shared reference here, so that the writing thread only ever copies it.
    juce::WeakReference<RenderedIrWriter> { this };
}

RenderedIrWriter::~RenderedIrWriter()
{
    stopThread (stopTimeoutMs);
}

void RenderedIrWriter::start (juce::AudioBuffer<float> audio, double sampleRate, const juce::File& folder, const juce::File& target)
{
    {
        const juce::ScopedLock sl (requestLock);
        pending = Request { std::move (audio), sampleRate, folder, target };
    }

    if (isThreadRunning())
        notify();
    else
        startThread();
}

bool RenderedIrWriter::isBusy() const
{
    const juce::ScopedLock sl (requestLock);
    return writing || pending.has_value();
}

void RenderedIrWriter::run()
{
    while (! threadShouldExit())
    {
        std::optional<Request> request;

        {
            const juce::ScopedLock sl (requestLock);
            request = std::move (pending);
            pending.reset();
            writing = request.has_value();
        }

        if (request.has_value())
            write (*request);
        else
            wait (-1);

        const juce::ScopedLock sl (requestLock);
        writing = false;
    }
}

void RenderedIrWriter::write (const Request& request)
{
    const auto bytes = RenderedIrFile::encodeWav24 (request.audio, request.sampleRate, [this] { return threadShouldExit(); });

    if (threadShouldExit())
        return;

    const auto result = request.target == juce::File() ? RenderedIrFile::writeNewFile (bytes, request.folder)
                                                       : RenderedIrFile::replaceFile (bytes, request.target);

    // Delivered on the message thread only while the writer lives; the thread never waits for it.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<RenderedIrWriter> (this), result]
                                     {
                                         if (auto* self = weakThis.get())
                                             if (self->onFinished != nullptr)
                                                 self->onFinished (result);
                                     });
}
