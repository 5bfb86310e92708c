#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/EmbeddedPicture.h"

juce::String VeskConvolver2AudioProcessor::extractEmbeddedPicture (const juce::File& irFile, bool searchInside)
{
    if (! searchForPhotos || ! kestra::isRegularFile (irFile))
        return {};

    if (searchInside)
    {
        juce::FileInputStream stream (irFile);
        juce::File extracted;

        // The first embedded image that can be written wins; the rest of the file is not read.
        if (stream.openedOk()
            && EmbeddedPicture::findEmbeddedImages (stream, [&] (const juce::Image& image)
                                                    {
                                                        extracted = EmbeddedPicture::writeExtractedPicture (image, kestra::getTempFolder (globalSettings));
                                                        return extracted != juce::File();
                                                    }))
            return extracted.getFullPathName();
    }

    return EmbeddedPicture::findPictureNextTo (irFile).getFullPathName();
}
