/*
 * Checks the fonts the Kestra styles hand out. The tests cover how style flags pick between the
 * embedded regular and bold faces, and how the framework's default font resolves to those faces
 * once a style exists, even when the style is built off the message thread. They also cover the
 * special sizes and faces chosen from a label's or combo box's component name, and the fixed fonts
 * for buttons, popup menus and slider popups. Typefaces are compared as pointers against
 * EmbeddedFonts' faces, so a different face with the same name would fail.
 */
#include "toolkit/EmbeddedFonts.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/ListLookAndFeel.h"

#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

// Which typeface and size each kind of text gets.

using kestra::EmbeddedFonts::boldTypeface;
using kestra::EmbeddedFonts::regularTypeface;

// Only the flags equal to bold alone pick the bold face. Bold combined with italic or underline
// falls back to the regular face, as do plain and italic.
TEST (LookAndFeelFonts, onlyExactlyBoldGetsTheBoldFace)
{
    kestra::KestraLookAndFeel lookAndFeel;
    const struct
    {
        int style;
        bool bold;
    } cases[] { { juce::Font::plain, false },
                { juce::Font::bold, true },
                { juce::Font::bold | juce::Font::italic, false },
                { juce::Font::bold | juce::Font::underlined, false },
                { juce::Font::italic, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (15.0f, c.style));
        // Pointer equality: the returned typeface must be the very embedded face object, not just
        // an equivalent one.
        EXPECT_EQ (typeface, c.bold ? boldTypeface() : regularTypeface());
    }

    EXPECT_EQ (regularTypeface()->getName(), "Open Sans");
    EXPECT_EQ (regularTypeface()->getStyle(), "Regular");
    EXPECT_EQ (boldTypeface()->getStyle(), "Bold");
}

TEST (LookAndFeelFonts, defaultTypefaceTextUsesTheEmbeddedFaces)
{
    // The framework's default sans-serif name resolves to the embedded faces once a style exists.
    kestra::KestraLookAndFeel lookAndFeel;
    // A Font built with no typeface name uses the default sans-serif. The expectations hold only
    // while lookAndFeel exists, and italic still maps to the regular face.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), regularTypeface());
    EXPECT_EQ (juce::Font (14.0f, juce::Font::bold).getTypefacePtr(), boldTypeface());
    EXPECT_EQ (juce::Font (14.0f, juce::Font::italic).getTypefacePtr(), regularTypeface());

    // ... so text measures the same on every machine.
    EXPECT_FLOAT_EQ (juce::Font (16.0f).getStringWidthFloat ("IMPULSE RESPONSE"),
                     kestra::EmbeddedFonts::regular (16.0f).getStringWidthFloat ("IMPULSE RESPONSE"));
}

// Needs a clean start: the default style is reset and the typeface cache cleared, so resolutions
// left over from earlier tests cannot make the final check pass trivially.
TEST (LookAndFeelFonts, aStyleBuiltOnAnotherThreadPinsTheFacesOnTheMessageThread)
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    // ASSERT rather than EXPECT: if the default font already resolved to the embedded face, the
    // final check would prove nothing, so the test stops here.
    ASSERT_NE (juce::Font (14.0f).getTypefacePtr(), regularTypeface());

    std::unique_ptr<kestra::KestraLookAndFeel> builtElsewhere;
    // The style is constructed and the thread joined before any pumping, so the switch can only
    // happen later, through messages handled on this thread.
    std::thread host ([&builtElsewhere] { builtElsewhere = std::make_unique<kestra::KestraLookAndFeel>(); });
    host.join();

    // The default font changes only once the message loop is pumped, so the faces are installed on
    // the message thread rather than on the thread that built the style.
    EXPECT_TRUE (vesk::test::pumpUntil ([] { return juce::Font (14.0f).getTypefacePtr() == regularTypeface(); }));
}

// Label fonts depend on the label's name. "pluginName" gets the bold face at height 27 with
// kerning 0.01 whatever its own font is. "ignoreFont" returns its own font unchanged. Any other
// name gets the regular face with italic dropped, keeping its point height.
TEST (LookAndFeelFonts, labelsByName)
{
    kestra::KestraLookAndFeel lookAndFeel;

    juce::Label pluginName ("pluginName");
    pluginName.setFont (juce::Font (11.0f, juce::Font::italic));
    const auto nameFont = lookAndFeel.getLabelFont (pluginName);
    EXPECT_EQ (nameFont.getTypefacePtr(), boldTypeface());
    EXPECT_FLOAT_EQ (nameFont.getHeight(), 27.0f);
    EXPECT_FLOAT_EQ (nameFont.getExtraKerningFactor(), 0.01f);

    juce::Label ignoring ("ignoreFont");
    const juce::Font own ("Serif", 19.0f, juce::Font::italic | juce::Font::underlined);
    ignoring.setFont (own);
    EXPECT_EQ (lookAndFeel.getLabelFont (ignoring), own);

    juce::Label other ("anything");
    // The point height of 20 must survive with a tolerance of 1e-3, while the italic flag must
    // not.
    other.setFont (juce::Font (10.0f, juce::Font::italic).withPointHeight (20.0f));
    const auto upright = lookAndFeel.getLabelFont (other);
    EXPECT_EQ (upright.getTypefacePtr(), regularTypeface());
    EXPECT_FALSE (upright.isItalic());
    EXPECT_NEAR (upright.getHeightInPoints(), 20.0f, 1.0e-3f);
}

// Names are matched exactly and case-sensitively. The four listed names give height 16, while
// lower-case variants and the empty name give 14. Every case uses the regular face and kerning
// 0.01.
TEST (LookAndFeelFonts, comboBoxTextSizeByName)
{
    ListLookAndFeel lookAndFeel; // a subclass keeps the rule
    const struct
    {
        const char* name;
        float height;
    } cases[] { { "SpringType", 16.0f }, { "NoiseType", 16.0f }, { "Type", 16.0f }, { "MaterialSwitch", 16.0f },
                { "type", 14.0f }, { "materialswitch", 14.0f }, { "", 14.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ComboBox box (c.name);
        const auto font = lookAndFeel.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.getTypefacePtr(), regularTypeface());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.01f);
    }
}

TEST (LookAndFeelFonts, buttonMenuAndPopUpFonts)
{
    kestra::KestraLookAndFeel lookAndFeel;
    juce::TextButton button;
    // Height 16 regardless of the button height of 40 that is passed in.
    const auto buttonFont = lookAndFeel.getTextButtonFont (button, 40);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 16.0f);
    EXPECT_EQ (buttonFont.getTypefacePtr(), regularTypeface());

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (menuFont.getExtraKerningFactor(), 0.01f);
    EXPECT_EQ (menuFont.getTypefacePtr(), regularTypeface());

    juce::Slider slider;
    const auto sliderFont = lookAndFeel.getSliderPopupFont (slider);
    EXPECT_FLOAT_EQ (sliderFont.getHeight(), 14.0f);
    // The slider popup font is plain at height 14 in the regular face, with no style flags set.
    EXPECT_EQ (sliderFont.getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (sliderFont.getTypefacePtr(), regularTypeface());
}
