/*
 * Checks what a VST3 scan of the bundle reports and what a created instance reports, and that the
 * two agree on name, maker and identifier.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
// What a host shows in its plug-in list and files under in its browser.
TEST (Vst3Description, scanFindsOneReverbEffectFromTheMaker)
{
    const auto found = scanBundle();
    // The scan must find exactly one description before found[0] is dereferenced.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Vesk Convolver 2");
    EXPECT_EQ (description.manufacturerName, "Merrowvale");
    EXPECT_EQ (description.version, "2.4.0");
    EXPECT_FALSE (description.isInstrument);

    // Categories are a '|'-separated list; the plug-in must be listed as an effect and a reverb,
    // and not as an instrument.
    const auto categories = juce::StringArray::fromTokens (description.category, "|", {});
    EXPECT_TRUE (categories.contains ("Fx")) << description.category;
    EXPECT_TRUE (categories.contains ("Reverb")) << description.category;
    EXPECT_FALSE (categories.contains ("Instrument")) << description.category;

    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

// Hosts find the plug-in of a saved session again by its identifier, so a new scan must give
// the same one.
TEST (Vst3Description, identifierIsTheSameOnEveryScan)
{
    const auto first = scanBundle();
    const auto second = scanBundle();
    ASSERT_EQ (first.size(), 1);
    ASSERT_EQ (second.size(), 1);

    // A zero identifier would make every saved session match trivially, so it is ruled out first.
    EXPECT_NE (first[0]->uniqueId, 0);
    EXPECT_EQ (first[0]->uniqueId, second[0]->uniqueId);
    EXPECT_EQ (first[0]->deprecatedUid, second[0]->deprecatedUid);
    EXPECT_EQ (first[0]->createIdentifierString(), second[0]->createIdentifierString());
    // Checks that an identifier string from an earlier scan still matches a later scan, which is
    // how a host finds the plug-in again.
    EXPECT_TRUE (second[0]->matchesIdentifierString (first[0]->createIdentifierString()));
}

TEST (Vst3Description, instanceMatchesItsDescription)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Vesk Convolver 2");
    EXPECT_EQ (description.manufacturerName, "Merrowvale");
    EXPECT_EQ (instance->getName(), "Vesk Convolver 2");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    const auto found = scanBundle();
    ASSERT_EQ (found.size(), 1);
    // The running instance must report the same unique ID as the scan, so that a session saved
    // from the instance resolves to the scanned plug-in.
    EXPECT_EQ (description.uniqueId, found[0]->uniqueId);
}
} // namespace vesk::vst3host
