/*
 * Tests the photo panel inside a fixed 1100 x 700 parent. A left click toggles between the compact
 * bounds and an enlarged size that is centred and derived from the picture's aspect ratio, while a
 * right click leaves the size alone. showPhotoFile decodes some files and shows the fallback for
 * the rest. The tests also cover how dragged and dropped files are classified and what the unload
 * menu item and painting do. The PhotoPanel fixture owns the processor the panel reads, the parent
 * and a temporary folder for test files, and place keeps compactBounds and the bounds in step.
 */
#include "toolkit/PhotoComponent.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/FifoGuard.h"
#include "support/PictureFiles.h"
#include "support/TestHelpers.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The photo panel: where a click puts it, which pictures it shows, and what it takes from drops.

namespace
{
// A gradient picture, so each test image has varied pixels and a known size.
juce::Image makePicture (int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0.0f, 0.0f, juce::Colours::darkblue,
                                             (float) width, (float) height, false));
    g.fillAll();
    return picture;
}

// Encodes the picture as PNG, writes it over the file and returns the file.
juce::File writePng (const juce::File& file, const juce::Image& picture)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    file.replaceWithData (png.getData(), png.getDataSize());
    return file;
}

/** A panel in a 1100 x 700 parent, compact on the slot view's bounds. */
struct PhotoPanel : ::testing::Test
{
    // Declared before the panel, which takes it by reference, so it is built first and destroyed
    // last.
    VeskConvolver2AudioProcessor processor;
    juce::Component parent;
    PhotoComponent panel { processor };
    vesk::test::ScopedTempFolder work;

    PhotoPanel()
    {
        parent.setSize (1100, 700);
        parent.addAndMakeVisible (panel);
        place ({ 12, 92, 411, 184 });
    }

    // Takes the panel out of the parent before the members are destroyed.
    ~PhotoPanel() override { parent.removeChildComponent (&panel); }

    void place (juce::Rectangle<int> compact)
    {
        // Shrinking returns to compactBounds, so it is set together with the bounds.
        panel.compactBounds = compact;
        panel.setBounds (compact);
    }

    // A left press at (20, 20), inside the panel for every compact size used.
    void leftClick() { panel.mouseDown (vesk::test::pressAt (panel, { 20.0f, 20.0f })); }
};
} // namespace

