#include "NotifierEqPictures.h"

#include "editor/FilterGraph.h"
#include "editor/FilterGraphLines.h"
#include "editor/SpectroscopeComponent.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/KestraTopNotificationAmount.h"
#include "toolkit/NotificationWindow.h"
#include "toolkit/PluginNotifications.h"

namespace
{
constexpr double rate = 44100.0;

class FilterGraphPicture : public juce::Component
{
public:
    explicit FilterGraphPicture (SpectroscopeFeed& feed) : spectroscope (feed)
    {
        setSize (412, 216);
        addAndMakeVisible (lines);
        addAndMakeVisible (spectroscope);
        addAndMakeVisible (graph);

        lines.setBounds (getLocalBounds());
        graph.setBounds (getLocalBounds());
        spectroscope.setBounds (2, 0, getWidth() - 4, getHeight());
        spectroscope.setInterceptsMouseClicks (false, false);
        spectroscope.setAlpha (0.9f);
        spectroscope.setColours (juce::Colour (0xff3d6a8e).brighter (0.33f).withAlpha (0.3f),
                                 juce::Colour (0xff4d85b3).brighter (0.15f).withAlpha (0.3f));

        graph.setMaxDecibels (20.0f);

        struct Band { float frequency, gain, q; juce::IIRCoefficients biquad; };
        const Band bands[] { { 60.0f, 0.0f, 0.71f, juce::IIRCoefficients::makeHighPass (rate, 60.0, 0.71) },
                             { 200.0f, -6.0f, 1.2f, juce::IIRCoefficients::makePeakFilter (rate, 200.0, 1.2, 0.5f) },
                             { 1500.0f, 9.0f, 1.0f, juce::IIRCoefficients::makePeakFilter (rate, 1500.0, 1.0, 2.818f) },
                             { 7000.0f, 4.0f, 0.8f, juce::IIRCoefficients::makePeakFilter (rate, 7000.0, 0.8, 1.585f) },
                             { 14000.0f, 0.0f, 0.71f, juce::IIRCoefficients::makeLowPass (rate, 14000.0, 0.71) } };

        for (int b = 0; b < 5; ++b)
        {
            const auto gain = b == 0 || b == 4 ? 0.0 : 24.0;
            graph.setBandColour (b, juce::Colour (0xff3d6a8e));
            graph.setBandDragRange (b, 20.0, 20000.0, -gain, gain);
            graph.setBandQRange (b, 0.1, 10.0, 0.5);
            graph.setBand (b, bands[b].frequency, bands[b].gain, bands[b].q, -1.0f);
            graph.setBandCoefficients (b, bands[b].biquad, rate);
        }

        graph.highlightVisible = true;
        graph.highlightedBand = 2;
        graph.getControl (2).dot.hover = true;

        feedSpectrum (feed);
    }

    /** The EQ panel's colour behind it all. */
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e2020)); }

private:
    /** Pink-ish noise and a 3 kHz sine through the feed, a few display ticks apart. */
    void feedSpectrum (SpectroscopeFeed& feed)
    {
        feed.setSampleRate (rate);
        spectroscope.start();

        juce::Random random (7);
        juce::AudioBuffer<float> block (2, SpectroscopeFeed::frameSize);
        float low = 0.0f;
        int position = 0;

        for (int frame = 0; frame < 3; ++frame)
        {
            for (int i = 0; i < block.getNumSamples(); ++i, ++position)
            {
                low += 0.05f * (random.nextFloat() * 2.0f - 1.0f - low);
                const auto sine = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * position / rate);
                const auto s = 0.3f * low + 0.02f * (random.nextFloat() * 2.0f - 1.0f) + sine;
                block.setSample (0, i, s);
                block.setSample (1, i, s);
            }

            feed.pushSamples (block, block.getNumSamples());
            spectroscope.timerCallback();
        }
    }

    FilterGraphLines lines { 7, 20.0f, 20000.0f };
    SpectroscopeComponent spectroscope;
    FilterGraph graph { 5 };
};

class NotificationPicture : public juce::Component
{
public:
    explicit NotificationPicture (juce::LookAndFeel& style)
    {
        setSize (1100, 190);
        setLookAndFeel (&style);

        badge.setBounds (999, 11, 11, 16);
        badge.count = 3;
        addAndMakeVisible (badge);

        panel.setBounds (getLocalBounds());
        panel.setAnchorPosition (1006, 17);
        addAndMakeVisible (panel);

        panel.addEntry ("New Version Available: v.2.5.0", "Log in to your account to download the new version.",
                        kestra::PluginNotifications::accountPage, kestra::NotificationKinds::update);
        panel.addEntry ("Notifications are up to date", "There is nothing new for you.", "#", kestra::NotificationKinds::status);
        panel.addEntry ("Factory bank", "Twelve new rooms for the space simulator.", "#", "news");
        panel.updateLayout (1);
        panel.animator.cancelAllAnimations (true);
        panel.list.entries[0]->isHovered = true;
    }

    ~NotificationPicture() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e2020));
        g.setColour (juce::Colour (0xff2a2e33));
        g.fillRoundedRectangle (960.0f, 6.0f, 130.0f, 40.0f, 6.0f);
    }

private:
    kestra::KestraTopNotificationAmount badge;
    kestra::NotificationWindow panel { 300 };
};
} // namespace

std::unique_ptr<juce::Component> makeFilterGraphPicture (VeskConvolver2AudioProcessor& processor)
{
    return std::make_unique<FilterGraphPicture> (processor.spectroscopeFeeds[0]);
}

std::unique_ptr<juce::Component> makeNotificationPicture (VeskConvolver2AudioProcessor& processor)
{
    return std::make_unique<NotificationPicture> (*processor.editorLookAndFeel);
}
