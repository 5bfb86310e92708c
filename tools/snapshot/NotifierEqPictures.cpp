/*
 * Builds two picture components for screenshots: slot 1's EQ editor and the notification panel.
 * EqEditorPicture sets named EQ parameters on the processor, optionally prepares it at a host
 * rate, and updates the curves. It then highlights a band, feeds a synthetic spectrum, and moves
 * the EQ editor out of a test window part into itself. The editor belongs to the processor, so the
 * picture only detaches it. NotificationPicture draws a badge and a notification panel holding
 * three entries, with animations cut short so the layout is final.
 */
#include "NotifierEqPictures.h"

#include "support/EqWindowPart.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/KestraTopNotificationAmount.h"
#include "toolkit/NotificationWindow.h"
#include "toolkit/PluginNotifications.h"

#include <vector>

namespace
{
/** Slot 1's EQ editor in the window's EQ area, shaped by its parameters, over a spectrum of
    noise and a sine fed through the slot's feed. */
class EqEditorPicture : public juce::Component
{
public:
    EqEditorPicture (VeskConvolver2AudioProcessor& processor, const EqPicture& picture)
    {
        setSize (vesk::test::EqWindowPart::bounds.getWidth(), vesk::test::EqWindowPart::bounds.getHeight());
        // Runs before the window part is built over slot 0.
        processor.createEqEditors();
        window = std::make_unique<vesk::test::EqWindowPart> (processor, 0);

        // A shape with every band in use, or one peak near the top of the range (band 3 at
        // 18.5 kHz, +24 dB, Q 10), whose curve depends most on the rate.
        const std::vector<std::pair<const char*, float>> shaped {
            { "EQ HighPass Freq 1", 0.25f }, { "EQ Band1 Freq 1", 0.3f }, { "EQ Band1 Gain 1", 0.38f }, { "EQ Band1 Q 1", 0.35f },
            { "EQ Band2 Freq 1", 0.56f }, { "EQ Band2 Gain 1", 0.68f }, { "EQ Band3 Freq 1", 0.78f }, { "EQ Band3 Gain 1", 0.58f },
            { "EQ LowPass Freq 1", 0.92f }
        };
        const std::vector<std::pair<const char*, float>> topPeak {
            { "EQ Band3 Freq 1", 0.98068f }, { "EQ Band3 Gain 1", 1.0f }, { "EQ Band3 Q 1", 1.0f }
        };

        // topPeak sets only band 3's frequency, gain and Q; otherwise every band's values from
        // shaped are used.
        for (const auto& [name, value] : picture.topPeak ? topPeak : shaped)
            setParameter (processor, name, value);

        setParameter (processor, "EQ Enable 1", picture.enabled ? 1.0f : 0.0f);

        // A rate of zero or less skips prepareToPlay and leaves the processor as it was.
        if (picture.hostRate > 0.0)
            processor.prepareToPlay (picture.hostRate, 512);

        auto& eq = *processor.eqEditors[0];
        eq.updateCurves();
        eq.graph.highlightVisible = true;
        eq.graph.highlightedBand = picture.topPeak ? 3 : 2;
        eq.graph.getControl (eq.graph.highlightedBand).dot.hover = true;
        feedSpectrum (processor.spectroscopeFeeds[0], *eq.spectroscope);

        // Drawn here, where the window would draw it.
        window->removeChildComponent (&eq);
        addAndMakeVisible (eq);
        eq.setTopLeftPosition (0, 0);
    }

    ~EqEditorPicture() override
    {
        // Detaches the processor's EQ editor so this component does not hold it as a child when
        // destroyed.
        removeAllChildren();
    }

    /** The EQ panel's colour behind it all. */
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e2020)); }

private:
    // Matches names truncated to 100 characters, sets every parameter with that name, and does
    // nothing if none match.
    static void setParameter (VeskConvolver2AudioProcessor& processor, const char* name, float value)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (100) == name)
                parameter->setValueNotifyingHost (value);
    }

    /** Pink-ish noise and a 3 kHz sine through the feed, a few display ticks apart. */
    static void feedSpectrum (SpectroscopeFeed& feed, SpectroscopeComponent& display)
    {
        juce::Random random (7);
        juce::AudioBuffer<float> block (2, SpectroscopeFeed::frameSize);
        float low = 0.0f;
        int position = 0;

        // Three frames, each pushed to the feed and then drawn by calling the display's timer
        // callback directly.
        for (int frame = 0; frame < 3; ++frame)
        {
            for (int i = 0; i < block.getNumSamples(); ++i, ++position)
            {
                // A one-pole low-pass: low moves 5% of the way toward each new white sample,
                // giving a spectrum that falls with frequency.
                low += 0.05f * (random.nextFloat() * 2.0f - 1.0f - low);
                // position keeps counting across frames, so the 3 kHz sine stays continuous at the
                // feed's sample rate.
                const auto sine = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * position / feed.getSampleRate());
                const auto s = 0.3f * low + 0.02f * (random.nextFloat() * 2.0f - 1.0f) + sine;
                block.setSample (0, i, s);
                block.setSample (1, i, s);
            }

            feed.pushSamples (block, block.getNumSamples());
            display.timerCallback();
        }
    }

    std::unique_ptr<vesk::test::EqWindowPart> window;
};

class NotificationPicture : public juce::Component
{
public:
    NotificationPicture()
    {
        setSize (1100, 190);
        setLookAndFeel (&style);

        badge.setBounds (999, 11, 11, 16);
        // Three unread notifications shown on the badge.
        badge.count = 3;
        addAndMakeVisible (badge);

        panel.setBounds (getLocalBounds());
        panel.setAnchorPosition (1006, 17);
        addAndMakeVisible (panel);

        panel.addEntry ("New Version Available: v.2.5.0", "Log in to your account to download the new version.",
                        kestra::PluginNotifications::accountPage, kestra::NotificationKinds::update);
        panel.addEntry ("Notifications are up to date", "There is nothing new for you.", "#", kestra::NotificationKinds::status);
        panel.addEntry ("Factory bank", "Twelve new rooms for the space simulator.", "#", "news");
        // Lays out the entries just added; the following call finishes any animations so the
        // picture shows them settled.
        panel.updateLayout (1);
        panel.animator.cancelAllAnimations (true);
        // Marks the first entry hovered, as if the pointer were over it.
        panel.list.entries[0]->isHovered = true;
    }

    // The panel and badge are destroyed after this body, so style is detached from the board
    // first.
    ~NotificationPicture() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e2020));
        g.setColour (juce::Colour (0xff2a2e33));
        g.fillRoundedRectangle (960.0f, 6.0f, 130.0f, 40.0f, 6.0f);
    }

private:
    kestra::KestraLookAndFeel style; // the editor's, as the window hands it to the panel
    kestra::KestraTopNotificationAmount badge;
    kestra::NotificationWindow panel { 300 };
};
} // namespace

std::unique_ptr<juce::Component> makeEqEditorPicture (VeskConvolver2AudioProcessor& processor, const EqPicture& picture)
{
    return std::make_unique<EqEditorPicture> (processor, picture);
}

std::unique_ptr<juce::Component> makeNotificationPicture (VeskConvolver2AudioProcessor&)
{
    return std::make_unique<NotificationPicture>();
}
