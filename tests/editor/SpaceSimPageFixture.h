#pragma once

#include "generator/IRSpaceSimulator.h"

#include "SpaceSimTestSupport.h"

#include <memory>

namespace vesk::test::spacesim
{
/** The SPACE SIM page where the window puts it, inside a holder (the component its material
    menus attach to), on an engine of its own with a quick room, answering through a fake. */
struct PageFixture
{
    BackgroundProcess ownEngine;
    BackgroundProcess& engine;
    FakeInteraction interaction;
    juce::Component holder;
    std::unique_ptr<IRSpaceSimulator> ownedPage;

    static constexpr int width = 1079, height = 254;

    explicit PageFixture (BackgroundProcess* engineToUse = nullptr)
        : engine (engineToUse != nullptr ? *engineToUse : ownEngine)
    {
        makeQuickRoom (engine);
        holder.setBounds (0, 0, width + 20, height + 20);
    }

    ~PageFixture() { ownedPage.reset(); }

    IRSpaceSimulator& open()
    {
        ownedPage = std::make_unique<IRSpaceSimulator> (engine, &interaction);
        ownedPage->setBounds (10, 10, width, height);
        holder.addAndMakeVisible (*ownedPage);
        return *ownedPage;
    }

    /** A click on GENERATE as the mouse makes it, handled at once. */
    void clickGenerate() { ownedPage->generateButton.onClick(); }

    /** A room edit, handed to the page at once. */
    void editRoom (double roomX)
    {
        ownedPage->roomEditor->roomSection->sliders[0].setValue (roomX, juce::sendNotificationSync);
        ownedPage->roomEditor->dispatchPendingMessages();
    }

    bool waitUntilIdle() { return waitUntil ([this] { return ! ownedPage->isBusy(); }); }
    bool waitUntilRendering() { return waitUntil ([this] { return engine.isThreadRunning(); }); }
};
} // namespace vesk::test::spacesim
