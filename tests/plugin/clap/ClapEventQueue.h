#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <cstring>
#include <vector>

namespace vesk::test
{
/** Events in time order, seen by a plug-in as its input list or filled by it as its output list
    (which refuses events beyond an optional capacity, like a full host queue).
*/
class ClapEventQueue
{
public:
    ClapEventQueue();

    template <typename Event>
    void add (const Event& event)
    {
        std::vector<char> bytes (sizeof (Event));
        std::memcpy (bytes.data(), &event, sizeof (Event));
        events.push_back (std::move (bytes));
    }

    void addParamValue (clap_id id, uint32_t time, double value);

    const clap_input_events_t* input() const noexcept { return &in; }
    const clap_output_events_t* output() const noexcept { return &out; }

    size_t size() const noexcept { return events.size(); }
    const clap_event_header_t& header (size_t index) const;

    template <typename Event>
    const Event& get (size_t index) const { return *reinterpret_cast<const Event*> (events[index].data()); }

    void clear() { events.clear(); }

    size_t capacity = 1u << 20;

private:
    std::vector<std::vector<char>> events;
    clap_input_events_t in;
    clap_output_events_t out;
};
} // namespace vesk::test
