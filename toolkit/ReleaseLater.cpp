/*
 * Defers deleting a component to a posted message, with a shared holder whose destructor deletes
 * it if that message is destroyed unrun.
 */
#include "toolkit/ReleaseLater.h"

#include <memory>

namespace kestra
{
namespace
{
/** Holds the component until the message runs or is dropped. */
struct PendingRelease
{
    explicit PendingRelease (juce::Component& c) : component (&c) {}
    ~PendingRelease() { delete component.getComponent(); }

    juce::Component::SafePointer<juce::Component> component;
};
} // namespace

void releaseLater (juce::Component& component, std::function<void()> afterRelease)
{
    // A shared_ptr, because callAsync stores the lambda in a copyable std::function.
    juce::MessageManager::callAsync ([pending = std::make_shared<PendingRelease> (component),
                                      afterRelease = std::move (afterRelease)]
                                     {
                                         // Nulling the pointer first leaves the holder's
                                         // destructor nothing to delete; a component deleted
                                         // elsewhere yields null here.
                                         delete std::exchange (pending->component, nullptr).getComponent();

                                         if (afterRelease)
                                             afterRelease();
                                     });
}
} // namespace kestra
