/*
 * Shared helpers for the host tests. The bundle path is set once at start-up and read by every
 * test; instances are created from a scan of that bundle; processBlock is driven in calls of
 * chosen lengths; and the message loop is pumped until a condition holds. Host values are checked
 * against the plug-in's saved document. HostState unwraps the host's state: an XML head whose
 * IComponent element holds the component's block in base64, and that block starts with the
 * plug-in's own XML document. withDocument rebuilds the state around a new document and keeps the
 * component's trailing bytes.
 */
#include "HostedPlugin.h"

#include "plugin/soak/SoakMaterial.h"

#include <gtest/gtest.h>

#include "support/StateBlocks.h"
#include "support/TestHelpers.h"

#include <chrono>
#include <numeric>
#include <thread>

namespace vesk::vst3host
{
namespace
{
juce::File& bundleUnderTest()
{
    // A function-local static is built on first use, so no other translation unit can read it
    // before it exists; it stays an empty File until setBundleUnderTest runs.
    static juce::File bundle;
    return bundle;
}
} // namespace

void setBundleUnderTest (const juce::File& bundle)
{
    bundleUnderTest() = bundle;
}

const juce::File& getBundleUnderTest()
{
    return bundleUnderTest();
}

juce::OwnedArray<juce::PluginDescription> scanBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getBundleUnderTest().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    const auto found = scanBundle();
    // Anything but exactly one description is reported as a failure and gives null, which callers
    // check with ASSERT_NE.
    if (found.size() != 1)
    {
        ADD_FAILURE() << "the bundle holds " << found.size() << " plug-ins, expected one";
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not create an instance: " << error;

    return instance;
}

std::vector<int> makeCallLengths (int maximumBlockSize, int totalSamples, juce::Random& random)
{
    std::vector<int> lengths;

    for (int remaining = totalSamples; remaining > 0;)
    {
        auto length = 0;

        // Picks an empty call, one sample, a full block, or 1 to maximumBlockSize samples at
        // random, the last case twice as likely as each of the others.
        switch (random.nextInt (5))
        {
            case 0:  length = 0; break;     // hosts send empty calls to deliver parameter changes
            case 1:  length = 1; break;
            case 2:  length = maximumBlockSize; break;
            default: length = 1 + random.nextInt (maximumBlockSize); break;
        }

        // Clamping to what remains makes the lengths sum to exactly totalSamples; with 3 samples
        // left, a full-block pick of 512 becomes 3. Empty calls do not advance, and a total of
        // zero gives no calls.
        length = juce::jmin (length, remaining);
        lengths.push_back (length);
        remaining -= length;
    }

    return lengths;
}

juce::AudioBuffer<float> processInCalls (juce::AudioPluginInstance& instance,
                                         const juce::AudioBuffer<float>& input,
                                         const std::vector<int>& callLengths,
                                         const CallHook& beforeCall, const CallHook& afterCall)
{
    const auto numInputs = instance.getTotalNumInputChannels();
    const auto numOutputs = instance.getTotalNumOutputChannels();
    const auto totalSamples = std::accumulate (callLengths.begin(), callLengths.end(), 0);
    // The input must have the instance's input channel count and exactly as many samples as the
    // calls add up to.
    jassert (input.getNumChannels() == numInputs && input.getNumSamples() == totalSamples);

    const auto longestCall = callLengths.empty() ? 0 : *std::max_element (callLengths.begin(), callLengths.end());
    // The work buffer holds the wider of the input and output sides and the longest call, with at
    // least one sample even when every call is empty.
    juce::AudioBuffer<float> work (juce::jmax (numInputs, numOutputs), juce::jmax (1, longestCall));
    juce::AudioBuffer<float> output (numOutputs, totalSamples);
    juce::MidiBuffer midi;

    int position = 0;
    int number = 0;

    for (const auto length : callLengths)
    {
        if (beforeCall)
            beforeCall (number);

        // Clearing keeps output-only channels from carrying the previous call's result into this
        // call.
        work.clear();

        for (int c = 0; c < numInputs; ++c)
            work.copyFrom (c, 0, input, c, position, length);

        // This buffer points at the work buffer's channels without copying, so the plug-in
        // processes in place as a host's buffer would.
        juce::AudioBuffer<float> call (work.getArrayOfWritePointers(), work.getNumChannels(), length);
        instance.processBlock (call, midi);

        for (int c = 0; c < numOutputs; ++c)
            output.copyFrom (c, position, call, c, 0, length);

        position += length;

        if (afterCall)
            afterCall (number);

        ++number;
    }

    return output;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition)
{
    // Tries for up to about 5 seconds in 10 ms steps, then checks the condition once more so the
    // result shows the final state; that extra check also runs when the condition already held.
    for (int i = 0; i < 500 && ! condition(); ++i)
        pumpMessages (10);

    return condition();
}

bool playUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& condition)
{
    juce::AudioBuffer<float> silence (instance.getTotalNumInputChannels(), 64);
    silence.clear();

    return pumpUntil ([&]
    {
        // Each check first runs one silent 64-sample call, so work the plug-in does during
        // processing keeps going while the test waits.
        processInCalls (instance, silence, { 64 });
        return condition();
    });
}

