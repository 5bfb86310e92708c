/*
 * Gives the render threads their reason for a thread never started.
 */
#include "generator/RenderThreads.h"

namespace RenderThreads
{
juce::String threadNotStarted()
{
    return "the system gave no thread for it";
}
} // namespace RenderThreads
