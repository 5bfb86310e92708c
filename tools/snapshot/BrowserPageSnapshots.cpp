#include "BrowserPageSnapshots.h"

#include "BrowserListsBoard.h"

#include "library/BrowserWrapper.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/ListLookAndFeel.h"

namespace BrowserPageSnapshots
{
namespace
{
    /** Answers nothing: pictures ask no questions. */
    struct SilentInteraction : vesk::library::BrowserInteraction
    {
        void askOkCancel (juce::MessageBoxIconType, const juce::String&, const juce::String&, std::function<void (bool)>) override {}
        void showMessage (juce::MessageBoxIconType, const juce::String&, const juce::String&) override {}
        void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>) override {}
        void showInFolder (const juce::File&) override {}
    };

    /** The page with the look-and-feel the window gives it. */
    class Page : public juce::Component
    {
    public:
        explicit Page (VeskConvolver2AudioProcessor& processor)
        {
            setLookAndFeel (&style);
            page = std::make_unique<BrowserWrapper> (&processor);
            page->setInteraction (std::make_shared<SilentInteraction>());
            addAndMakeVisible (*page);
            setSize (1080, 262);
            page->setBounds (getLocalBounds());
            page->setListWidths (processor.browserBankSize, processor.browserCategorySize);
        }

        ~Page() override
        {
            page = nullptr;
            setLookAndFeel (nullptr);
        }

        ListLookAndFeel style;
        std::unique_ptr<BrowserWrapper> page;
    };

    void settleAnimations (BrowserWrapper& page)
    {
        for (auto* panel : std::initializer_list<PanelOverlay*> { &page.addBankWindow, &page.addCategoryWindow, &page.importWindow })
            panel->animator.cancelAllAnimations (true);
    }
} // namespace

std::unique_ptr<juce::Component> make (VeskConvolver2AudioProcessor& processor, Shown shown)
{
    kestra::GlobalSettings settings;
    const auto banksRoot = kestra::getSamplesFolder (settings);

    for (const auto* name : { "Drum Rooms", "Factory Halls", "Plates & Springs", "User" })
        banksRoot.getChildFile (name).createDirectory();

    const auto bank = banksRoot.getChildFile ("Factory Halls");
    writeBrowserFixtureBank (bank);

    processor.bankName = "Factory Halls";
    processor.categoryName = "Hall";
    processor.currentPresetPath = bank.getChildFile ("Opera House.mvp").getFullPathName();
    processor.currentPresetFile = bank.getChildFile ("Opera House.mvp");
    processor.presetTags = "orchestral, wide";
    processor.presetAuthor = "M. Ortega";
    processor.setIrPath (0, bank.getChildFile ("Samples/Opera L.wav").getFullPathName());
    processor.setIrPath (1, banksRoot.getChildFile ("Opera R.wav").getFullPathName());
    banksRoot.getChildFile ("Opera R.wav").replaceWithText ("RIFF");

    auto board = std::make_unique<Page> (processor);
    auto& page = *board->page;

    switch (shown)
    {
        case Shown::savePanel:
            page.openSaveWindow();
            page.saveWindow.copySamplesToggle.setToggleState (true, juce::dontSendNotification);
            break;

        case Shown::addPanel:
            page.addBankWindow.open();
            page.addBankWindow.nameEditor.setText ("Live Rooms", true);
            break;

        case Shown::importPanel:
            page.importWindow.open();
            page.importWindow.sourceEditor.setText ("/home/user/IRs/Halls", true);
            page.importWindow.nameEditor.setText ("Concert Halls", true);
            page.importWindow.setImporting (true);
            page.importWindow.showProgress (0.4);
            break;

        case Shown::confirmOverlay:
            processor.currentIrSlot = 1;
            processor.askForIr2 = true;
            processor.loadIrOnlyIntoSlot = false;
            page.browser.table.selectRow (2);
            page.browser.dispatchPendingMessages();

            for (auto* child : page.getChildren())
                if (auto* overlay = dynamic_cast<ConfirmOverlay*> (child))
                    overlay->toggle.setToggleState (true, juce::dontSendNotification);
            break;
    }

    // Text changes reach their editors' owners through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    settleAnimations (page);
    return board;
}
} // namespace BrowserPageSnapshots
