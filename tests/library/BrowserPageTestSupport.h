#pragma once

#include "BrowserTestSupport.h"
#include "HallsBankFixture.h"
#include "library/BrowserWrapper.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/ToolkitTestHelpers.h"

namespace vesk::test
{
/** A "STATE" attribute of a preset file; "<unreadable>" when the file is no preset. */
inline juce::String presetStateValue (const juce::File& preset, const juce::String& attribute)
{
    if (const auto root = juce::parseXML (preset))
        if (const auto* state = root->getChildByName ("STATE"))
            return state->getStringAttribute (attribute);

    return "<unreadable>";
}

/** Lets the message loop run the messages already posted (text changes, clicks), and then what
    they handed to the settings worker (a category edit) tell once it is done. */
inline void pumpPending()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    settleSettingsWorker();
}

/** A left-button mouse event on the component at a point, pressed at another, with a click count. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position, juce::Point<float> pressedAt,
                                      int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, pressedAt, now, numberOfClicks, false };
}

/** The BROWSER page on a processor, over the bank "Halls" of a fresh banks root (the product
    settings' "CustomSamplesPath"), answered by a FakeInteraction, with the page's and the
    table's timers on ManualTimers clocks. The page is made by makePage(), so that a test can
    set the processor up first. */
struct BrowserPageFixture : HallsBankFixture
{
    BrowserPageFixture()
    {
        processor->currentPresetPath = "Init";
    }

    ~BrowserPageFixture() override
    {
        page = nullptr;
        processor = nullptr;
    }

    void makePage()
    {
        page = std::make_unique<BrowserWrapper> (processor.get());
        page->setInteraction (interaction);

        auto pageClock = std::make_unique<ManualTimers>();
        auto tableClock = std::make_unique<ManualTimers>();
        pageTimers = pageClock.get();
        tableTimers = tableClock.get();
        page->setTimers (std::move (pageClock), std::move (tableClock));

        page->setSize (1080, 262);
        page->layOutAtDefaultWidths();
        page->init();
        waitForListing (page->browser);
    }

    /** An IR file in the bank's "Samples" folder. */
    juce::File sample (const juce::String& name) { return writeFile (samples, name, "RIFF"); }

    int rowOf (const juce::String& presetName) const
    {
        for (int row = 0; row < page->browser.getNumRows(); ++row)
            if (page->browser.getCatalogue().getRowAttribute (row, "name") == presetName)
                return row;

        return -1;
    }

    /** Selects the row as a click would and lets the table's report reach the page; the
        debounce interval is then over. */
    void pick (int row)
    {
        if (row < 0)
            page->browser.table.deselectAllRows();
        else
            page->browser.table.selectRow (row);

        page->browser.dispatchPendingMessages();
        tableTimers->advanceBy (2000);
        page->browser.dispatchPendingMessages();
    }

    void pick (const juce::String& presetName) { pick (rowOf (presetName)); }

    ConfirmOverlay* findOverlay() const
    {
        for (auto* child : page->getChildren())
            if (auto* overlay = dynamic_cast<ConfirmOverlay*> (child))
                return overlay;

        return nullptr;
    }

    /** Answers the open overlay with its first ("Load IR") or second button. */
    void answerOverlay (bool loadIr, bool dontAskAgain)
    {
        auto* overlay = findOverlay();
        ASSERT_NE (overlay, nullptr);
        overlay->toggle.setToggleState (dontAskAgain, juce::dontSendNotification);
        (loadIr ? overlay->confirmButton : overlay->cancelButton).triggerClick();
        EXPECT_TRUE (pumpUntil ([this] { return findOverlay() == nullptr; }));
    }

    /** What the product settings file holds for the key, read by a store of its own. */
    static juce::String storedSetting (const juce::String& key)
    {
        kestra::GlobalSettings store;
        return store.getProductString (key, "<missing>");
    }

    juce::File samples = makeFolder (bank, "Samples");
    std::shared_ptr<FakeInteraction> interaction = std::make_shared<FakeInteraction>();
    ManualTimers* pageTimers = nullptr;
    ManualTimers* tableTimers = nullptr;
    std::unique_ptr<BrowserWrapper> page;
};
} // namespace vesk::test
