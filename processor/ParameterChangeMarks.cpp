#include "processor/ParameterChangeMarks.h"

void ParameterChangeMarks::resize (int numParameters)
{
    size = numParameters > 0 ? numParameters : 0;
    marks = std::make_unique<std::atomic<bool>[]> ((size_t) size);

    for (int i = 0; i < size; ++i)
        marks[(size_t) i].store (false);

    anyMarked.store (false);
}

void ParameterChangeMarks::mark (int index) noexcept
{
    if (index < 0 || index >= size)
        return;

    // The flag before the summary, so that a taker who sees the summary finds the flag.
    marks[(size_t) index].store (true);
    anyMarked.store (true);
}
