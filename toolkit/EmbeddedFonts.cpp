/*
 * Builds the two embedded typefaces lazily as function-local statics and hands out fonts that
 * carry them. It can also install a look-and-feel whose typeface lookup swaps them in for fonts
 * with the default sans-serif name or the regular face's own name. pinDefaultTypeface performs
 * that install on the message thread, either directly or by posting it there.
 */
#include "EmbeddedFonts.h"

#include "BinaryData.h"

namespace kestra::EmbeddedFonts
{
namespace
{
/** The framework's look-and-feel, with the embedded faces for default-named fonts. */
class PinnedTypefaceLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        const auto& name = font.getTypefaceName();

        // Fonts named after the regular face also land here, so a bold font of that name gets the
        // bold face by typefaceFor's rule.
        if (name == juce::Font::getDefaultSansSerifFontName() || name == regularTypeface()->getName())
            return typefaceFor (font);

        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }
};
} // namespace

juce::Typeface::Ptr regularTypeface()
{
    // The static is initialised once, thread-safely, and shared by every later call.
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf,
                                                                          (size_t) BinaryData::OpenSansRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr boldTypeface()
{
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf,
                                                                          (size_t) BinaryData::OpenSansBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    // An exact comparison: bold together with italic gives Regular.
    return font.getStyleFlags() == juce::Font::bold ? boldTypeface() : regularTypeface();
}

void load()
{
    // The results are discarded; the calls only force both statics into being.
    regularTypeface();
    boldTypeface();
}

juce::Font regular (float height)
{
    return juce::Font (regularTypeface()).withHeight (height);
}

juce::Font bold (float height)
{
    return juce::Font (boldTypeface()).withHeight (height);
}

void pinDefaultTypeface()
{
    // The default look-and-feel belongs to the message thread; a processor may be built on a
    // host thread, which hands the change over instead.
    const auto pin = []
    {
        // A static instance, so the pointer installed as the default stays valid for the rest of
        // the process.
        static PinnedTypefaceLookAndFeel pinned;

        // When it is already pinned, nothing happens, so a repeated call leaves the typeface cache
        // alone.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() != &pinned)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&pinned);
            // Clearing the cache drops typefaces looked up before the pin, so later lookups go
            // through getTypefaceForFont.
            juce::Typeface::clearTypefaceCache();
        }
    };

    // With no message manager, or from a thread that does not hold its lock, the lambda is posted
    // with callAsync.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager())
        pin();
    else
        juce::MessageManager::callAsync (pin);
}
} // namespace kestra::EmbeddedFonts
