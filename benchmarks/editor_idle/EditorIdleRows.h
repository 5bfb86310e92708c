#pragma once

// What the editor_idle benchmarks of both plug-ins share: the rows they measure, the figures of
// each row and the user's part (a click on a page tab), in plain C++ and Xlib, so that the CLAP
// host stays free of the framework.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace editor_idle
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;

/** The editor's size at 100 %, which its window has while the rows run. */
constexpr int editorWidth = 1100, editorHeight = 700;

/** What a host does for the rows; every call on the host's main thread. */
struct Host
{
    virtual ~Host() = default;

    /** The host's main loop for a while: the plug-in's timers, descriptors and messages. */
    virtual void runFor (std::chrono::milliseconds) = 0;

    /** Opens the editor at 100 % in a top-level window on the display and lets it paint;
        whether it shows. */
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;

    /** The X window that holds the open editor (the host's own window, a parent of the
        plug-in's). */
    virtual Window getEditorParent() = 0;

    /** Starts or stops an audio thread that runs the plug-in in real time on stereo noise whose
        level swells slowly (the spectroscope behind the EQ moves). */
    virtual void startAudio() = 0;
    virtual void stopAudio() = 0;
};

/** The level-swelling noise both audio threads feed: one block, from the given frame on. */
class Noise
{
public:
    void fill (float* left, float* right, uint32_t frames, uint64_t firstFrame);

private:
    uint32_t state = 17;
};

/** The audio thread's pace: a block's worth of real time after the one before. */
class BlockClock
{
public:
    void waitForNextBlock();

private:
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
};

/** A host's audio thread for the rows: the level-swelling noise into the plug-in, a block at a
    time, in real time, until it is destroyed. Each host says how it starts processing, runs a
    block on the loop's stereo buffers and stops. */
class AudioLoop
{
public:
    struct Calls
    {
        std::function<void()> start;
        std::function<void (float* const* inputs, float* const* outputs, uint64_t firstFrame)> block;
        std::function<void()> stop;
    };

    explicit AudioLoop (Calls);
    ~AudioLoop();

private:
    void run();

    Calls calls;
    std::vector<float> inputs[2], outputs[2];
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Options
{
    int seconds = 20;
    std::vector<int> pages;         // indices into the page tabs
    bool withAudioRows = true;
    bool pointerStaysOver = false;  // the pointer rests on the clicked tab instead of leaving
    std::vector<std::string> rest;  // what the program reads itself
};

/** --seconds N, --pages BROWSER,FILTERS,..., --no-audio, --pointer-over; everything else in
    rest. */
Options parseOptions (int argc, char** argv, int firstOption);

/** HOME, XDG_DATA_HOME and TMPDIR in a temporary folder while it lives: the plug-in saves its
    settings when the editor opens. */
struct ScopedUserFolders
{
    ScopedUserFolders();
    ~ScopedUserFolders();

    std::filesystem::path root;
};

/** Runs the rows (without the editor, then with it on each page; without audio, then with it,
    unless left out) and prints the table. The display is the benchmark's own connection. */
void runRows (Host& host, Display* display, const Options& options);

/** What both programs' main do around their plug-in: the usage line (the plug-in's file as the
    first argument, named by its extension), the options, the benchmark's own display connection
    (X errors ignored: the plug-in's windows may go before the host's) and the user's folders.
    Calls run with them and returns its exit status; 1 on a wrong call, 77 without a display. */
int runProgram (int argc, char** argv, const char* pluginExtension,
                const std::function<int (const char* pluginPath, Display*, const Options&)>& run);
} // namespace editor_idle
