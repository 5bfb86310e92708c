/*
 * Checks that a preset copied from one processor to the desktop clipboard arrives whole in
 * another. The clipboard must hold exactly the source's preset XML, and pasting must restore both
 * the wet value and the MID/SIDE mode.
 */
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The desktop's own clipboard, which needs an X display.

TEST (SystemClipboard, aPresetTravelsBetweenInstances)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    VeskConvolver2AudioProcessor source, target;
    source.wetParameter->setValueNotifyingHost (0.83f);
    source.convolutionModeParameter->setValueNotifyingHost (source.convolutionModeParameter->getValueForText ("MID/SIDE"));
    source.copyPresetToClipboard();

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), source.getPresetXML (false)->toString());

    target.pastePresetFromClipboard();
    EXPECT_NEAR (target.wetParameter->getValue(), 0.83f, 1.0e-6f);
    EXPECT_EQ (target.convolutionModeParameter->getCurrentValueAsText(), "MID/SIDE");
}
