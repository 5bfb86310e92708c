#include "processor/IrHandOver.h"

#include <algorithm>

IrHandOver::IrHandOver()
{
    for (auto& slot : slots)
        setFadeLengths (slot, false);
}

void IrHandOver::request (int slot) noexcept
{
    auto& s = slots[(size_t) slot];
    s.requests.fetch_add (1);
    s.state.store (State::requested);
}

void IrHandOver::requestUnlessLoadIsAhead (int slot) noexcept
{
    auto& s = slots[(size_t) slot];
    s.requests.fetch_add (1);

    const auto loadIsAhead = [] (State state)
    {
        return state == State::requested || state == State::fadingOut || state == State::pausing || state == State::startingLoad;
    };

    auto state = s.state.load();

    while (! loadIsAhead (state) && ! s.state.compare_exchange_weak (state, State::requested))
    {
    }
}

void IrHandOver::forgetRequest (int slot) noexcept
{
    slots[(size_t) slot].state.store (State::idle);
}

//==============================================================================
void IrHandOver::silentBuildAsked (int slot) noexcept
{
    slots[(size_t) slot].silentBuilds.fetch_add (1);
}

void IrHandOver::silentBuildEnded (int slot) noexcept
{
    slots[(size_t) slot].silentBuilds.fetch_sub (1);
    silentBuildEndedSignal.signal();
}

bool IrHandOver::awaitSilentBuilds (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (std::all_of (slots.begin(), slots.end(), [] (const Slot& s) { return s.silentBuilds.load() <= 0; }))
            return true;

        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0.0)
            return false;

        silentBuildEndedSignal.wait (left);
    }
}

IrHandOver::LoadStart IrHandOver::noteLoadStarting (int slot) const noexcept
{
    const auto& s = slots[(size_t) slot];

    // The count first: a request counted by then names a path the load takes.
    const auto count = s.requests.load();
    return { count, s.state.load() == State::requested };
}

void IrHandOver::finishLoadWhileSilent (int slot, const LoadStart& start, bool settled) noexcept
{
    auto& s = slots[(size_t) slot];

    if (! start.swapRequested || ! settled || s.requests.load() != start.requestCount)
        return;

    // Only a swap that no block has begun is done with; one asked for in the meantime keeps its
    // request, whenever it came.
    auto expected = State::requested;

    if (s.state.compare_exchange_strong (expected, State::idle) && s.requests.load() != start.requestCount)
        s.state.store (State::requested);
}

//==============================================================================
void IrHandOver::prepare (double newSampleRate, int maximumBlockSize, bool buffered) noexcept
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    for (auto& s : slots)
    {
        setFadeLengths (s, buffered);
        s.fadeOut.direction = LinearFade::Direction::falling;
        s.fadeOut.gain = s.fadeOut.floorGain;
        s.fadeIn.direction = LinearFade::Direction::rising;
        s.fadeIn.gain = 1.0f;
        s.silenced = false;
    }
}

void IrHandOver::setFadeLengths (Slot& slot, bool buffered) noexcept
{
    slot.fadeOut.setLength ((buffered ? 100.0 : 25.0) / 1000.0, sampleRate);
    slot.fadeIn.setLength ((buffered ? 90.0 : 25.0) / 1000.0, sampleRate);
}

bool IrHandOver::waitsForLateWork (int slot, const SlotActivity& a, bool buffered) const noexcept
{
    switch (getState (slot))
    {
        case State::requested:    return a.silentBuild || a.loaderBusy || a.engineBusy;
        case State::fadingOut:    return a.silentBuild || a.loaderBusy || (! buffered && a.engineBusy);
        case State::awaitingLoad: return a.loaderBusy || a.engineBusy;
        case State::idle:
        case State::pausing:
        case State::startingLoad:
        case State::fadingIn:
        default:                  return false;
    }
}

IrHandOver::Action IrHandOver::step (int slot, const SlotActivity& a, bool buffered) noexcept
{
    auto& s = slots[(size_t) slot];
    auto state = s.state.load();
    auto next = state;
    auto action = Action::none;

    switch (state)
    {
        case State::requested:
            // Nothing sounded before this block, so a slot with an IR in place starts with it (a
            // silent build may just have put it there); the swap begins with the next block if
            // it is still asked for.
            if (a.silentBuild && blockFollowsStandstill && a.engineReady)
                return Action::none;

            // A silent build goes on: the swap fades out (or, when nothing has sounded since, is
            // silent at once) and waits for it instead of playing on meanwhile.
            if (! a.silentBuild && (a.engineBusy || a.loaderBusy || a.awaitsOtherSlot))
                return Action::none;

            s.startMs = juce::Time::getMillisecondCounterHiRes();
            setFadeLengths (s, buffered);
            s.fadeOut.restart();

            if (s.silenced || (a.silentBuild && blockFollowsStandstill))
                s.fadeOut.finish();

            next = State::fadingOut;
            break;

        case State::fadingOut:
            if (! s.fadeOut.isFinished() || a.loaderBusy || a.silentBuild || a.engineResetting
                || (! buffered && a.engineBusy))
                return Action::none;

            action = Action::resetConvolvers;

            if (buffered)
                pauseSamples = 10 * blockSize;

            next = buffered ? State::pausing : State::startingLoad;
            break;

        case State::pausing:
            if (pauseSamples >= 0)
            {
                pauseSamples -= blockSize;
                return Action::none;
            }

            next = State::startingLoad;
            break;

        case State::startingLoad:
            action = Action::loadIr;
            next = State::awaitingLoad;
            break;

        case State::awaitingLoad:
            if (a.engineBusy || a.loaderBusy)
                return Action::none;

            s.fadeIn.restart();
            next = State::fadingIn;
            break;

        case State::fadingIn:
            if (! s.fadeIn.isFinished())
                return Action::none;

            s.durationMs = juce::Time::getMillisecondCounterHiRes() - s.startMs;
            next = State::idle;
            break;

        case State::idle:
        default:
            return Action::none;
    }

    // A request that arrived meanwhile (requested again) wins over this step; the action asked
    // for still happens, as it would had the request come a moment later.
    s.state.compare_exchange_strong (state, next);
    return action;
}

void IrHandOver::applyFade (int slot, float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& s = slots[(size_t) slot];
    const auto state = s.state.load();

    // A swap asked for again while the slot is silent for the one before keeps it silent.
    const auto fadingOut = state == State::fadingOut || state == State::pausing || state == State::startingLoad
                           || state == State::awaitingLoad || (state == State::requested && s.silenced);

    if (fadingOut)
    {
        s.fadeOut.applyOrFinish (channels, numChannels, numSamples);
        s.silenced = s.fadeOut.isFinished();
        return;
    }

    if (state == State::fadingIn)
        s.fadeIn.applyOrFinish (channels, numChannels, numSamples);

    s.silenced = false;
}
