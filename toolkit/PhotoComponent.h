#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VeskConvolver2AudioProcessor;

/** The preset's photo over the waveform area. Compact, it fills the bounds its owner gives it;
    a left click enlarges it, centred in its parent and keeping the photo's proportions, and the
    next left click makes it compact again. A right click offers "Load Image" and "Unload
    Image"; PNG, JPEG and BMP files may be dropped on it.

    A chosen or dropped picture only becomes the processor's photo path; the owner, which
    watches that path, loads the picture (showPhotoFile) and hands it over. [message thread] */
class PhotoComponent : public juce::Component,
                       public juce::FileDragAndDropTarget
{
public:
    explicit PhotoComponent (VeskConvolver2AudioProcessor&);
    ~PhotoComponent() override;

    /** Shows the image; withBackground also draws a blurred copy, stretched, behind it. An image
        without pixels shows nothing and keeps the aspect ratio. */
    void setImage (const juce::Image& image, bool withBackground);

    /** Shows the picture in the file, with a blurred background, when it decodes; otherwise (no
        path, a relative one, no regular file, a damaged file, a type that does not decode, a
        file or picture above maxPhotoFileBytes or maxPhotoPixels) the fallback without one.
        Only regular files are opened, so a FIFO or a device never blocks or floods the message
        thread; pictures are decoded by the processor's guarded decoders, so damaged data only
        fails to decode. */
    void showPhotoFile (const juce::String& path, const juce::Image& fallback);

    /** Where the panel goes when enlarged from the compact state, inside a parent of that size:
        2.5 times the compact width at most (and 20 pixels less than the parent), the height
        from the aspect ratio, no lower than the compact height and no higher than 20 pixels
        less than the parent (the width then shrinks with it); centred. */
    juce::Rectangle<int> getEnlargedBounds (juce::Rectangle<int> parentBounds) const;

    /** Whether the panel is anywhere but on its compact bounds. (A tall photo enlarges to a
        panel narrower than the compact one, so the width alone cannot tell.) */
    bool isEnlarged() const noexcept { return getBounds() != compactBounds; }

    /** Acts on a menu item: 1 "Load Image", 2 "Unload Image". */
    void handleMenuResult (int id);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Whether the path ends in ".png", ".jpg", ".jpeg" or ".bmp", in any letter case. */
    static bool isImageFile (const juce::String& path);

    enum MenuItem { loadImageItem = 1, unloadImageItem };

    /** The largest photo file read. A camera's JPEG of the largest size decoded stays well
        below it; the file is read on the message thread, so a larger one is refused. */
    static constexpr juce::int64 maxPhotoFileBytes = 16 * 1024 * 1024;

    /** The largest photo decoded, in pixels: a 24-megapixel camera frame (6000 x 4000) fits.
        The panel shows at most about 1100 x 700 design pixels, so more only costs memory
        (4 bytes a pixel) and decoding time on the message thread. */
    static constexpr juce::int64 maxPhotoPixels = (juce::int64) 6144 * 4096;

    /** Called when an audio file is dragged over the panel, so the owner can uncover the view below. */
    std::function<void()> onAudioFileDragged;
    /** Called by "Unload Image". */
    std::function<void()> onUnload;

    juce::Image photo;
    juce::Image background;                 // blurred copy of the photo, or null
    juce::Rectangle<int> compactBounds;     // in the parent's coordinates, set by the owner
    double aspectRatio = 4.0;               // width / height of the photo
    juce::PopupMenu menu;

private:
    void loadImage();

    VeskConvolver2AudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhotoComponent)
};
