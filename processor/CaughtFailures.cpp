#include "processor/CaughtFailures.h"

#include "processor/TextLimits.h"

#include <exception>
#include <new>

namespace CaughtFailures
{
namespace
{
// Made when the plug-in loads: handing one out copies a reference and never needs memory, which
// the failure being told may have used up.
const juce::String outOfMemory ("not enough memory");
const juce::String undescribedError ("an error without a description");
const juce::String unexpectedError ("an unexpected error");
} // namespace

juce::String describeCurrentException() noexcept
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory;
    }
    catch (const std::exception& e)
    {
        try
        {
            const auto text = juce::String::fromUTF8 (e.what()).trim();
            return text.isEmpty() ? undescribedError : TextLimits::shortened (text);
        }
        catch (...)
        {
            return outOfMemory;
        }
    }
    catch (...)
    {
        return unexpectedError;
    }
}
} // namespace CaughtFailures