bool hostShowsPluginValues (juce::AudioPluginInstance& instance, Report report)
{
    const auto state = hostStateOf (instance);

    if (state.document == nullptr)
    {
        ADD_FAILURE() << "the plug-in's state holds no document";
        return false;
    }

    return hostShowsValuesOf (instance, *state.document, report);
}

bool hostShowsValuesOf (juce::AudioPluginInstance& instance, const juce::XmlElement& document, Report report)
{
    const auto* values = document.getChildByName ("STATE");

    if (values == nullptr)
    {
        ADD_FAILURE() << "the document holds no \"STATE\"";
        return false;
    }

    auto allShown = true;

    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (100);

        // The bypass parameter and "Snapshot" are skipped here, as in setSeededSound.
        if (parameter == instance.getBypassParameter() || name == "Snapshot")
            continue;

        // The document holds a choice as its entry's text, anything else as a number.
        const auto text = values->getStringAttribute (name.removeCharacters (" "));
        // A value counts as a number when it uses only digits, signs, dots and exponent letters
        // and has at least one digit; "0.5" is a number and "SERIAL" is text. A missing attribute
        // reads as empty text and is compared against the parameter's shown text.
        const auto isNumber = text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
        const auto shown = isNumber ? std::abs (parameter->getValue() - text.getFloatValue()) <= 1.0e-6f
                                    : parameter->getCurrentValueAsText() == text;

        if (! shown && report == Report::yes)
            ADD_FAILURE() << name << ": the host holds " << parameter->getValue() << " (" << parameter->getCurrentValueAsText()
                          << "), the plug-in " << text;

        // The loop keeps going after a mismatch, so with Report::yes every parameter that differs
        // is reported.
        allShown = allShown && shown;
    }

    return allShown;
}

juce::AudioBuffer<float> makeUnitEnergyIr (int length, juce::int64 seed)
{
    auto ir = test::makeNoise (2, length, seed);

    for (int c = 0; c < 2; ++c)
    {
        double energy = 0.0;

        for (int i = 0; i < length; ++i)
        {
            // An exp(-4 i / length) envelope leaves the last sample at about 0.018 of its raw
            // noise value.
            const auto v = ir.getSample (c, i) * std::exp (-4.0f * (float) i / (float) length);
            ir.setSample (c, i, v);
            energy += (double) v * v;
        }

        // Scales each channel so its samples' squares sum to 1.
        ir.applyGain (c, 0, length, (float) (1.0 / std::sqrt (energy)));
    }

    return ir;
}

test::routing::Stereo toStereo (const juce::AudioBuffer<float>& buffer)
{
    test::routing::Stereo s;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        s.left.push_back (buffer.getSample (0, i));
        // A mono buffer is copied into both sides.
        s.right.push_back (buffer.getSample (buffer.getNumChannels() > 1 ? 1 : 0, i));
    }

    return s;
}

void processSilence (juce::AudioPluginInstance& instance, int numSamples, int blockSize)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    // Makes numSamples / blockSize calls of a full block each; every caller here passes a multiple
    // of blockSize.
    processInCalls (instance, silence, std::vector<int> ((size_t) numSamples / (size_t) blockSize, blockSize));
}

