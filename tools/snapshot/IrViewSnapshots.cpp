/*
 * Builds boards for screenshots of the IR views: a slot's waveform, the photo panel and the
 * load-confirmation overlay. Each Board fills itself with one colour, shares one Kestra look and
 * feel with its children, and takes ownership of children added with new, deleting them in its
 * destructor. makeWaveform loads a generated decaying-noise IR into engine 0 before creating the
 * view, and can zoom it with a synthetic Ctrl+wheel event. makePhoto writes a generated PNG to the
 * temp folder and points the processor at it, lets the panel load it, then deletes the file.
 */
#include "IrViewSnapshots.h"

#include "editor/WaveformWindow.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConfirmOverlay.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/PhotoComponent.h"

#include "BinaryData.h"

#include <cmath>

namespace IrViewSnapshots
{
namespace
{
    // Shared by the IR's edit parameters and the thumbnail's fade drawing, so the drawn fades
    // match the ones applied to the IR.
    constexpr float fadeIn = 0.25f, fadeInCurve = 0.5f, fadeOut = 0.8f, fadeOutCurve = 0.9f, curveRange = 80.0f;

    /** A board of one colour in the Kestra style, holding the shown component. */
    class Board : public juce::Component
    {
    public:
        Board (int width, int height, juce::Colour fill) : colour (fill)
        {
            setLookAndFeel (&style);
            setSize (width, height);
        }

        // Children were created with new and hold a pointer to style, so each is detached from it
        // before deleteAllChildren frees them.
        ~Board() override
        {
            for (auto* child : getChildren())
                child->setLookAndFeel (nullptr);

            deleteAllChildren();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

    private:
        kestra::KestraLookAndFeel style;
        juce::Colour colour;
    };

    /** Two seconds of stereo noise decaying by 60 dB. */
    juce::AudioBuffer<float> makeDecayingNoise (double sampleRate)
    {
        // Two seconds of samples, e.g. 96000 at 48 kHz.
        const auto numSamples = (int) (2.0 * sampleRate);
        juce::AudioBuffer<float> ir (2, numSamples);
        // A fixed seed makes every run produce the same noise, so pictures compare equal between
        // runs.
        juce::Random random (20240611);

        for (int i = 0; i < numSamples; ++i)
        {
            // The envelope is 10^(-3i/N): 1 at the start, 10^-1.5 ≈ 0.032 (-30 dB) halfway, and
            // 10^-3 (-60 dB) at the end.
            const auto envelope = std::pow (10.0f, -3.0f * (float) i / (float) numSamples);

            for (int c = 0; c < 2; ++c)
                ir.setSample (c, i, envelope * (random.nextFloat() * 2.0f - 1.0f));
        }

        return ir;
    }

    // Builds a one-click event with the component as both source and target, and position as the
    // press position as well.
    juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now,
                 position, now, 1, false };
    }

    /** A landscape picture with a horizon, hills and a sun. */
    juce::Image makeLandscape()
    {
        juce::Image picture (juce::Image::RGB, 1200, 760, true);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b4a6f), 0.0f, 0.0f, juce::Colour (0xffe8a86b), 0.0f, 480.0f, false));
        g.fillAll();
        g.setColour (juce::Colour (0xfff6d98c));
        g.fillEllipse (780.0f, 260.0f, 150.0f, 150.0f);

        juce::Path hills;
        hills.startNewSubPath (0.0f, 520.0f);
        hills.cubicTo (300.0f, 400.0f, 600.0f, 600.0f, 1200.0f, 470.0f);
        hills.lineTo (1200.0f, 760.0f);
        hills.lineTo (0.0f, 760.0f);
        hills.closeSubPath();
        g.setColour (juce::Colour (0xff24352c));
        g.fillPath (hills);
        return picture;
    }
} // namespace

std::unique_ptr<juce::Component> makeWaveform (VeskConvolver2AudioProcessor& processor, float zoom)
{
    constexpr double rate = 48000.0;
    const auto parameters = kestra::IrEditParameters::fromValues (false, false, false, 0, -1.0f, 0.5f, 0.0f, 1.0f, fadeIn,
                                                                  fadeInCurve, fadeOut, fadeOutCurve, 20000.0f, 0.707f);
    processor.engines[0]->loadImpulseResponse (makeDecayingNoise (rate), rate, rate, 512.0, -1.0f, parameters);

    auto board = std::make_unique<Board> (415, 220, juce::Colour (0xff1e2020));
    // Owned by the board through its destructor's deleteAllChildren.
    auto* view = new WaveformWindow (processor, 0);
    board->addAndMakeVisible (view);
    view->setBounds (2, 2, 411, 185);
    view->showProcessedIr();
    view->thumbnail->setFades (fadeIn, fadeInCurve, fadeOut, fadeOutCurve, curveRange);

    // Zoom levels of 1 or below leave the view unzoomed.
    if (zoom > 1.0f)
    {
        // A wheel with Ctrl held over the end of the fade-in: that point stays put.
        const auto mouseX = fadeIn * (float) view->getWidth();
        juce::MouseWheelDetails wheel {};
        // Wheel travel grows with the log of the zoom: 2 gives about 3.01 and 10 gives 10.
        wheel.deltaY = 10.0f * std::log10 (zoom);
        view->thumbnail->mouseWheelMove (eventAt (*view->thumbnail, { mouseX, 90.0f }, juce::ModifierKeys::ctrlModifier), wheel);
    }

    return board;
}

std::unique_ptr<juce::Component> makePhoto (VeskConvolver2AudioProcessor& processor, bool enlarged)
{
    const auto photoFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-snapshot-photo.png");
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (makeLandscape(), png);
    // Written to a fixed name in the temp folder, replacing any file from an earlier run.
    photoFile.replaceWithData (png.getData(), png.getDataSize());
    processor.photoFile = photoFile.getFullPathName();

    auto board = std::make_unique<Board> (1100, 700, juce::Colour (0xff232c38));
    auto* panel = new PhotoComponent (processor);
    board->addAndMakeVisible (panel);
    panel->compactBounds = { 12, 92, 411, 184 };
    panel->setBounds (panel->compactBounds);

    const auto defaultPhoto = juce::ImageCache::getFromMemory (BinaryData::off_png, BinaryData::off_pngSize);
    panel->setImage (defaultPhoto, false);
    panel->showPhotoFile (processor.photoFile, defaultPhoto);
    // The file is removed right after showPhotoFile, so the panel has to have read it during that
    // call.
    photoFile.deleteFile();

    if (enlarged)
        panel->mouseDown (eventAt (*panel, { 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));

    return board;
}

std::unique_ptr<juce::Component> makeConfirmOverlay (VeskConvolver2AudioProcessor&)
{
    auto board = std::make_unique<Board> (1080, 262, juce::Colour (0xff1f2020));
    auto* overlay = new ConfirmOverlay ("You are loading a full preset!",
                                        "Do you want to load just the IR into IR2 instead?\nYou can change this behavior in the Settings.",
                                        {}, "Load IR", "Load Preset", "Don't ask again");
    board->addAndMakeVisible (overlay);
    overlay->setBounds (board->getLocalBounds());
    // Set without notification so the "Don't ask again" box only shows as ticked.
    overlay->toggle.setToggleState (true, juce::dontSendNotification);
    return board;
}
} // namespace IrViewSnapshots
