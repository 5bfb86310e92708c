#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/AudioFileCheck.h"
#include "engine/RegularFile.h"
#include "processor/EmbeddedPicture.h"

#include <map>

namespace
{
/** How many processors of the process hold each extracted picture: instances that extract the
    same picture share its file. */
struct PictureHolders
{
    juce::CriticalSection lock;
    std::map<juce::String, int> counts;
};

PictureHolders& pictureHolders()
{
    static PictureHolders holders;
    return holders;
}
} // namespace

void VeskConvolver2AudioProcessor::holdExtractedPicture (const juce::String& path)
{
    auto& holders = pictureHolders();
    const juce::ScopedLock lock (holders.lock);

    if (path == heldPicture)
        return;

    if (path.isNotEmpty())
        ++holders.counts[path];

    const auto released = std::exchange (heldPicture, path);

    if (released.isNotEmpty() && --holders.counts[released] <= 0)
    {
        holders.counts.erase (released);
        juce::File (released).deleteFile();
    }
}

juce::String VeskConvolver2AudioProcessor::extractEmbeddedPicture (const juce::File& irFile, bool searchInside)
{
    if (! searchForPhotos || ! kestra::isRegularFile (irFile))
        return {};

    if (searchInside)
    {
        // Opened once without blocking, and searched only when its chunk table is sound: a file
        // the IR loader refuses as damaged has no pictures worth trusting either.
        const auto stream = kestra::openRegularFile (irFile);
        juce::File extracted;

        // The first embedded image that can be written wins; the rest of the file is not read.
        if (stream != nullptr && kestra::AudioFileCheck::walkChunks (*stream).wasOk()
            && EmbeddedPicture::findEmbeddedImages (*stream, [&] (const juce::Image& image)
                                                    {
                                                        // A file cut short meanwhile may have given half a picture.
                                                        if (stream->getStatus().failed())
                                                            return false;

                                                        extracted = EmbeddedPicture::writeExtractedPicture (image, kestra::getTempFolder (globalSettings));
                                                        return extracted != juce::File();
                                                    }))
        {
            holdExtractedPicture (extracted.getFullPathName());
            return extracted.getFullPathName();
        }
    }

    return EmbeddedPicture::findPictureNextTo (irFile).getFullPathName();
}
