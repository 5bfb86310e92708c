#include "library/CategoryFilter.h"

#include <gtest/gtest.h>

using vesk::library::CategoryFilter;

// Which categories a selection text lets pass, learnt at once or asked one by one, and answers
// found by a listing's thread taken over only for the text they were found in.
TEST (CategoryFilter, passesWhatTheTextHoldsCaseIgnoredAndEveryEmptyCategory)
{
    const std::vector<juce::String> categories { "Hall", "hall", "Dru", "", "Pad", "all", "ms|Ba", "Room" };

    struct Case { juce::String text; juce::StringArray passing; };
    const Case cases[] {
        { "", { "Hall", "hall", "Dru", "", "Pad", "all", "ms|Ba", "Room" } },
        { "Drums|Bass|HALL", { "Hall", "hall", "Dru", "", "all", "ms|Ba" } },
        { "Small Room", { "", "all", "Room" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        for (const auto learnFirst : { true, false })
        {
            CategoryFilter filter;
            filter.setText (c.text);

            if (learnFirst)
                filter.learn (categories);

            juce::StringArray passing;

            for (const auto& category : categories)
                if (filter.passes (category))
                    passing.add (category);

            EXPECT_EQ (passing, c.passing);
        }
    }
}

TEST (CategoryFilter, answersOfAnotherFilterCountOnlyForTheSameText)
{
    CategoryFilter listingFilter;
    listingFilter.setText ("Hall|Plate");
    const auto answers = listingFilter.learn ({ "Plate", "Room", "Plate" });
    ASSERT_EQ (answers.found.size(), 2u);

    // A wrong answer shows whether it was taken rather than found again.
    auto forged = answers;
    forged.found[1].second = true;

    CategoryFilter same, other;
    same.setText ("Hall|Plate");
    other.setText ("Room");
    same.take (forged);
    other.take (forged);

    EXPECT_TRUE (same.passes ("Room"));
    EXPECT_TRUE (other.passes ("Room"));
    EXPECT_FALSE (other.passes ("Plate"));

    other.setText ("Hall|Plate");
    EXPECT_FALSE (other.passes ("Room")) << "a new text forgets what was known";
}
