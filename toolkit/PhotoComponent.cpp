/*
 * Shows the preset's photo and lets the user change it. Pictures are read only from absolute paths
 * to regular files under a byte limit, and are decoded under a pixel cap. setImage stores the
 * photo and its aspect ratio and can add a blurred, stretched backdrop. Left clicks switch between
 * the owner's compactBounds and a centred rectangle from getEnlargedBounds. The menu's Load item
 * and file drops both only write the processor's photoFile; showing the new picture is left to the
 * caller of showPhotoFile.
 */
#include "toolkit/PhotoComponent.h"

#include "engine/RegularFile.h"
#include "processor/ImageDecoding.h"
#include "processor/IrFileTypes.h"
#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
const juce::StringArray& imageExtensions()
{
    static const juce::StringArray extensions { ".png", ".jpg", ".jpeg", ".bmp" };
    return extensions;
}

/** The picture in the file, or an invalid image when there is none that decodes. The path may
    come from any preset, host project or clipboard text, so only a regular file is opened. */
juce::Image readPicture (const juce::String& path)
{
    // Relative paths are refused before any file is touched, so none resolves against the working
    // directory.
    if (! juce::File::isAbsolutePath (path))
        return {};

    juce::MemoryBlock data;

    // Anything that is not a regular file, or is larger than the limit, yields an invalid image.
    if (! kestra::readRegularFile (juce::File (path), PhotoComponent::maxPhotoFileBytes, data))
        return {};

    return ImageDecoding::decode (data.getData(), data.getSize(), PhotoComponent::maxPhotoPixels);
}

bool hasPixels (const juce::Image& image)
{
    // Both sides must be positive, because setImage divides the width by the height for the aspect
    // ratio.
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0;
}
} // namespace

PhotoComponent::PhotoComponent (VeskConvolver2AudioProcessor& owner)
    : processor (owner)
{
    setBufferedToImage (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    menu.addItem (loadImageItem, "Load Image", true, false);
    menu.addItem (unloadImageItem, "Unload Image", true, false);
}

PhotoComponent::~PhotoComponent()
{
    // Detaches the look and feel from the component and its menu, and destroys any open chooser
    // before the other members go.
    setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
    chooser.reset();
}

bool PhotoComponent::isImageFile (const juce::String& path)
{
    return FileTypes::hasExtension (path, imageExtensions());
}

void PhotoComponent::setImage (const juce::Image& image, bool withBackground)
{
    // An empty image clears both layers but leaves aspectRatio alone, so the enlarged size still
    // follows the last photo.
    if (! hasPixels (image))
    {
        photo = {};
        background = {};
        repaint();
        return;
    }

    aspectRatio = (double) image.getWidth() / (double) image.getHeight();
    photo = image;
    background = {};

    // The backdrop is made at the current size, so none is made while a side is zero. resized
    // doesn't rebuild it.
    if (withBackground && getWidth() > 0 && getHeight() > 0)
    {
        background = image.rescaled (getWidth(), getHeight(), juce::Graphics::mediumResamplingQuality);
        // A 15-tap Gaussian kernel applied in place over the whole backdrop.
        juce::ImageConvolutionKernel kernel (15);
        kernel.createGaussianBlur (7.0f);
        kernel.applyToImage (background, background, background.getBounds());
    }

    repaint();
}

void PhotoComponent::showPhotoFile (const juce::String& path, const juce::Image& fallback)
{
    const auto picture = readPicture (path);

    // A picture that fails to decode falls back to the given image, and that image never gets a
    // backdrop.
    if (hasPixels (picture))
        setImage (picture, true);
    else
        setImage (fallback, false);
}

juce::Rectangle<int> PhotoComponent::getEnlargedBounds (juce::Rectangle<int> parentBounds) const
{
    const auto compactWidth = (float) compactBounds.getWidth();
    const auto compactHeight = (float) compactBounds.getHeight();
    const auto parentWidth = (float) parentBounds.getWidth();
    const auto parentHeight = (float) parentBounds.getHeight();

    // Take compact 400 x 160, a parent of 1100 x 700 and aspect 1.5. The width is min(1080, 1000)
    // = 1000 and the height for it is 666.7, which is under 680, so the result is 1000 x 666 at
    // (50, 16). With aspect 0.5 the height for the width would be 2000, so the height becomes 680
    // and the width 340, which puts the panel at (380, 10).
    auto width = juce::jmin (parentWidth - 20.0f, 2.5f * compactWidth);
    const auto heightForWidth = width / (float) aspectRatio;
    auto height = heightForWidth;

    // A very wide photo keeps the compact height, so the panel never gets shorter. At aspect 10
    // the height for the width is 100, so 160 is used, and the photo is then centred inside with
    // bands.
    if (compactHeight > heightForWidth)
    {
        height = compactHeight;
    }
    else if (heightForWidth > parentHeight - 20.0f)
    {
        height = parentHeight - 20.0f;
        width *= height / heightForWidth;
    }

    return { (int) ((parentWidth - width) * 0.5f), (int) ((parentHeight - height) * 0.5f), (int) width, (int) height };
}

void PhotoComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The menu is asynchronous, and the SafePointer drops the result if this component is
        // deleted before the user picks.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<PhotoComponent> (this)] (int result)
                            {
                                if (safe != nullptr)
                                    safe->handleMenuResult (result);
                            });
        return;
    }

    // While compact with no parent, a left click does nothing.
    if (isEnlarged())
        setBounds (compactBounds);
    else if (auto* parent = getParentComponent())
        setBounds (getEnlargedBounds (parent->getLocalBounds()));
}