bool waitUntilPlaying (juce::AudioPluginInstance& instance, int blockSize, int mode,
                       const test::routing::Stereo& a, const test::routing::Stereo& b)
{
    const auto probeLength = 4 * blockSize;
    juce::AudioBuffer<float> impulse (2, probeLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto expected = test::routing::route (mode, toStereo (impulse), a, b);
    // The silence before each probe lasts as long as the longer IR plus one probe, rounded up to
    // whole blocks. For IRs of 1200 and 700 samples and 512-sample blocks: 1200 + 2048 = 3248,
    // then 3248 / 512 = 6, plus 1, gives 7 blocks.
    const auto tails = (int) std::max (a.left.size(), b.left.size()) + probeLength;

    for (int attempt = 0; attempt < 250; ++attempt)
    {
        processSilence (instance, (tails / blockSize + 1) * blockSize, blockSize);
        // The pause gives the plug-in's own threads time to load the IRs between attempts; with
        // 250 attempts, waiting can take several seconds.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto probe = processInCalls (instance, impulse, std::vector<int> (4, blockSize));

        if (test::routing::errorDecibels (toStereo (probe), expected) < -90.0)
            return true;
    }

    return false;
}
//==============================================================================
juce::File writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate)
{
    // Each channel is copied into its own vector for soak::writeWav; the file is returned so a
    // caller can write and name it in one expression.
    std::vector<std::vector<float>> channels;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        channels.emplace_back (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples());

    soak::writeWav (file.getFullPathName().toByteString(), channels, sampleRate, true);
    return file;
}

HostState::HostState (const juce::MemoryBlock& state)
    : head (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
{
    // Without a head or an IComponent child, the component stays empty and the document stays
    // null; callers check the document.
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return;

    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    document = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

HostState hostStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return HostState (block);
}

void restoreWith (juce::AudioPluginInstance& instance, const juce::StringPairArray& attributes)
{
    juce::MemoryBlock current;
    instance.getStateInformation (current);
    const HostState decoded (current);
    // As a gtest assertion in a void function, a failure here returns before anything is restored.
    ASSERT_NE (decoded.document, nullptr);

    auto document = *decoded.document;
    auto* state = document.getChildByName ("STATE");
    ASSERT_NE (state, nullptr);

    // Every value is set as text on STATE; attributes already there keep their values unless
    // named.
    for (const auto& name : attributes.getAllKeys())
        state->setAttribute (name, attributes[name]);

    const auto restored = decoded.withDocument (document);
    instance.setStateInformation (restored.getData(), (int) restored.getSize());
}

juce::StringPairArray attributesOf (std::initializer_list<std::pair<const char*, juce::String>> pairs)
{
    juce::StringPairArray attributes;

    // Setting a name twice keeps the later value.
    for (const auto& [name, value] : pairs)
        attributes.set (name, value);

    return attributes;
}

juce::MemoryBlock HostState::withDocument (const juce::XmlElement& newDocument) const
{
    return withDocumentText (newDocument.toString (juce::XmlElement::TextFormat().singleLine()));
}

juce::MemoryBlock HostState::withDocumentText (const juce::String& text) const
{
    // The component's own block is an 8-byte header whose second word is the text length, then the
    // text and a terminating zero, so it spans 9 + length bytes. For 100 characters, that is 109
    // bytes. Everything after it is carried over unchanged. This needs a component that decoded,
    // so it is only valid when document is not null.
    const auto ownSize = 9 + (size_t) static_cast<const juce::uint32*> (component.getData())[1];
    auto newComponent = test::stateBlockOf (text);
    newComponent.append (static_cast<const char*> (component.getData()) + ownSize, component.getSize() - ownSize);

    // Only the copied head's IComponent text is replaced; the head's other children stay as they
    // were.
    auto newHead = *head;
    auto* encoded = newHead.getChildByName ("IComponent");
    encoded->deleteAllChildElements();
    encoded->addTextElement (newComponent.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (newHead, result);
    return result;
}
} // namespace vesk::vst3host
