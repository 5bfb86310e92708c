// Writes the renderings of the chain reference cases into a folder, one file per case: the
// stored renderings that the chain reference test compares the current build with. Run it on
// the build whose sound is the reference:
//
//     vesk_render_chain_reference tests/processor/fixtures/chain

#include "support/ChainReference.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    // The processor reads the global settings (soft clip among them) from the user's folder: a
    // fresh one gives the defaults the test runs with.
    const auto home = juce::File::createTempFile ("vesk-chain-reference");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    auto failures = 0;

    for (const auto& c : vesk::test::chain::cases())
    {
        const auto rendering = vesk::test::chain::render (c, home);

        if (rendering.getNumSamples() == 0 || ! vesk::test::chain::writeFixture (rendering, vesk::test::chain::fixtureFile (folder, c)))
        {
            std::fprintf (stderr, "%s: not written\n", c.name);
            ++failures;
        }
    }

    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
