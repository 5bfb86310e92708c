/*
 * Keeps each event as its own byte copy and exposes the list through CLAP's input and output event
 * interfaces. The same queue can therefore feed a plug-in's input or collect its output. Tests add
 * typed events with add or addParamValue, and the plug-in pushes through try_push, which refuses
 * once capacity events are stored.
 */
#include "plugin/clap/ClapEventQueue.h"

namespace vesk::test
{
ClapEventQueue::ClapEventQueue()
{
    in.ctx = this;
    in.size = [] (const clap_input_events_t* list) { return (uint32_t) static_cast<ClapEventQueue*> (list->ctx)->events.size(); };
    in.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
    {
        auto& self = *static_cast<ClapEventQueue*> (list->ctx);
        // An index past the end gives null instead of reading outside the list.
        return index < self.events.size() ? &self.header (index) : nullptr;
    };

    out.ctx = this;
    out.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
    {
        auto& self = *static_cast<ClapEventQueue*> (list->ctx);

        if (self.events.size() >= self.capacity)
            return false;

        // Copies event->size bytes, so an event larger than its header keeps its payload.
        std::vector<char> bytes (event->size);
        std::memcpy (bytes.data(), event, event->size);
        self.events.push_back (std::move (bytes));
        return true;
    };
}

void ClapEventQueue::addParamValue (clap_id id, uint32_t time, double value)
{
    clap_event_param_value_t event {};
    // The header fields are, in order, size, time, space id, type and flags, with no flags set.
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // In CLAP, -1 in note, port, channel and key is a wildcard, so the value applies to the
    // parameter as a whole.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    add (event);
}

const clap_event_header_t& ClapEventQueue::header (size_t index) const
{
    return *reinterpret_cast<const clap_event_header_t*> (events[index].data());
}
} // namespace vesk::test
