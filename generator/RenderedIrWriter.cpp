#include "generator/RenderedIrWriter.h"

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
    startThread();
}

bool RenderedIrWriter::isBusy() const
{
    return isThreadRunning();
}

void RenderedIrWriter::run()
{
    const auto bytes = RenderedIrFile::encodeWav24 (audio, rate, [this] { return threadShouldExit(); });

    if (threadShouldExit())
        return;

    const auto result = replacedFile == juce::File() ? RenderedIrFile::writeNewFile (bytes, newFileFolder)
                                                     : RenderedIrFile::replaceFile (bytes, replacedFile);

    // Delivered on the message thread only while the writer lives; the thread never waits for it.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<RenderedIrWriter> (this), result]
                                     {
                                         if (auto* self = weakThis.get())
                                             if (self->onFinished != nullptr)
                                                 self->onFinished (result);
                                     });
}
