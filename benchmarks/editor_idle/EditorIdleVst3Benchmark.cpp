// What an open editor costs its host, VST3: a small VST3 host in plain C++ on the VST3
// interfaces loads the built bundle, gives the editor's view a frame with a run loop (the
// descriptors and timers the plug-in registers are served by the host's main loop, which sleeps
// in between, as Linux hosts do) and measures the same rows as the CLAP benchmark.
// Usage: editor_idle_vst3 <plug-in.vst3> [--seconds N] [--pages BROWSER,FILTERS,...] [--no-audio] [--pointer-over]

#include "editor_idle/EditorIdleRows.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Steinberg
{
// Gives storage to the interface ids of these interfaces in this translation unit, so that each
// ::iid used below links.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IEventHandler)
DEF_CLASS_IID (Linux::ITimerHandler)
DEF_CLASS_IID (Linux::IRunLoop)
} // namespace Steinberg

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

/** A host object that lives as long as the host: counting is only what the interfaces ask. */
template <typename Interface>
struct HostObject : public Interface
{
    // The host owns these objects for its whole life, so counting is a no-op and no release by the
    // plug-in ever deletes them.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Answers only for the one interface and FUnknown; for any other id the output is set to null,
    // as the call expects.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<Interface*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }
};

// What the plug-in learns of its host: only the name; no objects are made for it.
struct HostApplication : public HostObject<Vst::IHostApplication>
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // Each byte of the text becomes one 16-bit character, its terminator included; the zeros
        // before it leave the rest of the 128 empty.
        const char text[] = "vesk-editor-idle";
        std::fill (name, name + 128, 0);
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }

    // Hands out no objects, so anything the plug-in asks the host to make comes back null.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
};

// Accepts every edit and restart request and does nothing with it, as the rows change no
// parameters.
struct ComponentHandler : public HostObject<Vst::IComponentHandler>
{
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

//==============================================================================
/** The frame of the editor's view, with the run loop of the host's main thread: the
    descriptors the plug-in registers are watched, its timers run at their periods. */
class Frame : public IPlugFrame, public Linux::IRunLoop
{
public:
    // The window is set by Rows when the editor opens and is 0 while none is open.
    Frame (Display* d) : display (d) {}

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // One object serves both interfaces; FUnknown is answered through IPlugFrame, as both bases
    // derive from it.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
            *object = nullptr;

        return *object != nullptr ? kResultOk : kNoInterface;
    }

    // The host's window is resized first and the server brought up to date, then the view is told
    // its new size; before a window exists the request fails.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (view == nullptr || size == nullptr || window == 0)
            return kInvalidArgument;

        XResizeWindow (display, window, (unsigned int) size->getWidth(), (unsigned int) size->getHeight());
        XSync (display, False);
        return view->onSize (size);
    }

    // The same handler may register more than one descriptor; each becomes an entry of its own.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Every entry of the handler goes, whatever descriptor it had.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    // A second registration of the same handler replaces the first; the first call comes one
    // period after registering, e.g. 30 ms for a period of 30.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        timers[handler] = { std::chrono::milliseconds (milliseconds), Clock::now() + std::chrono::milliseconds (milliseconds) };
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (handler);
        return kResultOk;
    }

    /** The host's main loop for a while: each timer when it is due, each descriptor when it is
        ready, and the events of the host's own window; asleep in between. */
    void runFor (std::chrono::milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        std::vector<pollfd> watched;

        while (Clock::now() < end)
        {
            auto next = end;

            // A late timer is moved on by one period only, so after a long stall it fires on
            // several passes in a row until it catches up.
            for (auto& [handler, timer] : timers)
            {
                if (Clock::now() >= timer.due)
                {
                    timer.due += timer.period;
                    handler->onTimer();
                }

                next = std::min (next, timer.due);
            }

            // The host's own window gets events too (exposures); they are read and dropped so that
            // the connection does not fill.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            watched.clear();

            for (const auto& h : handlers)
                watched.push_back ({ h.fd, POLLIN, 0 });

            // The X connection is watched last, only to wake the loop; its events are read on the
            // next pass.
            watched.push_back ({ ConnectionNumber (display), POLLIN, 0 });
            // The cast rounds down, so one millisecond is added so that poll does not wake just
            // before the timer is due, e.g. 2.7 ms left gives 2 + 1 = 3 ms.
            const auto timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds> (next - Clock::now()).count() + 1;

            // On a timeout or an interrupted poll the loop goes straight back to its timers.
            if (poll (watched.data(), (nfds_t) watched.size(), (int) std::max<long long> (0, timeoutMs)) <= 0)
                continue;

            for (const auto& ready : watched)
            {
                if (ready.revents == 0)
                    continue;

                // A handler may go while another runs: look each up again.
                for (size_t i = 0; i < handlers.size(); ++i)
                    if (handlers[i].fd == ready.fd)
                    {
                        // Only the first handler registered for that descriptor is called; a
                        // descriptor with no handler (the X connection) calls none.
                        handlers[i].handler->onFDIsSet (ready.fd);
                        break;
                    }
            }
        }
    }

    Window window = 0;

