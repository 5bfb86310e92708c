/*
 * Builds the SETTINGS and EXPORT pages for pictures, each held by a Holder that sizes it to the
 * window's page and pads it with a margin of backdrop. The two EXPORT builders set the page's
 * state directly: makeExport fills the progress bar's fields, and makeExportWritten passes a
 * made-up written result to exportEnded without running an export. makeSettingsWithLongTexts
 * writes the processor's search paths and creates real folders in the temporary directory; its
 * holder deletes them when it is destroyed.
 */
#include "OptionsPageSnapshots.h"

#include "library/Export.h"
#include "library/Settings.h"
#include "processor/VeskConvolver2AudioProcessor.h"

namespace OptionsPageSnapshots
{
namespace
{
    // The holder is the page plus this margin on every side, 1079 + 20 by 254 + 20, so 1099 x 274.
    constexpr int margin = 10, pageWidth = 1079, pageHeight = 254;

    /** Owns the page and shows it on the window's backdrop colour. */
    template <typename Page>
    class Holder : public juce::Component
    {
    public:
        explicit Holder (VeskConvolver2AudioProcessor& processor) : page (processor)
        {
            addAndMakeVisible (page);
            setSize (pageWidth + 2 * margin, pageHeight + 2 * margin);
            page.setBounds (margin, margin, pageWidth, pageHeight);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff14181d)); }

        Page page;
    };
} // namespace

std::unique_ptr<juce::Component> makeSettings (VeskConvolver2AudioProcessor& processor)
{
    return std::make_unique<Holder<Settings>> (processor);
}

/** The SETTINGS page over search paths made for it, which go with the picture. */
class SettingsOverFolders : public Holder<Settings>
{
public:
    SettingsOverFolders (VeskConvolver2AudioProcessor& processor, const juce::File& madeFolders)
        : Holder<Settings> (processor), folders (madeFolders)
    {
    }

    // The folders last as long as the picture, so the page can show them while it is rendered.
    ~SettingsOverFolders() override { folders.deleteRecursively(); }

private:
    const juce::File folders;
};

std::unique_ptr<juce::Component> makeSettingsWithLongTexts (VeskConvolver2AudioProcessor& processor)
{
    // A name that does not exist yet, so an earlier run's folder is never reused; nothing is
    // created until the loop below makes each subfolder, along with its parent.
    const auto folders = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Search Paths", {}, false);
    const juce::String names[] { juce::String::fromUTF8 ("Caf\xe9 Halls"), juce::String::fromUTF8 ("\xc0\x80 Rooms"), "Plates\nOld" };

    // Slot 0 gets "/" plus a million W characters, 1,000,001 characters in all, and no folder is
    // made for it.
    processor.customSearchPaths[0] = "/" + juce::String::repeatedString ("W", 1000000);

    for (size_t i = 0; i < std::size (names); ++i)
    {
        const auto folder = juce::File (folders.getFullPathName() + "/" + names[i]);
        folder.createDirectory();
        // Slots 1 to 3 take the three made folders in the order of names.
        processor.customSearchPaths[i + 1] = folder.getFullPathName();
    }

    return std::make_unique<SettingsOverFolders> (processor, folders);
}

std::unique_ptr<juce::Component> makeExport (VeskConvolver2AudioProcessor& processor)
{
    auto holder = std::make_unique<Holder<Export>> (processor);
    auto& bar = holder->page.progressBar;
    // Progress 4/9, about 0.444, matches stage 4.
    bar.progress = 4.0 / 9.0;
    bar.markerPosition = 0.3;
    bar.stage = 4.0;
    return holder;
}

std::unique_ptr<juce::Component> makeExportWritten (VeskConvolver2AudioProcessor& processor)
{
    auto holder = std::make_unique<Holder<Export>> (processor);
    vesk::library::IrExport::Result written;
    written.status = vesk::library::IrExport::Result::Status::written;
    // The result names the processor's own export file, so the result line shows that path.
    written.file = processor.exportFile;
    holder->page.exportEnded (written);
    return holder;
}
} // namespace OptionsPageSnapshots
