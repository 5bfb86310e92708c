/*
 * Prepares banks on disk and a processor state, then builds the BROWSER page in a fixed 1080 x 262
 * frame and drives it into one of the Shown states for a picture. make creates bank folders under
 * the samples folder from the global settings and writes the fixture, large or deep bank. It fills
 * the processor's preset and IR fields and wraps a BrowserWrapper in a Page whose dialogs never
 * prompt. It then waits for the listing (for largeBankReading, only for the first rows), opens the
 * wanted panel, lets queued messages run and settles the panel animations.
 */
#include "BrowserPageSnapshots.h"

#include "BrowserListsBoard.h"

#include "library/BrowserWrapper.h"
#include "library/LibraryFiles.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/ListLookAndFeel.h"

#include <unistd.h>

namespace BrowserPageSnapshots
{
namespace
{
    /** Answers nothing: pictures ask no questions. */
    struct SilentInteraction : vesk::library::BrowserInteraction
    {
        // Every callback is dropped, so a question, menu or folder request from the page gets no
        // answer.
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
            // The wrapper is destroyed while the look-and-feel it inherits is still set. The
            // look-and-feel is then detached before the style member goes.
            page = nullptr;
            setLookAndFeel (nullptr);
        }

        ListLookAndFeel style;
        std::unique_ptr<BrowserWrapper> page;
    };