private:
    // A descriptor the plug-in wants watched and whom to tell when it is ready.
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    // A timer's period and the time of its next call.
    struct Timer
    {
        Clock::duration period;
        Clock::time_point due;
    };

    Display* display;
    std::vector<Handler> handlers;
    // Keyed by handler, so each handler has at most one timer.
    std::map<Linux::ITimerHandler*, Timer> timers;
};

//==============================================================================
/** The bundle's module, entered as a host enters it, and its plug-in's two halves connected. */
class Plugin
{
public:
    // Bundle errors go to the error code; a missing folder ends the loop, leaves library null and
    // the Plugin not ready.
    explicit Plugin (const std::filesystem::path& bundle)
    {
        std::error_code error;

        // Only folders whose name contains "-linux" are searched, and the first .so found is
        // loaded; directory order is not defined, so with several such files which one loads is
        // not fixed.
        for (const auto& architecture : std::filesystem::directory_iterator (bundle / "Contents", error))
            if (architecture.path().filename().string().find ("-linux") != std::string::npos)
                for (const auto& binary : std::filesystem::directory_iterator (architecture.path(), error))
                    if (binary.path().extension() == ".so" && library == nullptr)
                        library = dlopen (binary.path().c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = IPluginFactory* (*)();
        auto* entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
        // ModuleEntry gets the library's handle, and the factory is asked for only if it returned
        // true.
        entered = entry != nullptr && entry (library);
        factory = entered && getFactory != nullptr ? getFactory() : nullptr;

        if (factory == nullptr)
            return;

        // The first class in the audio effect category becomes the component; later ones are not
        // looked at.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        TUID controllerId {};

        // Any step that fails stops here with ready false; what was made so far is still released
        // by the destructor.
        if (component == nullptr || component->initialize (&application) != kResultOk
            || component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr || controller->initialize (&application) != kResultOk)
            return;

        // Parameter edits from the controller go to a handler that discards them.
        controller->setComponentHandler (&handler);
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        // Each half is connected to the other, both ways, so that messages pass in either
        // direction.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        // Ready only when every step, the processor interface included, succeeded.
        ready = processor != nullptr;
    }

    // The reverse of construction: disconnect, release the queried interfaces, terminate and
    // release controller then component, then the factory, ModuleExit and dlclose.
    ~Plugin()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* object : std::initializer_list<FUnknown*> { componentPoint, controllerPoint, processor })
            if (object != nullptr)
                object->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        // ModuleExit is called only if ModuleEntry succeeded, and before the library is unloaded.
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();

        if (library != nullptr)
            dlclose (library);
    }

    /** Stereo in and out at the benchmark's rate and block size, processing. */
    bool activate()
    {
        // Real-time, 32-bit samples, at most 256 frames a block, 48 kHz.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, (int32) editor_idle::blockSize, editor_idle::sampleRate };
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

        // One stereo input and one stereo output, set up before the buses are activated and the
        // component made active; the chain stops at the first call that fails.
        return ready && processor->setBusArrangements (&stereo, 1, &stereo, 1) == kResultOk
               && processor->setupProcessing (setup) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
               && component->setActive (true) == kResultOk;
    }

    // Nothing is checked here beyond ready; main calls it only after a successful activate.
    void deactivate()
    {
        if (ready)
            component->setActive (false);
    }

    bool ready = false;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    void* library = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    HostApplication application;
    ComponentHandler handler;
};

