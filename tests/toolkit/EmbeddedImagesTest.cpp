#include "toolkit/EmbeddedImages.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

// The store of the embedded pictures: each decodes to exactly what the framework's loader makes
// of it, once, and every later request shares that one decoding while the store keeps it.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace embeddedImagesTests
{
namespace
{
namespace Pictures = kestra::EmbeddedImages;

juce::StringArray pictureNames()
{
    juce::StringArray names;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::namedResourceList[i]).endsWith ("_png"))
            names.add (BinaryData::namedResourceList[i]);

    return names;
}

/** Whether both images have the same format, size, pixel bytes and loader properties. */
::testing::AssertionResult sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "format or size differs";

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pixelsA.getLinePointer (y), pixelsB.getLinePointer (y), (size_t) (a.getWidth() * pixelsA.pixelStride)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";

    if (a.getProperties()->getWithDefault ("originalImageHadAlpha", -1) != b.getProperties()->getWithDefault ("originalImageHadAlpha", -1))
        return ::testing::AssertionFailure() << "the loader's alpha property differs";

    return ::testing::AssertionSuccess();
}

const void* pixelsOf (const juce::Image& image)
{
    return image.getPixelData();
}
} // namespace

TEST (EmbeddedImages, everyPictureDecodesAsTheFrameworksLoaderDecodesIt)
{
    const auto names = pictureNames();
    ASSERT_GT (names.size(), 30);

    // Palette pictures with alpha (the film strips), RGB without alpha (the background, the
    // default photo) and RGBA (the small buttons) each take their own way through the decoder.
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        const auto expected = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (expected.isValid());
        EXPECT_TRUE (sameImage (Pictures::get (name.toRawUTF8()), expected));
    }

    EXPECT_FALSE (Pictures::get ("no_such_png").isValid());
    const char notAPicture[] = "not a picture at all, though long enough to have a header";
    EXPECT_FALSE (Pictures::get (notAPicture, (int) sizeof (notAPicture)).isValid());
}

TEST (EmbeddedImages, aPictureIsDecodedOnceAndSharedUntilTheLastKeeperGoes)
{
    juce::Image first;

    {
        Pictures::Keeper keeper;

        {
            const Pictures::Keeper another;
            first = Pictures::get ("big_knob_lite_png");
        }

        // The framework's cache would drop a picture nobody holds; the store does not.
        juce::ImageCache::releaseUnusedImages();
        EXPECT_EQ (pixelsOf (Pictures::get (BinaryData::big_knob_lite_png, BinaryData::big_knob_lite_pngSize)), pixelsOf (first))
            << "one keeper going leaves the pictures to the other";
    }

    EXPECT_EQ (Pictures::numDecoded(), 0) << "the last keeper takes the pictures with it";
    EXPECT_TRUE (first.isValid()) << "a picture handed out stays valid";

    const auto later = Pictures::get ("big_knob_lite_png");
    EXPECT_NE (pixelsOf (later), pixelsOf (first)) << "decoded anew once no keeper held it";
    EXPECT_TRUE (sameImage (later, first));
}

TEST (EmbeddedImages, backgroundDecodingPutsEveryPictureIntoTheStoreAndKeepsThoseHandedOut)
{
    {
        const Pictures::Keeper emptiesTheStoreWhenItGoes;
    }

    const Pictures::Keeper keeper;
    const auto before = Pictures::get ("lock_png");
    juce::Image during;

    {
        Pictures::BackgroundDecoding decoding;
        during = Pictures::get ("background_2_png"); // decoded here while the workers may be at it too
        decoding.wait();
        EXPECT_EQ (Pictures::numDecoded(), pictureNames().size());
    }

    EXPECT_EQ (pixelsOf (Pictures::get ("lock_png")), pixelsOf (before));
    EXPECT_EQ (pixelsOf (Pictures::get ("background_2_png")), pixelsOf (during)) << "a picture already handed out is not replaced";

    const auto strip = Pictures::get ("big_knob_blue_png");

    {
        const Pictures::BackgroundDecoding nothingLeft;
    }

    EXPECT_EQ (pixelsOf (Pictures::get ("big_knob_blue_png")), pixelsOf (strip)) << "a second decoding finds nothing to do";
}
} // namespace embeddedImagesTests
