#pragma once

#include "support/RoutingModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** The host side of the VST3 tests: the bundle under test, loaded through the framework's VST3
    hosting as a real host would load it, and the calls a host makes on it.
    All of these run on the message thread (the test thread).
*/
namespace vesk::vst3host
{
/** The bundle given on the command line. */
void setBundleUnderTest (const juce::File& bundle);
const juce::File& getBundleUnderTest();

/** What a host's plug-in scan finds in the bundle. */
juce::OwnedArray<juce::PluginDescription> scanBundle();

/** A new instance of the bundle's only plug-in, or nullptr after recording a test failure. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

/** Call lengths that add up to totalSamples, none longer than maximumBlockSize: empty calls,
    single samples, whole blocks and random lengths between, in seeded random order.
*/
std::vector<int> makeCallLengths (int maximumBlockSize, int totalSamples, juce::Random& random);

/** Feeds the input (one channel per input channel of the current layout) through a prepared
    instance in calls of the given lengths, and returns its output channels. beforeCall and
    afterCall, when given, run around each call with its number (a host's automation, its pace).
*/
using CallHook = std::function<void (int call)>;
juce::AudioBuffer<float> processInCalls (juce::AudioPluginInstance& instance,
                                         const juce::AudioBuffer<float>& input,
                                         const std::vector<int>& callLengths,
                                         const CallHook& beforeCall = {}, const CallHook& afterCall = {});

/** Lets the message thread handle what is queued for about the given time. */
void pumpMessages (int milliseconds);

/** Lets the message thread run until the condition holds, or a generous bound passes; whether
    it holds. The plug-in tells the host of its own changes from its message thread, which is
    not this one until the host gives it a run loop. */
bool pumpUntil (const std::function<bool()>& condition);

/** Whether the value the host holds of every parameter is the one a document of the plug-in
    names (choices by their text; "Snapshot" and the framework's bypass aside), each within a
    float step of a conversion. Failing parameters are reported when report is set. */
enum class Report { no, yes };
bool hostShowsValuesOf (juce::AudioPluginInstance& instance, const juce::XmlElement& document, Report report = Report::no);

/** The same against the plug-in's own state: the host's controller shows what the plug-in holds. */
bool hostShowsPluginValues (juce::AudioPluginInstance& instance, Report report = Report::no);

/** Runs blocks of silence and the message thread, as a host does while it plays, until the
    condition holds after a block, or a generous bound passes; whether it holds. The instance
    must be prepared. */
bool playUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& condition);

/** A decaying stereo noise IR with unit energy per channel, so that a slot's automatic gain
    leaves it as it is. */
juce::AudioBuffer<float> makeUnitEnergyIr (int length, juce::int64 seed);

/** The first two channels (one channel stands for both) in the routing model's form. */
test::routing::Stereo toStereo (const juce::AudioBuffer<float>& buffer);

/** Feeds silence through a prepared stereo instance in calls of blockSize. */
void processSilence (juce::AudioPluginInstance& instance, int numSamples, int blockSize);

/** Renders silence and an impulse through a prepared stereo instance until the impulse comes out
    as the convolution mode makes it of the IRs a and b: the plug-in loads them on threads of its
    own meanwhile. False when that never happens. */
bool waitUntilPlaying (juce::AudioPluginInstance& instance, int blockSize, int mode,
                       const test::routing::Stereo& a, const test::routing::Stereo& b);

/** Writes the buffer as a 32-bit float WAV file; this host builds none of the framework's audio
    formats. */
juce::File writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate);

/** The plug-in's own document inside the host's state: the host keeps the component's state
    (the plug-in's block and the framework's private data after it) in Base64 under
    "IComponent". */
struct HostState
{
    explicit HostState (const juce::MemoryBlock& state);

    /** The host's state with the document replaced. */
    juce::MemoryBlock withDocument (const juce::XmlElement& newDocument) const;

    /** The same with the document's text replaced by any text, well-formed or not. */
    juce::MemoryBlock withDocumentText (const juce::String& text) const;

    std::unique_ptr<juce::XmlElement> head, document;
    juce::MemoryBlock component;
};

/** The instance's host state, decoded. */
HostState hostStateOf (juce::AudioPluginInstance& instance);

/** Restores the instance's own state with attributes of its "STATE" element replaced. */
void restoreWith (juce::AudioPluginInstance& instance, const juce::StringPairArray& attributes);

juce::StringPairArray attributesOf (std::initializer_list<std::pair<const char*, juce::String>> pairs);
} // namespace vesk::vst3host