    /** A bank of 20,000 presets: the fixture bank's, each linked again and again under new names. */
    void writeLargeBank (const juce::File& bank)
    {
        const auto sources = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Large Bank sources");

        // An existing bank folder is kept as it is, so the 20,000 files are written once and
        // reused by later runs.
        if (bank.isDirectory())
            return;

        writeBrowserFixtureBank (sources);
        bank.createDirectory();
        juce::Array<juce::File> presets;

        for (const auto& entry : juce::RangedDirectoryIterator (sources, false, "*.mvp"))
            presets.add (entry.getFile());

        vesk::library::sortByFileName (presets);

        // Each entry is a hard link made with the POSIX link call, so the bank costs directory
        // entries rather than copies of the preset bytes.
        for (int i = 0; i < 20000; ++i)
        {
            const auto& source = presets.getReference (i % presets.size());
            // The counter cycles through the sorted sources as i modulo their count and is padded
            // to five digits. For example, i = 7 gives the eighth source's name plus " 00007.mvp".
            const auto link = bank.getChildFile (source.getFileNameWithoutExtension() + " " + juce::String (i).paddedLeft ('0', 5) + ".mvp");
            ::link (source.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
        }
    }

    /** Sub-folders deeper than a walk goes, each with a take of "Opera House". */
    void writeDeepBank (const juce::File& bank)
    {
        if (bank.isDirectory())
            return;

        writeBrowserFixtureBank (bank);
        auto level = bank;

        // The nesting goes four levels past WalkLimits' maxDepth, each level inside the one
        // before, so the deepest takes lie beyond a walk.
        for (int depth = 1; depth <= vesk::library::WalkLimits().maxDepth + 4; ++depth)
        {
            level = level.getChildFile ("Level " + juce::String (depth));
            level.createDirectory();
            bank.getChildFile ("Opera House.mvp").copyFileTo (level.getChildFile ("Level " + juce::String (depth) + " Take.mvp"));
        }
    }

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

    // Both large-bank states share "Large Bank". listingLimit uses "Deep Bank", and every other
    // state uses "Factory Halls".
    const auto large = shown == Shown::largeBankReading || shown == Shown::largeBankListed;
    const juce::String bankName (large ? "Large Bank" : shown == Shown::listingLimit ? "Deep Bank" : "Factory Halls");
    const auto bank = banksRoot.getChildFile (bankName);

    if (large)
        writeLargeBank (bank);
    else if (shown == Shown::listingLimit)
        writeDeepBank (bank);
    else
        writeBrowserFixtureBank (bank);

    // In the large bank, a take of "Opera House" three quarters down the list.
    auto current = bank.getChildFile ("Opera House.mvp");

    // Runs only for the large bank. Starting from i = 15000, it takes the first numbered link that
    // exists, which is the first i whose remainder picks "Opera House". That name starts with
    // "Opera House 1", so the loop stops. In other banks the current preset stays "Opera
    // House.mvp".
    for (int i = 15000; large && ! current.getFileName().startsWith ("Opera House 1"); ++i)
        if (const auto take = bank.getChildFile ("Opera House " + juce::String (i) + ".mvp"); take.existsAsFile())
            current = take;

    processor.bankName = bankName;
    // The category filter is empty for the large and deep banks and "Hall" otherwise. Only
    // listingLimit searches sub-folders.
    processor.categoryName = large || shown == Shown::listingLimit ? "" : "Hall";
    processor.searchSubfolders = shown == Shown::listingLimit;
    processor.currentPresetPath = current.getFullPathName();
    processor.currentPresetFile = current;
    processor.presetTags = "orchestral, wide";
    processor.presetAuthor = "M. Ortega";
    processor.setIrPath (0, bank.getChildFile ("Samples/Opera L.wav").getFullPathName());
    // IR 2 points at a file in the banks root rather than in the bank. The next line writes that
    // file so that it exists.
    processor.setIrPath (1, banksRoot.getChildFile ("Opera R.wav").getFullPathName());
    banksRoot.getChildFile ("Opera R.wav").replaceWithText ("RIFF");

    auto board = std::make_unique<Page> (processor);
    auto& page = *board->page;

    if (shown == Shown::largeBankReading)
    {
        // Taken while the rows still arrive: once a few hundred are there.
        for (int i = 0; i < 20000 && page.browser.isListing() && page.browser.getNumRows() < 300; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        return board;
    }

    waitUntilListed (page.browser);

    switch (shown)
    {
        case Shown::savePanelLongTexts:
        {
            // The name and the author below carry bytes that are not valid UTF-8, and the author
            // also holds a tab. The copied preset and IR take that name, so the save panel starts
            // from it.
            const auto name = juce::String::fromUTF8 ("Caf\xe9 \x80 Hall");
            const auto preset = bank.getChildFile (name + ".mvp");
            bank.getChildFile ("Opera House.mvp").copyFileTo (preset);
            bank.getChildFile ("Samples/Opera L.wav").copyFileTo (bank.getChildFile ("Samples/" + name + ".wav"));
            processor.currentPresetPath = preset.getFullPathName();
            processor.currentPresetFile = preset;
            // Tags of 1,040,000 characters and an IR 2 path of over 2,000,000 make up the
            // long-text case.
            processor.presetTags = juce::String::repeatedString ("W", 1040000);
            processor.presetAuthor = juce::String::fromUTF8 ("Jo\xebl\tKerr");
            processor.setIrPath (0, bank.getChildFile ("Samples/" + name + ".wav").getFullPathName());
            processor.setIrPath (1, "/" + juce::String::repeatedString ("W", 2000000) + ".wav");
            page.openSaveWindow();
            break;
        }

        case Shown::savePanel:
            page.openSaveWindow();
            // Ticks the copy-samples box without sending a change notification.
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
            // IR slot 1 is set, with askForIr2 on and IR-only loading off, before row 2 is
            // selected. dispatchPendingMessages then delivers that selection so the confirm
            // question can appear.
            processor.currentIrSlot = 1;
            processor.askForIr2 = true;
            processor.loadIrOnlyIntoSlot = false;
            page.browser.table.selectRow (2);
            page.browser.dispatchPendingMessages();

            // The toggle of each ConfirmOverlay found among the page's children is ticked without
            // notification.
            for (auto* child : page.getChildren())
                if (auto* overlay = dynamic_cast<ConfirmOverlay*> (child))
                    overlay->toggle.setToggleState (true, juce::dontSendNotification);
            break;

        case Shown::largeBankReading:
        case Shown::largeBankListed:
        case Shown::listingLimit:
            break;
    }

    // Text changes reach their editors' owners through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    settleAnimations (page);
    return board;
}
} // namespace BrowserPageSnapshots