//==============================================================================
/** Runs the plug-in in real time on a thread of its own, as a host's audio thread does. */
class AudioThread
{
public:
    // setProcessing(true) at the start and false at the end both run on the audio thread, around
    // the blocks.
    explicit AudioThread (Vst::IAudioProcessor& p)
        : processor (p),
          loop ({ [this] { processor.setProcessing (true); },
                  [this] (float* const* inputs, float* const* outputs, uint64_t)
                  {
                      // The loop's own buffers are passed as they are; the frame count is not
                      // used, and no events or parameter changes are sent.
                      Vst::AudioBusBuffers input {}, output {};
                      input.numChannels = output.numChannels = 2;
                      input.channelBuffers32 = const_cast<Vst::Sample32**> (inputs);
                      output.channelBuffers32 = const_cast<Vst::Sample32**> (outputs);

                      Vst::ProcessData data {};
                      data.processMode = Vst::kRealtime;
                      data.symbolicSampleSize = Vst::kSample32;
                      data.numSamples = (int32) editor_idle::blockSize;
                      data.numInputs = data.numOutputs = 1;
                      data.inputs = &input;
                      data.outputs = &output;
                      processor.process (data);
                  },
                  [this] { processor.setProcessing (false); } })
    {
    }

private:
    Vst::IAudioProcessor& processor;
    editor_idle::AudioLoop loop;  // last: its thread ends before the rest goes
};

/** The rows' host: the editor's view attached to a top-level window of the host's own X
    connection. */
class Rows : public editor_idle::Host
{
public:
    // The frame is made with the connection; its window appears only when the editor opens.
    Rows (Plugin& p, Display* d) : plugin (p), display (d), frame (d) {}

    void runFor (std::chrono::milliseconds duration) override { frame.runFor (duration); }

    // The host's window exists and is mapped before the view is made, so the view has something to
    // attach to.
    bool openEditor() override
    {
        frame.window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, editor_idle::editorWidth, editor_idle::editorHeight, 0, 0, 0);
        XMapWindow (display, frame.window);
        XSync (display, False);

        view = plugin.controller->createView (Vst::ViewType::kEditor);
        auto shown = false;

        if (view != nullptr && view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue)
        {
            // The frame is set before attached, so the view can ask for resizes and the run loop
            // while it attaches.
            view->setFrame (&frame);
            ViewRect size {};
            // Shown only if attaching works and the view reports the editor's width of 1100; a
            // view of another width counts as not shown, while the height is not checked.
            shown = view->attached (reinterpret_cast<void*> (frame.window), kPlatformTypeX11EmbedWindowID) == kResultOk
                    && view->getSize (&size) == kResultOk && size.getWidth() == editor_idle::editorWidth;
        }

        // Let it lay out, map and paint once.
        runFor (std::chrono::milliseconds (1500));
        // The 1500 ms above run whether or not the view was shown.
        return shown;
    }

    // The view is removed, loses its frame and is released, in that order, before its host window
    // goes.
    void closeEditor() override
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }

        // 300 ms of the loop let the plug-in finish what removal started (unregistering, closing
        // its windows) while its parent still exists.
        runFor (std::chrono::milliseconds (300));
        XDestroyWindow (display, frame.window);
        XSync (display, False);
        frame.window = 0;
    }

    Window getEditorParent() override { return frame.window; }

    // A fresh audio thread each time; stopAudio joins it by destroying it.
    void startAudio() override { audio = std::make_unique<AudioThread> (*plugin.processor); }
    void stopAudio() override { audio.reset(); }

private:
    Plugin& plugin;
    Display* display;
    Frame frame;
    IPlugView* view = nullptr;
    std::unique_ptr<AudioThread> audio;
};
} // namespace

int main (int argc, char** argv)
{
    // The Plugin is built and activated inside run, so the user's folders are already in place
    // when it loads.
    return editor_idle::runProgram (argc, argv, ".vst3", [] (const char* path, Display* display, const editor_idle::Options& options)
    {
        Plugin plugin (path);

        // On failure, whatever was made is released by the Plugin's destructor when run returns.
        if (! plugin.activate())
        {
            std::fprintf (stderr, "cannot start %s\n", path);
            return 1;
        }

        std::printf ("VST3\n");
        // Rows is declared after the Plugin, so it is destroyed first, at the end of run, after
        // deactivate.
        Rows rows (plugin, display);
        editor_idle::runRows (rows, display, options);
        plugin.deactivate();
        return 0;
    });
}
