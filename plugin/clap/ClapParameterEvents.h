#pragma once

#include "plugin/clap/ClapParameterTable.h"

#include <atomic>
#include <memory>

namespace vesk::clap
{
/** Parameter traffic between the host and the processor that must not block either side.

    Outgoing: changes and gestures the plug-in makes (on any thread) are marked per parameter
    and sent as events by the next process() or flush(). Incoming: host values applied on the
    audio thread are marked, and the processor's parameter listeners hear of them later on the
    main thread, since listener calls take locks.

    All marks are atomic flags sized once in the constructor; nothing here allocates afterwards.
*/
class ClapParameterEvents
{
public:
    enum Event : uint32_t
    {
        gestureBegin = 1u << 0,
        valueChange = 1u << 1,
        gestureEnd = 1u << 2
    };

    /** [main thread] The table must outlive this object. */
    explicit ClapParameterEvents (const ClapParameterTable& table);

    /** Records events the plug-in made for a parameter, to be sent later. [any thread] */
    void markOutgoing (int index, uint32_t events) noexcept;

    /** Sends the recorded events in the order begin, value, end; what the host's queue refuses
        stays for the next call. [audio thread, or main thread while inactive] */
    void pushOutgoing (const clap_output_events_t* out) noexcept;

    /** Sets a parameter from a host value and records it for the listeners. [audio or main thread] */
    void applyHostValue (int index, double hostValue) noexcept;

    /** Tells the processor's listeners about host values applied since the last call; returns
        whether there were any. [main thread] */
    bool notifyListeners();

    /** While one exists on a thread, the processor's listener callbacks on that thread describe a
        change the host made, which must not be sent back to it. */
    class ScopedHostChange
    {
    public:
        ScopedHostChange() noexcept;
        ~ScopedHostChange();

    private:
        bool previous;
    };

    static bool isHostChange() noexcept;

private:
    const ClapParameterTable& parameters;
    std::unique_ptr<std::atomic<uint32_t>[]> outgoing;   // Event bits
    std::unique_ptr<std::atomic<bool>[]> hostChanged;
    std::unique_ptr<bool[]> gestureOpen;                 // owned by the caller of pushOutgoing
    std::atomic<bool> anyOutgoing { false };
    std::atomic<bool> anyHostChanged { false };
};
} // namespace vesk::clap
