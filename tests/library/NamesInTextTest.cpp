#include "library/NamesInText.h"

#include <gtest/gtest.h>

namespace
{
/** A text of length characters drawn from a small alphabet (letters of both cases, a separator,
    and characters of two and three bytes), so that names overlap, repeat and nest often. */
juce::String randomText (juce::Random& random, int length)
{
    static const juce::String alphabet = juce::String::fromUTF8 ("abAB|\xc3\xa9\xc3\x89\xe2\x82\xac ");
    juce::String text;

    for (int i = 0; i < length; ++i)
        text << alphabet[random.nextInt (alphabet.length())];

    return text;
}
} // namespace

// Against the obvious way: each name asked for on its own.
TEST (NamesInText, findsWhatContainsIgnoreCaseFinds)
{
    juce::Random random (45);

    for (int round = 0; round < 200; ++round)
    {
        std::vector<juce::String> names;

        for (int i = random.nextInt (40); --i >= 0;)
            names.push_back (randomText (random, random.nextInt (6)));

        const auto text = randomText (random, random.nextInt (60));
        const auto found = vesk::library::NamesInText (names).findIn (text);
        ASSERT_EQ (found.size(), names.size());

        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ (found[i], text.containsIgnoreCase (names[i])) << "\"" << names[i] << "\" in \"" << text << "\"";
    }
}

TEST (NamesInText, namesInASelectionText)
{
    const std::vector<juce::String> names { "Small Room", "Plate", "ROOM", "Hall", "room", "Small", "", "Hall Two" };
    const std::vector<bool> expected { true, true, true, false, true, true, true, false };
    EXPECT_EQ (vesk::library::NamesInText (names).findIn ("Small Room|plate"), expected);
    EXPECT_EQ (vesk::library::NamesInText ({}).findIn ("anything"), std::vector<bool>());
}
