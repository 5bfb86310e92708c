#include "toolkit/FocusedCaret.h"
#include "toolkit/KestraLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** Two fields on a window of the desktop, drawn by the toolkit's look-and-feel. */
struct FocusedCaretTest : public ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display";

        window.setLookAndFeel (&lookAndFeel);
        window.setSize (300, 100);

        for (auto* field : { &first, &second })
        {
            field->setBounds (10, field == &first ? 10 : 50, 200, 30);
            window.addAndMakeVisible (*field);
        }

        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    /** The caret somewhere inside the field (its text lies in a viewport). */
    static kestra::FocusedCaret* caretOf (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* caret = dynamic_cast<kestra::FocusedCaret*> (child))
                return caret;

            if (auto* caret = caretOf (*child))
                return caret;
        }

        return nullptr;
    }

    kestra::KestraLookAndFeel lookAndFeel;
    juce::Component window;
    juce::TextEditor first, second;
};

// The framework's caret kept a timer of its own for as long as its field existed: every field
// of the editor's pages woke the host a few times a second while nothing was typed.
TEST_F (FocusedCaretTest, onlyTheFieldWithTheKeyboardBlinks)
{
    auto* firstCaret = caretOf (first);
    auto* secondCaret = caretOf (second);
    ASSERT_NE (firstCaret, nullptr);
    ASSERT_NE (secondCaret, nullptr);
    EXPECT_FALSE (firstCaret->isBlinking());
    EXPECT_FALSE (secondCaret->isBlinking());

    first.grabKeyboardFocus();
    ASSERT_TRUE (first.hasKeyboardFocus (false));
    EXPECT_TRUE (firstCaret->isBlinking());
    EXPECT_TRUE (firstCaret->isVisible());
    EXPECT_FALSE (secondCaret->isBlinking());

    second.grabKeyboardFocus();
    EXPECT_FALSE (firstCaret->isBlinking());
    EXPECT_FALSE (firstCaret->isVisible());
    EXPECT_TRUE (secondCaret->isBlinking());

    window.unfocusAllComponents();
    EXPECT_FALSE (secondCaret->isBlinking());
    EXPECT_FALSE (secondCaret->isVisible());
}
} // namespace
