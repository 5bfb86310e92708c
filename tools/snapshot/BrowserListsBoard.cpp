/*
 * Writes a fixture bank of presets and placeholder IR files to disk, then builds a board showing
 * the bank list, the category list and the preset table side by side over it.
 * writeBrowserFixtureBank writes a settings file naming the categories, one preset XML file per
 * fixture row, and text files that stand in for IRs. waitUntilListed pumps the message loop while
 * the table lists. The board's constructor creates a fresh temporary banks root and points all
 * three lists at it, selecting one bank, two categories and one row. Its destructor deletes the
 * whole folder.
 */
#include "BrowserListsBoard.h"

#include "library/BankFolders.h"

namespace
{
struct FixturePreset
{
    const char* name;
    const char* category;
    const char* tags;
    int rating;
    const char* author;
    const char* mode;
    const char* waveFile;
    const char* waveFile2;
};

// Ratings run from 0 to 5. "Wooden Hall" has no category, "Empty Church" and "Wooden Hall" have no
// author, and the IR path of "Library Nook" is never written.
const FixturePreset fixturePresets[] {
    { "Amber Hall", "Hall", "warm, long", 4, "M. Ortega", "SINGLE", "Samples/Amber Hall.wav", "" },
    { "Brick Room", "Room", "short, dry", 3, "J. Lind", "SINGLE", "Samples/Brick Room.wav", "" },
    { "Cathedral Stone", "Hall", "huge, dark", 5, "M. Ortega", "TRUE STEREO", "Samples/Stone L.wav", "Samples/Stone R.wav" },
    { "Chamber 2", "Chamber", "vocal, bright", 2, "A. Kerr", "PARALLEL", "Samples/Chamber 2.wav", "Samples/Chamber Tail.wav" },
    { "Chamber 10", "Chamber", "drums", 0, "A. Kerr", "SINGLE", "Samples/Chamber 10.wav", "" },
    { "Drum Booth", "Room", "drums, tight", 3, "J. Lind", "SERIAL", "Samples/Booth.wav", "Samples/Booth Tail.wav" },
    { "Empty Church", "Hall", "ambient", 4, "", "MID/SIDE", "Samples/Church.wav", "" },
    { "Gold Plate", "Plate", "vintage, vocal", 5, "S. Petrov", "SINGLE", "Samples/Gold Plate.wav", "" },
    { "Library Nook", "Room", "", 1, "A. Kerr", "SINGLE", "Samples/Missing.wav", "" },
    { "Opera House", "Hall", "orchestral, wide", 5, "M. Ortega", "PARALLEL MIX", "Samples/Opera L.wav", "Samples/Opera R.wav" },
    { "Small Hall", "Hall", "piano", 3, "S. Petrov", "SINGLE", "Samples/Small Hall.wav", "" },
    { "Tiled Room", "Room", "bright, slap", 2, "J. Lind", "SINGLE", "Samples/Tiled Room.wav", "" },
    { "Wooden Hall", "", "strings", 0, "", "SINGLE", "Samples/Wooden Hall.wav", "" },
};

} // namespace

void writeBrowserFixtureBank (const juce::File& bank)
{
    const auto samples = bank.getChildFile ("Samples");
    samples.createDirectory();

    juce::XmlElement settings ("VeskConvolver_GENERAL_SETTINGS");
    settings.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", "Hall|Chamber|Plate|Room|Spring|FX");
    settings.writeTo (bank.getChildFile ("settings.mvs"));

    for (const auto& fixture : fixturePresets)
    {
        juce::XmlElement root ("VeskConvolver2_SETTINGS");
        auto* state = root.createNewChildElement ("STATE");
        state->setAttribute ("ConvolutionMode", fixture.mode);
        state->setAttribute ("WaveFile", fixture.waveFile);
        state->setAttribute ("WaveFile2", fixture.waveFile2);

        auto* attributes = root.createNewChildElement ("ATTRIBUTES");
        attributes->setAttribute ("Category", fixture.category);
        attributes->setAttribute ("Tags", fixture.tags);
        attributes->setAttribute ("Rating", juce::String (fixture.rating));
        attributes->setAttribute ("Author", fixture.author);
        root.writeTo (bank.getChildFile (juce::String (fixture.name) + ".mvp"));

        // An IR file is written only for a non-empty path that does not contain "Missing", so
        // "Library Nook" gets none. The content is just the four letters, not audio.
        for (const auto* ir : { fixture.waveFile, fixture.waveFile2 })
            if (juce::String (ir).isNotEmpty() && ! juce::String (ir).contains ("Missing"))
                bank.getChildFile (ir).replaceWithText ("RIFF");
    }
}

void waitUntilListed (const Browser& browser)
{
    // Capped at 20,000 passes of about a millisecond each, so a listing that never finishes still
    // lets the board be built.
    for (int i = 0; i < 20000 && browser.isListing(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

BrowserListsBoard::BrowserListsBoard()
    : banksRoot (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Banks", {}, false))
{
    // A dot-named folder and, on the next lines, a plain text file sit beside the five bank
    // folders.
    for (const auto& name : { "Drum Rooms", "Factory Halls", "Plates & Springs", "User", "Vol.2", ".cache" })
        banksRoot.getChildFile (name).createDirectory();

    banksRoot.getChildFile ("notes.txt").replaceWithText ("not a bank");
    writeBrowserFixtureBank (banksRoot.getChildFile ("Factory Halls"));

    setLookAndFeel (&listLookAndFeel);
    setSize (width, height);

    for (auto* list : std::initializer_list<juce::Component*> { &bankList, &categoryList, &browser })
        addAndMakeVisible (list);

    // Columns chain left to right. The bank list spans 0 to 154 and the category list 162 to 316.
    // The table takes the rest from 324, which is 756 px of the 1080.
    bankList.setBounds (0, 0, 154, height);
    categoryList.setBounds (bankList.getRight() + 8, 0, 154, height);
    browser.setBounds (categoryList.getRight() + 8, 0, width - categoryList.getRight() - 8, height);

    const juce::String bankName ("Factory Halls");
    bankList.banksRoot = banksRoot;
    bankList.refreshBanks();
    bankList.selectBankByName (bankName);

    categoryList.banksRoot = banksRoot;
    categoryList.showBank (bankName);
    categoryList.selectCategoriesByName ("Hall|Room");

    browser.banksRoot = banksRoot;
    browser.bankName = bankName;
    browser.bankFolder = vesk::library::findBankFolder (banksRoot, bankName);
    // The filter and names are copied only after selectCategoriesByName has run, so they carry the
    // Hall and Room choice.
    browser.categoryFilter = categoryList.selectedCategories;
    browser.categoryNames = categoryList.categories.names;
    browser.refreshPresetList();
    waitUntilListed (browser);

    // The row is selected while the flag is raised, so selection handling stays quiet. This runs
    // after waitUntilListed so that the listed rows are present.
    browser.suppressSelectionMessages = true;
    browser.table.selectRow (2);
    browser.suppressSelectionMessages = false;
}

BrowserListsBoard::~BrowserListsBoard()
{
    setLookAndFeel (nullptr);
    // Removes the temporary banks root along with everything written into it.
    banksRoot.deleteRecursively();
}

void BrowserListsBoard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d1c));
}
