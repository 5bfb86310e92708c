#pragma once

/** Rate conversions that fail, for the tests of what a load or an export does then: while an
    object lives, every call the plug-in makes to process samples through the resampling library
    fails, on any thread. A test program that uses this stands in for that library call (as the
    allocation trap stands in for the C library's allocator) and passes every other call on to
    the library itself. */
namespace vesk::test
{
class FailingConversions
{
public:
    enum class How
    {
        libraryError, // the library reports an error, in its own words
        outOfMemory   // the memory for the work runs out (std::bad_alloc)
    };

    explicit FailingConversions (How);
    ~FailingConversions();

    /** The words the library reports in libraryError. */
    static constexpr const char* libraryWords = "malloc failed";

    FailingConversions (const FailingConversions&) = delete;
    FailingConversions& operator= (const FailingConversions&) = delete;
};
} // namespace vesk::test
