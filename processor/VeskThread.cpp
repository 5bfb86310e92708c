#include "processor/VeskThread.h"

#include "processor/VeskConvolver2AudioProcessor.h"

VeskThread::VeskThread (int slot, VeskConvolver2AudioProcessor* processor)
    : juce::Thread ("VeskThread"), slotIndex (slot), owner (processor)
{
}

void VeskThread::run()
{
    if (threadShouldExit())
        return;

    if (auto* processor = owner.load())
        processor->loadIR (slotIndex, false);
}