TEST_F (PhotoPanel, aLeftClickEnlargesAndTheNextOneShrinks)
{
    struct Case { const char* name; juce::Rectangle<int> compact; int pictureWidth, pictureHeight; juce::Rectangle<int> enlarged; };
    // Every enlarged box is centred in the parent, for example 36 + 1027 / 2 ≈ 550 and 93 + 513 /
    // 2 ≈ 350. A wide picture takes width 1027 and a truncated height of 1027 / ratio, so 750 x
    // 340 gives 465. A tall one takes height 680, leaving 10 above and below, and a truncated
    // width of 680 x ratio: 300 x 900 gives 226 and 640 x 900 gives 483. With ratio 4, the
    // enlarged height is 150 for a compact height of 150 and 125 (500 / 4) for a compact height of
    // 100.
    const Case cases[] {
        // The default aspect ratio of 4 on a 200-wide panel: 500 wide, the compact height kept.
        { "default ratio, taller compact", { 12, 92, 200, 150 }, 0, 0, { 300, 275, 500, 150 } },
        { "default ratio, low compact", { 12, 92, 200, 100 }, 0, 0, { 300, 287, 500, 125 } },
        { "landscape 2:1", { 12, 92, 411, 184 }, 800, 400, { 36, 93, 1027, 513 } },
        { "the default photo", { 12, 92, 411, 184 }, 750, 340, { 36, 117, 1027, 465 } },
        // Tall pictures are held to the parent's height, the width shrinking with it.
        { "portrait 1:2", { 12, 92, 300, 184 }, 400, 800, { 380, 10, 340, 680 } },
        // Enlarged, a very tall photo is narrower than the compact panel; a click still shrinks it.
        { "portrait 1:3", { 12, 92, 411, 184 }, 300, 900, { 436, 10, 226, 680 } },
        { "portrait 16:22.5", { 12, 92, 411, 184 }, 640, 900, { 308, 10, 483, 680 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        place (c.compact);
        // Reset each case, because a picture set in an earlier case leaves its own ratio behind.
        panel.aspectRatio = 4.0;

        if (c.pictureWidth > 0)
            panel.setImage (makePicture (c.pictureWidth, c.pictureHeight), false);

        leftClick();
        EXPECT_EQ (panel.getBounds(), c.enlarged);
        EXPECT_TRUE (panel.isEnlarged());

        leftClick();
        // The second press restores exactly the compact bounds, even where the enlarged panel was
        // narrower than the compact one.
        EXPECT_EQ (panel.getBounds(), c.compact);
        EXPECT_FALSE (panel.isEnlarged());
    }
}

TEST_F (PhotoPanel, aRightClickNeverChangesTheSize)
{
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display: the menu opens a window";

    const auto event = vesk::test::pressAt (panel, { 20.0f, 20.0f });
    // Rebuilds the press with only the right-button modifier and one click, keeping the other
    // fields of the left press.
    const juce::MouseEvent rightClick (event.source, event.position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       event.pressure, event.orientation, event.rotation, event.tiltX, event.tiltY,
                                       &panel, &panel, event.eventTime, event.mouseDownPosition, event.mouseDownTime, 1, false);
    panel.mouseDown (rightClick);
    EXPECT_EQ (panel.getBounds(), panel.compactBounds);

    // Returns true because the right press opened a menu; the pump then waits until no menu is
    // left.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (vesk::test::pumpUntil ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); }));
}

// Whatever a path names, the panel shows a picture with a sound aspect ratio at once: one it
// can decode, else the fallback.
TEST_F (PhotoPanel, picturesThatDoNotDecodeShowTheFallback)
{
    // The fallback's 750 x 340 size gives the ratio expected in every refused case.
    const auto fallback = makePicture (750, 340);
    // A 300 x 600 PNG, the source that decodes, with ratio 0.5.
    const auto good = writePng (work.get().getChildFile ("good.png"), makePicture (300, 600));

    juce::MemoryBlock truncated;
    good.loadFileAsData (truncated);
    // The first third of the PNG, so the file starts like it but its data ends early.
    truncated.setSize (truncated.getSize() / 3);
    const auto damaged = work.get().getChildFile ("damaged.png");
    damaged.replaceWithData (truncated.getData(), truncated.getSize());

    const auto text = work.get().getChildFile ("notes.jpg");
    text.replaceWithText ("not a picture");
    const auto empty = work.get().getChildFile ("empty.png");
    empty.create();
    const auto bitmap = work.get().getChildFile ("old.bmp");
    // Begins with the two letters a BMP begins with, but nothing after them decodes.
    bitmap.replaceWithText ("BM not decodable here");

    // The path comes from presets, host projects and clipboard texts: it may name a FIFO (whose
    // opening waits for a writer) or a device that never ends.
    const auto fifo = work.get().getChildFile ("cover.png");
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToFifo = work.get().getChildFile ("link.png");
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));
    const auto linkToZeros = work.get().getChildFile ("zeros.png");
    // Read to its end, this link would give bytes without end.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZeros, true));

    // Kilobytes on disk, but more pixels than the panel decodes.
    const auto tooManyPixels = work.get().getChildFile ("huge.png");
    const auto hugePng = vesk::test::blankPng (6145, 4096);
    ASSERT_TRUE (tooManyPixels.replaceWithData (hugePng.getData(), hugePng.getSize()));

    // A good picture followed by padding that decoders pass over, up to the bytes the panel
    // reads and one past them.
    const auto padded = [&] (const char* name, juce::int64 size)
    {
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        // Growing the block with zero fill pads the copy of good.png with zero bytes up to the
        // given size.
        bytes.setSize ((size_t) size, true);
        const auto file = work.get().getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    const auto atTheCap = padded ("full.png", PhotoComponent::maxPhotoFileBytes);
    // At exactly maxPhotoFileBytes the file still decodes; one byte more and the fallback shows.
    const auto tooLong = padded ("long.png", PhotoComponent::maxPhotoFileBytes + 1);

    struct Case { const char* name; juce::String path; bool decodes; };
    const Case cases[] {
        { "a PNG", good.getFullPathName(), true },
        { "a damaged PNG", damaged.getFullPathName(), false },
        { "text named .jpg", text.getFullPathName(), false },
        { "an empty file", empty.getFullPathName(), false },
        { "a BMP", bitmap.getFullPathName(), false },
        { "a missing file", work.get().getChildFile ("gone.png").getFullPathName(), false },
        { "a folder", work.get().getFullPathName(), false },
        { "no path", "", false },
        { "a relative path", "photos/x.png", false },
        { "a FIFO", fifo.getFullPathName(), false },
        { "a link to a FIFO", linkToFifo.getFullPathName(), false },
        { "a link to /dev/zero", linkToZeros.getFullPathName(), false },
        { "a PNG of 6145 x 4096 pixels", tooManyPixels.getFullPathName(), false },
        { "a file of as many bytes as are read", atTheCap.getFullPathName(), true },
        { "a file one byte longer", tooLong.getFullPathName(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each call runs under a guard on the FIFO and must return without waiting for a writer,
        // whatever the path.
        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(),
                                                           [&] { panel.showPhotoFile (c.path, fallback); }));

        if (c.decodes)
        {
            // A decoded picture keeps its 300 width, sets the ratio to 300 / 600 = 0.5 and gets a
            // background covering the whole panel.
            EXPECT_EQ (panel.photo.getWidth(), 300);
            EXPECT_DOUBLE_EQ (panel.aspectRatio, 0.5);
            EXPECT_EQ (panel.background.getBounds(), panel.getLocalBounds());
        }
        else
        {
            // On refusal the photo shares the fallback's pixel data and no background is made.
            EXPECT_EQ (panel.photo.getPixelData(), fallback.getPixelData());
            EXPECT_DOUBLE_EQ (panel.aspectRatio, 750.0 / 340.0);
            EXPECT_FALSE (panel.background.isValid());
        }

        // Enlarging must give a real size from either ratio; the second press shrinks the panel
        // again for the next case.
        leftClick();
        EXPECT_TRUE (panel.isEnlarged());
        EXPECT_GT (panel.getHeight(), 0);
        leftClick();
    }

    // An image without pixels shows nothing and keeps the ratio.
    panel.setImage (juce::Image(), true);
    EXPECT_FALSE (panel.photo.isValid());
    EXPECT_DOUBLE_EQ (panel.aspectRatio, 750.0 / 340.0);
}

TEST_F (PhotoPanel, dropsAndDragsFollowTheFirstFileThatDecides)
{
    auto audioDrags = 0;
    // Counts the reports of audio drags the panel makes through this callback.
    panel.onAudioFileDragged = [&audioDrags] { ++audioDrags; };

    struct Case { const char* name; juce::StringArray files; bool interested; int audioDragCalls; juce::String photo; };
    // The first file with a picture or audio extension decides, with extensions compared ignoring
    // case. A picture makes the panel interested; an audio file makes it uninterested and reports
    // one audio drag. Text decides nothing. A drop stores the path only when the very first file
    // is a picture, so text before a PNG stores nothing, though the drag was accepted.
    const Case cases[] {
        { "upper-case JPEG", { "/p/Room.JPEG" }, true, 0, "/p/Room.JPEG" },
        { "PNG", { "/p/a.png" }, true, 0, "/p/a.png" },
        { "BMP", { "/p/a.Bmp" }, true, 0, "/p/a.Bmp" },
        { "text first, then PNG", { "/p/readme.txt", "/p/b.png" }, true, 0, "" },
        { "WAV", { "/p/hall.wav" }, false, 1, "" },
        { "FLAC", { "/p/hall.FLAC" }, false, 1, "" },
        { "AIFF before a PNG", { "/p/hall.aiff", "/p/c.png" }, false, 1, "" },
        { "PNG before a WAV", { "/p/d.png", "/p/hall.wav" }, true, 0, "/p/d.png" },
        { "text only", { "/p/readme.txt" }, false, 0, "" },
        { "nothing", {}, false, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared each case, so a drop that stores nothing shows as an empty path.
        processor.photoFile = {};
        audioDrags = 0;

        EXPECT_EQ (panel.isInterestedInFileDrag (c.files), c.interested);
        EXPECT_EQ (audioDrags, c.audioDragCalls);

        panel.filesDropped (c.files, 5, 5);
        EXPECT_EQ (processor.photoFile, c.photo);
    }

    panel.onAudioFileDragged = nullptr;
    // Without the callback, a WAV still leaves the panel uninterested.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "/p/hall.wav" }));
}

TEST_F (PhotoPanel, unloadCallsTheOwnerWhenThereIsOne)
{
    // With no onUnload set, choosing the item does nothing and must not fail.
    panel.handleMenuResult (PhotoComponent::unloadImageItem);

    auto unloads = 0;
    panel.onUnload = [&unloads] { ++unloads; };
    panel.handleMenuResult (PhotoComponent::unloadImageItem);
    // 0, the result a dismissed menu gives, calls nothing.
    panel.handleMenuResult (0);
    EXPECT_EQ (unloads, 1);
}

TEST_F (PhotoPanel, paintsThePhotoInsideItsRoundedFrame)
{
    // A picture of exactly the compact size, filling the 411 x 184 panel.
    panel.setImage (makePicture (411, 184), true);
    const auto compact = vesk::test::snapshot (panel);
    EXPECT_EQ (compact.getPixelAt (0, 0).getAlpha(), 0);                       // the rounded top corner
    EXPECT_EQ (compact.getPixelAt (0, 183).getAlpha(), 255);                   // square bottom corners
    // The centre of the compact panel is painted.
    EXPECT_GT (compact.getPixelAt (205, 92).getAlpha(), 0);

    leftClick();
    const auto enlarged = vesk::test::snapshot (panel);
    // One pixel in from the enlarged panel's left edge at mid height lies on the frame, which is
    // mostly opaque and near black.
    const auto frame = enlarged.getPixelAt (1, enlarged.getHeight() / 2);
    EXPECT_GT (frame.getAlpha(), 150);
    EXPECT_LT (frame.getBrightness(), 0.1f);
}
