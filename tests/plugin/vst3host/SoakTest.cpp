#include "HostedPlugin.h"

#include "plugin/soak/SoakDriver.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace vesk::vst3host
{
namespace
{
/** The plug-in's window inside the host's editor window: the hosting's embedding window is a
    child of the host's top-level window, and the plug-in's mapped window a child of that one.
    0 while there is none. */
::Window findMappedPluginWindow (::Display* display, ::Window topLevel)
{
    const auto mappedChildren = [display] (::Window parent)
    {
        std::vector<::Window> mapped;
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, parent, &root, &up, &children, &count) != 0 && children != nullptr)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    mapped.push_back (children[i]);
            }

            XFree (children);
        }

        return mapped;
    };

    XSync (display, False);

    for (const auto embedding : mappedChildren (topLevel))
        for (const auto pluginWindow : mappedChildren (embedding))
            return pluginWindow;

    return 0;
}

bool windowExists (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0;
}

/** The bundle's instance as the framework's VST3 hosting drives it. Its state travels the way
    a host stores it: the component's chunk inside the hosting's own "VST3PluginState" document.
    Its editor is the hosting's window, which attaches the plug-in's view to an X11 window of its
    own once shown on the desktop. */
class Vst3SoakInstance : public soak::SoakInstance
{
public:
    Vst3SoakInstance (std::unique_ptr<juce::AudioPluginInstance> i, ::Display* hostDisplay)
        : instance (std::move (i)), display (hostDisplay)
    {
    }

    ~Vst3SoakInstance() override
    {
        // A host closing a project with the editor open removes the view and destroys the
        // instance straight after, handling no message between.
        editor.reset();
        instance.reset();
    }

    std::vector<Parameter> getParameters() override
    {
        std::vector<Parameter> parameters;

        for (auto* p : instance->getParameters())
        {
            Parameter parameter { p->getName (1024).toStdString(), {} };
            const auto steps = p->getNumSteps();

            if (p->isDiscrete() && steps >= 2 && steps <= 64)
                for (int step = 0; step < steps; ++step)
                    parameter.stepTexts.push_back (p->getText ((float) step / (float) (steps - 1), 1024).toStdString());

            parameters.push_back (std::move (parameter));
        }

        return parameters;
    }

    bool prepare (const soak::Setup& setup) override
    {
        const auto set = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (setup.inputs));
        layout.outputBuses.add (set (setup.outputs));

        if (! instance->setBusesLayout (layout))
            return false;

        instance->setNonRealtime (setup.offline);
        instance->prepareToPlay (setup.sampleRate, setup.maximumBlockSize);
        work.setSize (juce::jmax (setup.inputs, setup.outputs), setup.maximumBlockSize);
        inputs = setup.inputs;
        outputs = setup.outputs;
        return true;
    }

    void release() override
    {
        instance->releaseResources();
    }

    void process (const float* const* in, float* const* out, int numFrames) override
    {
        juce::AudioBuffer<float> call (work.getArrayOfWritePointers(), work.getNumChannels(), numFrames);

        for (int c = 0; c < call.getNumChannels(); ++c)
        {
            if (c < inputs)
                call.copyFrom (c, 0, in[c], numFrames);
            else
                call.clear (c, 0, numFrames);
        }

        instance->processBlock (call, midi);

        for (int c = 0; c < outputs; ++c)
            juce::FloatVectorOperations::copy (out[c], call.getReadPointer (c), numFrames);
    }

    void automate (int parameterIndex, double normalisedValue) override
    {
        if (auto* parameter = instance->getParameters()[parameterIndex])
            parameter->setValueNotifyingHost ((float) normalisedValue);
    }

    std::vector<char> saveState() override
    {
        juce::MemoryBlock hosted;
        instance->getStateInformation (hosted);
        juce::MemoryBlock component;

        if (const auto document = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize()))
            if (const auto* chunk = document->getChildByName ("IComponent"))
                component.fromBase64Encoding (chunk->getAllSubText());

        const auto* bytes = static_cast<const char*> (component.getData());
        return { bytes, bytes + component.getSize() };
    }

    void restoreState (const std::vector<char>& block) override
    {
        juce::XmlElement document ("VST3PluginState");
        document.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (block.data(), block.size()).toBase64Encoding());

        juce::MemoryBlock hosted;
        juce::AudioProcessor::copyXmlToBinary (document, hosted);
        instance->setStateInformation (hosted.getData(), (int) hosted.getSize());
    }

    bool openEditor() override
    {
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        if (auto* peer = editor->getPeer())
        {
            const auto topLevel = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

            if (pumpUntil ([&] { return (pluginWindow = findMappedPluginWindow (display, topLevel)) != 0; }))
                return true;
        }

        closeEditor();
        return false;
    }

    bool closeEditor() override
    {
        editor.reset();
        const auto gone = pluginWindow == 0 || pumpUntil ([&] { return ! windowExists (display, pluginWindow); });
        pluginWindow = 0;
        return gone;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    ::Display* const display;
    std::unique_ptr<juce::AudioProcessorEditor> editor;   // the hosting's window, while open
    ::Window pluginWindow = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    int inputs = 0, outputs = 0;
};

/** The soak's host; it shows editors when it has an X display, and looks at their windows
    through a connection of its own. */
class Vst3SoakHost : public soak::SoakHost
{
public:
    Vst3SoakHost() : display (test::hasDisplay() ? XOpenDisplay (nullptr) : nullptr) {}

    ~Vst3SoakHost() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::unique_ptr<soak::SoakInstance> createInstance() override
    {
        auto instance = vst3host::createInstance();
        return instance != nullptr ? std::make_unique<Vst3SoakInstance> (std::move (instance), display) : nullptr;
    }

    void idle (int milliseconds) override
    {
        pumpMessages (milliseconds);
    }

    bool showsEditors() const override
    {
        return display != nullptr;
    }

private:
    ::Display* const display;
};
} // namespace

// Instances come and go while others process on an audio thread and the message thread
// automates them, restores states, changes their set-up and, on a display, opens and closes
// their editors.
TEST (Vst3Soak, instancesComeAndGoWhileAudioRuns)
{
    const test::ScopedTempFolder folder;
    Vst3SoakHost host;

    if (! host.showsEditors())
        std::printf ("no X display: the soak opens no editor\n");

    const auto figures = soak::runSoak (host, folder.get().getFullPathName().toStdString(),
                                        soak::soakSecondsFromEnvironment(), 20261213u);
    std::printf ("%s\n", figures.describe().c_str());

    EXPECT_TRUE (figures.problems.empty());
    EXPECT_GT (figures.instancesCreated, 1);
    EXPECT_EQ (figures.creationFailures, 0);
    EXPECT_EQ (figures.nonFiniteBlocks, 0);
    EXPECT_LE (figures.worstDestructionSeconds, soak::destructionLimitSeconds);
    EXPECT_EQ (figures.endThreads, figures.baselineThreads);
    EXPECT_EQ (figures.editorFailures, 0);

    if (host.showsEditors())
    {
        EXPECT_GT (figures.editorOpens, 1);
        EXPECT_GT (figures.destructionsWithEditorOpen, 0);
    }
}
} // namespace vesk::vst3host
