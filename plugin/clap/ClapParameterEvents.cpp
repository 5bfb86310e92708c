/*
 * Implements non-blocking parameter traffic. Per-parameter atomic bit masks queue gesture and
 * value events for the host, and per-parameter atomic flags queue host-applied values for the
 * processor's listeners. A thread_local flag, raised while a ScopedHostChange lives, marks
 * listener callbacks that come from the host. Two summary flags let pushOutgoing and
 * notifyListeners return at once when nothing is marked.
 */
#include "plugin/clap/ClapParameterEvents.h"

namespace vesk::clap
{
namespace
{
    // The flag is per thread, so a host change applied on the audio thread does not tag listener
    // calls running on the main thread at the same moment.
    thread_local bool applyingHostChange = false;

    // The fields are size, time 0, core space, type and no flags; size is that of the whole event
    // struct.
    clap_event_header_t headerFor (size_t size, uint16_t type)
    {
        return { (uint32_t) size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }
} // namespace

// The earlier value is kept so that nested scopes unwind correctly: when an inner scope ends, the
// outer one's true stays in place.
ClapParameterEvents::ScopedHostChange::ScopedHostChange() noexcept
    : previous (applyingHostChange)
{
    applyingHostChange = true;
}

ClapParameterEvents::ScopedHostChange::~ScopedHostChange()
{
    applyingHostChange = previous;
}

bool ClapParameterEvents::isHostChange() noexcept
{
    return applyingHostChange;
}

ClapParameterEvents::ClapParameterEvents (const ClapParameterTable& table)
    : parameters (table)
{
    const auto count = (size_t) parameters.size();
    outgoing = std::make_unique<std::atomic<uint32_t>[]> (count);
    hostChanged = std::make_unique<std::atomic<bool>[]> (count);
    gestureOpen = std::make_unique<bool[]> (count);

    for (size_t i = 0; i < count; ++i)
    {
        outgoing[i] = 0;
        hostChanged[i] = false;
        gestureOpen[i] = false;
    }
}

void ClapParameterEvents::markOutgoing (int index, uint32_t events) noexcept
{
    if (index < 0 || index >= parameters.size())
        return;

    // fetch_or merges with bits not yet sent, so two valueChange marks before a push produce one
    // value event.
    outgoing[(size_t) index].fetch_or (events);
    // The summary flag is raised after the bits, so a push that sees the flag and then scans finds
    // them.
    anyOutgoing = true;
}

void ClapParameterEvents::pushOutgoing (const clap_output_events_t* out) noexcept
{
    // The flag is cleared before the scan; a mark made during the scan raises it again and is sent
    // on the next call.
    if (! anyOutgoing.exchange (false))
        return;

    // When out is null or has no try_push, every pending bit is kept for a later call.
    const auto canPush = out != nullptr && out->try_push != nullptr;
    auto allSent = true;

    for (int i = 0; i < parameters.size(); ++i)
    {
        // exchange(0) takes this parameter's bits, so a mark made meanwhile either is sent now or
        // stays for the next call.
        const auto pending = outgoing[(size_t) i].exchange (0);

        if (pending == 0)
            continue;

        const auto id = parameters.getId (i);
        auto& open = gestureOpen[(size_t) i];
        uint32_t unsent = 0;

        // Once one event stays behind, the later ones wait too, so the order holds.
        const auto push = [&] (const clap_event_header_t& header, uint32_t bit)
        {
            if (unsent != 0 || ! canPush || ! out->try_push (out, &header))
                unsent |= bit;
        };

        if ((pending & gestureBegin) != 0 && ! open)
        {
            clap_event_param_gesture_t begin {};
            begin.header = headerFor (sizeof (begin), CLAP_EVENT_PARAM_GESTURE_BEGIN);
            begin.param_id = id;
            push (begin.header, gestureBegin);
            // The gesture counts as open only when the host accepted the begin event.
            open = (unsent & gestureBegin) == 0;
        }

        if ((pending & valueChange) != 0)
        {
            clap_event_param_value_t value {};
            value.header = headerFor (sizeof (value), CLAP_EVENT_PARAM_VALUE);
            value.param_id = id;
            value.cookie = nullptr;
            value.note_id = -1;
            value.port_index = -1;
            value.channel = -1;
            value.key = -1;
            // The value is read at push time, so several changes collapse into the latest one. It
            // is sent as a step index for stepped parameters.
            value.value = parameters.toHostValue (i, parameters.getParameter (i).getValue());
            push (value.header, valueChange);
        }

        // An end without a begin (sent or still waiting) would unbalance the host's gestures.
        if ((pending & gestureEnd) != 0 && (open || (unsent & gestureBegin) != 0))
        {
            clap_event_param_gesture_t end {};
            end.header = headerFor (sizeof (end), CLAP_EVENT_PARAM_GESTURE_END);
            end.param_id = id;
            push (end.header, gestureEnd);

            // If the end was refused, the gesture stays open and the end is retried next time.
            if ((unsent & gestureEnd) == 0)
                open = false;
        }

        if (unsent != 0)
        {
            // fetch_or puts the unsent bits back without overwriting marks made during this call.
            outgoing[(size_t) i].fetch_or (unsent);
            allSent = false;
        }
    }

    // Re-raising the summary flag makes the next call scan again for the events left behind.
    if (! allSent)
        anyOutgoing = true;
}

void ClapParameterEvents::applyHostValue (int index, double hostValue) noexcept
{
    if (index < 0 || index >= parameters.size())
        return;

    // Anything that setValue triggers on this thread sees isHostChange() as true.
    const ScopedHostChange hostChange;
    // For example, with 3 steps a host value of 2.0 becomes 1.0 normalised.
    parameters.getParameter (index).setValue (parameters.toNormalised (index, hostValue));
    // The per-parameter flag is set before the summary flag, so notifyListeners finds it once it
    // sees the summary.
    hostChanged[(size_t) index] = true;
    anyHostChanged = true;
}

bool ClapParameterEvents::notifyListeners()
{
    if (! anyHostChanged.exchange (false))
        return false;

    // The listener callbacks made in this loop are also recognised as host changes.
    const ScopedHostChange hostChange;

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (hostChanged[(size_t) i].exchange (false))
        {
            auto& parameter = parameters.getParameter (i);
            // The parameter's current value is sent, which may be newer than the host value that
            // set the flag.
            parameter.sendValueChangedMessageToListeners (parameter.getValue());
        }
    }

    return true;
}
} // namespace vesk::clap
