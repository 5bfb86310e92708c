#pragma once

#include <memory>
#include <string>
#include <vector>

/** A bounded soak of a plug-in in a test host: instances are created and destroyed over and
    over while an audio thread runs several of them, and the host's main thread automates
    parameters, restores states (impulse responses among them, and undecodable blocks), changes
    sample rate, block size and channel layout, and opens and closes editors (on a display),
    some of them still open when their instance is destroyed.

    The driver is plain C++; each test host adapts its own instances to SoakInstance.
*/
namespace vesk::soak
{
/** What an instance is prepared for. */
struct Setup
{
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
    int inputs = 2, outputs = 2;
    bool offline = false;
};

/** One plug-in instance as a host drives it. Each function runs on the thread named; deleting
    the object destroys the plug-in instance, and its editor with it when that is open, in the
    order a host tears both down [main thread, while not processing]. */
class SoakInstance
{
public:
    virtual ~SoakInstance() = default;

    /** A parameter: its name and, for one with a few steps, the text of each step. */
    struct Parameter
    {
        std::string name;
        std::vector<std::string> stepTexts;
    };

    virtual std::vector<Parameter> getParameters() = 0;                     // [main]

    /** Prepares for processing; false when the set-up is refused. [main, not prepared] */
    virtual bool prepare (const Setup&) = 0;
    virtual void release() = 0;                                             // [main, prepared]

    virtual void startProcessing() {}                                       // [audio, prepared]
    virtual void stopProcessing() {}                                        // [audio]

    /** One call of up to the prepared block size (0 included), channel counts as prepared.
        [audio, between start and stop] */
    virtual void process (const float* const* inputs, float* const* outputs, int numFrames) = 0;

    /** A host's automation of one parameter to a normalised value. [main, while processing or not] */
    virtual void automate (int parameterIndex, double normalisedValue) = 0;

    virtual std::vector<char> saveState() = 0;                              // [main]
    virtual void restoreState (const std::vector<char>& block) = 0;         // [main]

    /** Opens the editor in a window of the host and shows it; true once the plug-in's window
        is seen mapped inside the host's. After a false the editor is closed again.
        [main, editor closed, only when the host shows editors] */
    virtual bool openEditor() = 0;

    /** Hides and closes the editor and the host's window; false when the plug-in's window did
        not go. [main, editor open] */
    virtual bool closeEditor() = 0;
};

/** The test host: it makes instances and runs its main loop. */
class SoakHost
{
public:
    virtual ~SoakHost() = default;

    /** A new instance, or null after the host recorded why. [main] */
    virtual std::unique_ptr<SoakInstance> createInstance() = 0;

    /** Lets the host's message loop and timers run for about the given time. [main] */
    virtual void idle (int milliseconds) = 0;

    /** Whether editors can be shown (an X display is there). [main] */
    virtual bool showsEditors() const = 0;
};

/** What a soak did and saw. */
struct SoakFigures
{
    double seconds = 0.0;
    int instancesCreated = 0;
    int creationFailures = 0;
    double worstDestructionSeconds = 0.0;
    int threadsBeforeFirstInstance = 0, baselineThreads = 0, peakThreads = 0, endThreads = 0;
    long long blocks = 0;
    long long nonFiniteBlocks = 0;
    int automations = 0, stateRestores = 0, undecodableRestores = 0, setupChanges = 0;
    int editorOpens = 0, editorFailures = 0, destructionsWithEditorOpen = 0;
    std::vector<std::string> problems;   // faults other than the figures: described, at most a few

    std::string describe() const;
};

/** Runs the soak for about the given time, writing its impulse responses into the folder.
    The thread baseline is taken after one warm-up instance came and went (with its editor
    opened, closed, and opened again when it went, where the host shows editors). [main] */
SoakFigures runSoak (SoakHost& host, const std::string& folder, double seconds, unsigned seed);

/** VESK_SOAK_SECONDS, or 20 when it is not set or not a positive number. */
double soakSecondsFromEnvironment();

/** The number of threads of this process (the entries of /proc/self/task). */
int countProcessThreads();

/** The longest destruction a soak accepts, in seconds. */
constexpr double destructionLimitSeconds = 2.0;
} // namespace vesk::soak
