#include "processor/SharedData.h"

#include "BinaryData.h"

juce::Image SharedData::backgroundImage() const
{
    return kestra::EmbeddedImages::get (BinaryData::background_2_png, BinaryData::background_2_pngSize);
}

std::shared_ptr<SharedData> SharedData::getInstance()
{
    // Only the reference is guarded: the instance itself dies with its last holder, on whatever
    // thread that one lets go of it.
    static juce::SpinLock lock;
    static std::weak_ptr<SharedData> current;

    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto instance = current.lock())
        return instance;

    auto instance = std::make_shared<SharedData>();
    current = instance;
    return instance;
}
