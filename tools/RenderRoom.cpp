// Renders a simulated room's impulse response into a 24-bit WAV file.
//
//     vesk_render_room output.wav [key=value ...]
//
// Keys are those of the room description (room_x, listener_y, wall_3_mat, reflection_depth,
// sample_rate, late_reflections, spatial_mode, ...); the rest keep the engine's defaults.

#include "generator/BackgroundProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
// "true" and "false" in any letter case become booleans. Any other text is read as a number, for
// example "12.5" gives 12.5.
juce::var parseValue (const juce::String& text)
{
    if (text.equalsIgnoreCase ("true"))
        return true;

    if (text.equalsIgnoreCase ("false"))
        return false;

    return text.getDoubleValue();
}

int usage()
{
    std::cerr << "usage: vesk_render_room output.wav [key=value ...]\n";
    // Exit code 2 marks a wrong command line, kept apart from code 1 for rendering and writing
    // failures.
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const juce::File outputFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::ValueTree room ("params");

    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (! argument.containsChar ('='))
            return usage();

        // The argument is split at its first '=' only, so a later '=' stays in the value. For
        // example, room_x=6 becomes a child named room_x with the property value 6.0.
        room.appendChild (juce::ValueTree (argument.upToFirstOccurrenceOf ("=", false, false),
                                           { { "value", parseValue (argument.fromFirstOccurrenceOf ("=", false, false)) } }),
                          nullptr);
    }

    BackgroundProcess engine;
    engine.setParameters (room, true);
    engine.startThread();
    // A timeout of -1 waits with no limit, so the buffer below is only read after the render
    // thread has finished.
    engine.waitForThreadToExit (-1);

    const auto response = engine.getOutputBuffer();
    const auto sampleRate = engine.getOutputSampleRate();

    // A sample rate of zero or less is taken to mean the render produced nothing usable.
    if (sampleRate <= 0.0)
    {
        std::cerr << "The room could not be rendered.\n";
        return 1;
    }

    // JUCE opens an existing file positioned at its end, so without this delete the new WAV would
    // be appended after the old bytes.
    outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (outputFile.createOutputStream());
    juce::WavAudioFormat wav;
    // The writer takes 24-bit samples, with no metadata and quality index 0.
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate,
                                                                                              (unsigned int) response.getNumChannels(),
                                                                                              24, {}, 0)
                                                                       : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "Cannot write " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    // This is released only after the writer was created. If creation fails, the unique_ptr still
    // frees the stream.
    stream.release();  // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples()))
    {
        std::cerr << "Writing " << outputFile.getFullPathName() << " failed\n";
        return 1;
    }

    std::cout << outputFile.getFullPathName() << ": " << response.getNumChannels() << " channel(s), "
              << response.getNumSamples() << " samples at " << sampleRate << " Hz\n";
    return 0;
}
