#pragma once

#include "library/BankList.h"
#include "library/Browser.h"
#include "library/CategoryList.h"
#include "toolkit/ListLookAndFeel.h"

/** Writes the fixture bank the browser pictures show (thirteen presets, six categories, IR
    files for all but one) into the folder. */
void writeBrowserFixtureBank (const juce::File& bank);

/** Runs the message loop until the table has read its bank, which it does on a thread of its own. */
void waitUntilListed (const Browser& browser);

/** The BROWSER page's three lists side by side, as the browser container places them at its
    normal height, over a fixture banks root written into a temporary folder: banks, the
    categories of the selected bank with two of them selected, and that bank's presets with
    one row selected. */
class BrowserListsBoard : public juce::Component
{
public:
    BrowserListsBoard();
    ~BrowserListsBoard() override;

    void paint (juce::Graphics&) override;

    static constexpr int width = 1080, height = 262;

private:
    juce::File banksRoot;
    ListLookAndFeel listLookAndFeel;
    BankList bankList;
    CategoryList categoryList;
    Browser browser;
};
