#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace vesk::test
{
/** One way the work of a background job fails by throwing, and the reason its page gives. */
struct ThrownFailure
{
    const char* what;
    std::function<void()> fail;
    const char* reason;
};

/** The kinds a job's work may throw: memory running out, an error of the framework or of the
    standard library (with its text, or none), and something that is no exception at all. */
inline std::vector<ThrownFailure> thrownFailures()
{
    return {
        { "memory running out", [] { throw std::bad_alloc(); }, "not enough memory" },
        { "an error of the standard library", [] { throw std::length_error ("vector::_M_default_append"); }, "vector::_M_default_append" },
        { "an error without words", [] { throw std::runtime_error (""); }, "an error without a description" },
        { "something that is no exception", [] { throw 42; }, "an unexpected error" },
    };
}
} // namespace vesk::test
