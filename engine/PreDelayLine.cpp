#include "engine/PreDelayLine.h"

#include <algorithm>
#include <cmath>

PreDelayLine::PreDelayLine()
    : line (2, capacity)
{
    line.clear();
}

void PreDelayLine::prepare (double sampleRate) noexcept
{
    delay.reset (sampleRate);
    delay.steps = (int) std::floor (0.1 * sampleRate);
    line.clear();
    writePosition = 0;
}

void PreDelayLine::setDelayTarget (float samples) noexcept
{
    delay.setTarget (juce::jlimit (0.0f, (float) (capacity - 2), std::isfinite (samples) ? samples : 0.0f));
}

void PreDelayLine::snapToTarget() noexcept
{
    delay.countdown = -1;
    delay.current = delay.target.load();
}

void PreDelayLine::process (float* left, float* right, int numSamples) noexcept
{
    auto* lineLeft = line.getWritePointer (0);
    auto* lineRight = line.getWritePointer (1);

    // At rest the read position keeps its distance and its fraction: the block is written into
    // the line first and read back at that distance (the line is far longer than a block plus
    // the delay, so no read meets a write of the same block). At 0 samples it passes unchanged.
    const auto d = delay.target.load();
    const auto whole = (int) d;

    if (! delay.isSmoothing() && whole + numSamples < capacity)
    {
        const auto fraction = d - (float) whole;
        const auto start = writePosition;

        for (int done = 0; done < numSamples;)
        {
            const auto count = std::min (numSamples - done, capacity - writePosition);
            std::copy (left + done, left + done + count, lineLeft + writePosition);
            std::copy (right + done, right + done + count, lineRight + writePosition);
            writePosition = (writePosition + count) & mask;
            done += count;
        }

        if (d == 0.0f)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto a = (start + i - whole) & mask;
            const auto b = (a - 1) & mask;
            left[i] = lineLeft[a] + fraction * (lineLeft[b] - lineLeft[a]);
            right[i] = lineRight[a] + fraction * (lineRight[b] - lineRight[a]);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        lineLeft[writePosition] = left[i];
        lineRight[writePosition] = right[i];

        const auto sampleDelay = delay.getNextValue();
        const auto sampleWhole = (int) sampleDelay;
        const auto fraction = sampleDelay - (float) sampleWhole;
        const auto a = (writePosition - sampleWhole) & mask;
        const auto b = (a - 1) & mask;

        left[i] = lineLeft[a] + fraction * (lineLeft[b] - lineLeft[a]);
        right[i] = lineRight[a] + fraction * (lineRight[b] - lineRight[a]);

        writePosition = (writePosition + 1) & mask;
    }
}
