#pragma once

#include <atomic>
#include <memory>

/** The parameters one thread changed, by index, for another to act on later: the audio thread
    marks, the message thread takes the marks.

    The flags are sized once before audio runs; marking is wait-free and never allocates.
*/
class ParameterChangeMarks
{
public:
    /** Room for the indexes 0 .. numParameters - 1, all unmarked. [message thread, before audio runs] */
    void resize (int numParameters);

    /** Marks a parameter; indexes outside the size are ignored. [any thread; wait-free] */
    void mark (int index) noexcept;

    /** Calls take (index) once for every marked parameter, in index order, and clears its mark.
        A mark made meanwhile is taken now or by the next call. Returns whether anything was
        marked. [one thread at a time] */
    template <typename Take>
    bool takeAll (Take&& take)
    {
        if (! anyMarked.exchange (false))
            return false;

        for (int i = 0; i < size; ++i)
            if (marks[(size_t) i].exchange (false))
                take (i);

        return true;
    }

private:
    std::unique_ptr<std::atomic<bool>[]> marks;
    int size = 0;
    std::atomic<bool> anyMarked { false };
};
