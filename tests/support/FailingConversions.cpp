/*
 * Defines soxr_process in the test program so the plug-in's resampling calls land here. While a
 * FailingConversions object has set the shared flag, each call returns the library's error words
 * or throws std::bad_alloc; otherwise it forwards to the library's own definition.
 */
#include "FailingConversions.h"

#include <soxr.h>

#include <dlfcn.h>

#include <atomic>
#include <new>

namespace
{
// 0: calls go through; else 1 + the FailingConversions::How to fail with.
std::atomic<int> failing { 0 };

using Process = soxr_error_t (*) (soxr_t, soxr_in_t, size_t, size_t*, soxr_out_t, size_t, size_t*);
} // namespace

extern "C" soxr_error_t soxr_process (soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inDone, soxr_out_t out,
                                      size_t outLength, size_t* outDone)
{
    switch (failing.load())
    {
        case 1 + (int) vesk::test::FailingConversions::How::libraryError:
            return vesk::test::FailingConversions::libraryWords;

        case 1 + (int) vesk::test::FailingConversions::How::outOfMemory:
            throw std::bad_alloc();

        default:
            break;
    }

    // Looked up once, on the first call that passes through.
    static const auto library = reinterpret_cast<Process> (dlsym (RTLD_NEXT, "soxr_process"));
    return library (resampler, in, inLength, inDone, out, outLength, outDone);
}

namespace vesk::test
{
FailingConversions::FailingConversions (How how)
{
    failing = 1 + (int) how;
}

FailingConversions::~FailingConversions()
{
    failing = 0;
}
} // namespace vesk::test