void PhotoComponent::handleMenuResult (int id)
{
    if (id == loadImageItem)
        loadImage();
    else if (id == unloadImageItem && onUnload)
        onUnload();
}

void PhotoComponent::loadImage()
{
    const auto current = processor.photoFile;
    // The chooser opens in the current photo's folder when the stored path is absolute.
    const auto startFolder = juce::File::isAbsolutePath (current) ? juce::File (current).getParentDirectory() : juce::File();
    // Kept as a member because launchAsync returns at once, and the chooser must live until its
    // callback runs.
    chooser = std::make_unique<juce::FileChooser> ("Load Image", startFolder, FileTypes::getChooserPatterns (imageExtensions()), true);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<PhotoComponent> (this)] (const juce::FileChooser& chosen)
                          {
                              // A cancel gives an empty path, which is ignored. A chosen file goes
                              // through filesDropped, so the same extension check applies.
                              const auto path = chosen.getResult().getFullPathName();

                              if (safe != nullptr && path.isNotEmpty())
                                  safe->filesDropped (juce::StringArray (path), 0, 0);
                          });
}

void PhotoComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path clip;

    // The enlarged panel has a border and a clip inset by 2 pixels. The compact one rounds only
    // its top corners.
    if (isEnlarged())
    {
        g.setColour (juce::Colour (0xff000000));
        g.drawRoundedRectangle (1.0f, 1.0f, bounds.getWidth() - 2.0f, bounds.getHeight() - 2.0f, 3.0f, 1.5f);
        clip.addRoundedRectangle (getLocalBounds().reduced (2).toFloat(), 4.0f);
    }
    else
    {
        clip.addRoundedRectangle (0.0f, 0.0f, bounds.getWidth(), bounds.getHeight(), 4.5f, 4.5f, true, true, false, false);
    }

    g.reduceClipRegion (clip);
    g.fillAll (juce::Colour (0xff1e2020));

    if (background.isValid())
        g.drawImage (background, bounds, juce::RectanglePlacement::stretchToFit);

    // The photo is scaled to fit within the bounds with its proportions kept, over the backdrop or
    // the plain fill.
    if (photo.isValid())
        g.drawImage (photo, bounds, juce::RectanglePlacement::centred);
}

void PhotoComponent::resized()
{
    // Called on each resize, so the popup menu tracks the component's current look and feel.
    menu.setLookAndFeel (&getLookAndFeel());
}

bool PhotoComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Files are checked in order and the first match decides. An image accepts the drag; an
    // accepted audio file tells the owner and then refuses; other files are skipped.
    for (const auto& file : files)
    {
        if (isImageFile (file))
            return true;

        if (IrFileTypes::isAccepted (file))
        {
            if (onAudioFileDragged)
                onAudioFileDragged();

            return false;
        }
    }

    return false;
}

void PhotoComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first file counts, and only if it has an image extension. Its path is stored here,
    // not read.
    if (! files.isEmpty() && isImageFile (files[0]))
        processor.photoFile = files[0];
}
