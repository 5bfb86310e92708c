#include "generator/RenderedIrWriter.h"

#include "generator/RenderThreads.h"

RenderedIrWriter::RenderedIrWriter()
    : juce::Thread ("IRSpaceSimWriter")
{
    // Creates the shared reference here, so that the writing thread only ever copies it.
    juce::WeakReference<RenderedIrWriter> { this };
}

RenderedIrWriter::~RenderedIrWriter()
{
    // Encoding stops within milliseconds; the write's own syncs, or a machine too loaded to give
    // the thread time, can take longer, and are waited for: a thread killed by force ends the
    // host's process.
    stopThread (-1);
}

void RenderedIrWriter::start (juce::AudioBuffer<float> audioToWrite, double sampleRate, const juce::File& folder,
                              const juce::File& target)
{
    // The previous write has been announced, but its thread may still be ending.
    waitForThreadToExit (-1);

    audio = std::move (audioToWrite);
    rate = sampleRate;
    newFileFolder = folder;
    replacedFile = target;

    if (! startThread())
        announce (RenderedIrFile::writeFailed (folder, target, RenderThreads::threadNotStarted()));
}

bool RenderedIrWriter::isBusy() const
{
    return isThreadRunning();
}

void RenderedIrWriter::run()
{
    if (const auto result = RenderedIrFile::write (audio, rate, newFileFolder, replacedFile, [this] { return threadShouldExit(); }))
        announce (*result);
}

void RenderedIrWriter::announce (const Result& result)
{
    RenderThreads::deliverLater (*this, [result] (RenderedIrWriter& self)
                                 {
                                     if (self.onFinished != nullptr)
                                         self.onFinished (result);
                                 });
}
