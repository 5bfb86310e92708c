#include "editor/EQWrapperEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include "support/EqWindowPart.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

// The EQ editor of a slot, on a real processor: where its components are made, the two
// directions between parameters and graph, the overlay, and a window that comes and goes.

namespace
{
using Processor = VeskConvolver2AudioProcessor;

/** A processor whose editor has opened once, with slot 1's EQ in a window. */
struct EqEditorTest : ::testing::Test
{
    Processor p;
    EQWrapperEditor* eq = nullptr;
    std::unique_ptr<vesk::test::EqWindowPart> window;

    EqEditorTest()
    {
        delete p.createEditor();
        eq = p.eqEditors[0].get();
        window = std::make_unique<vesk::test::EqWindowPart> (p, 0);
    }

    juce::RangedAudioParameter& parameter (const juce::String& name)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (vesk::test::parameterNamed (p, name + " 1"));
    }

    /** The parameter's value in its own units (Hz, dB, Q). */
    double plain (const juce::String& name)
    {
        auto& param = parameter (name);
        return param.convertFrom0to1 (param.getValue());
    }

    /** Every EQ parameter at its default but those given, in Hz, dB or Q. */
    void setOnly (const std::vector<std::pair<const char*, float>>& settings)
    {
        for (const auto* name : { "EQ HighPass Freq", "EQ Band1 Freq", "EQ Band2 Freq", "EQ Band3 Freq", "EQ LowPass Freq",
                                  "EQ HighPass Q", "EQ Band1 Q", "EQ Band2 Q", "EQ Band3 Q", "EQ LowPass Q",
                                  "EQ Band1 Gain", "EQ Band2 Gain", "EQ Band3 Gain" })
            parameter (name).setValueNotifyingHost (parameter (name).getDefaultValue());

        for (const auto& [name, value] : settings)
            parameter (name).setValueNotifyingHost (parameter (name).convertTo0to1 (value));
    }
};

/** What the EQ does to a sine of that frequency, in dB, measured on a copy of it after it has
    settled for the time given. */
double heardDb (EqSection section, double frequencyHz, double rate, double settleSeconds)
{
    const auto settle = (int) (settleSeconds * rate), length = (int) rate / 2;
    double in = 0.0, out = 0.0;

    for (int i = 0; i < settle + length; ++i)
    {
        const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate));
        auto left = x, right = x;
        section.processSample (left, right, i % 256);

        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) left * left;
        }
    }

    return 10.0 * std::log10 (out / in);
}

/** The highest point of the whole chain's drawn curve, or its lowest, read on the graph's axes. */
struct DrawnPoint
{
    double frequencyHz, levelDb;
};

DrawnPoint drawnExtreme (FilterGraph& graph, bool highest)
{
    std::optional<juce::Point<float>> extreme;
    auto subPaths = 0;

    // The stroke's first sub-path is the curve, the second the 0 dB line.
    for (juce::Path::Iterator it (graph.getCurve (-1).stroke); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath && ++subPaths > 1)
            break;

        if (! extreme || (highest ? it.y1 < extreme->y : it.y1 > extreme->y))
            extreme = juce::Point<float> (it.x1, it.y1);
    }

    return { graph.frequencyForX (extreme->x), graph.gainForY (extreme->y) };
}

/** The rightmost x of any point of a path. */
float rightmostX (const juce::Path& path)
{
    auto rightmost = std::numeric_limits<float>::lowest();

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath)
            rightmost = std::max (rightmost, it.x1);

    return rightmost;
}

juce::MouseEvent dotEvent (juce::Component& dot, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &dot, &dot, now, { 7.0f, 7.0f }, now, 1, false };
}

void drag (EQWrapperEditor& eq, int band, juce::Point<float> offset)
{
    auto& dot = eq.graph.getControl (band).dot;
    dot.mouseDown (dotEvent (dot, { 7.0f, 7.0f }));
    dot.mouseDrag (dotEvent (dot, juce::Point<float> (7.0f, 7.0f) + offset));
}

/** Records the host notices of one parameter: values and gesture ends. */
struct HostLog : juce::AudioProcessorListener
{
    int index;
    juce::StringArray events;

    explicit HostLog (int parameterIndex) : index (parameterIndex) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == index)
            events.add ("value " + juce::String (v));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { if (i == index) events.add ("begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { if (i == index) events.add ("end"); }
};
} // namespace

//==============================================================================
TEST (EqEditorOwnership, aProcessorBuiltOffTheMessageThreadMakesNoComponentAndNeedsNoMessageLoop)
{
    // The message thread waits for the construction, as some hosts do: a constructor that
    // needed the message thread would never finish.
    auto promise = std::make_shared<std::promise<std::unique_ptr<Processor>>>();
    auto built = promise->get_future();
    std::thread ([promise] { promise->set_value (std::make_unique<Processor>()); }).detach();
    ASSERT_EQ (built.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    auto p = built.get();

    for (const auto& editor : p->eqEditors)
        EXPECT_EQ (editor, nullptr);

    // The first editor makes them on the message thread; later editors find the same ones.
    delete p->createEditor();
    const auto* first = p->eqEditors[0].get();
    const auto* second = p->eqEditors[1].get();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    delete p->createEditor();
    EXPECT_EQ (p->eqEditors[0].get(), first);
    EXPECT_EQ (p->eqEditors[1].get(), second);
}

TEST_F (EqEditorTest, parameterValuesPlaceTheBandsAsTheParametersReadThem)
{
    struct Case { float frequency, gain, q; };

    for (const auto c : { Case { 0.0f, 0.0f, 0.0f }, Case { 0.3f, 0.25f, 0.5f }, Case { 0.62f, 0.9f, 0.2f }, Case { 1.0f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.frequency << ", " << c.gain << ", " << c.q);
        parameter ("EQ Band2 Freq").setValueNotifyingHost (c.frequency);
        parameter ("EQ Band2 Gain").setValueNotifyingHost (c.gain);
        parameter ("EQ Band2 Q").setValueNotifyingHost (c.q);
        eq->updateCurves();

        const auto& graph = eq->graph;
        EXPECT_LE (std::abs (graph.xForFrequency (graph.getBandFrequency (2)) - graph.xForFrequency (plain ("EQ Band2 Freq"))), 1.0f);
        EXPECT_LE (std::abs (graph.yForGain (graph.getBandGain (2)) - graph.yForGain (plain ("EQ Band2 Gain"))), 1.0f);
        EXPECT_FLOAT_EQ (graph.getBandQ (2), (float) plain ("EQ Band2 Q"));

        // The drawn curve is the band at those values: its peak gain at its frequency.
        EXPECT_NEAR (graph.bandMagnitudeDb (2, plain ("EQ Band2 Freq")), plain ("EQ Band2 Gain"), 0.01);
    }
}

TEST_F (EqEditorTest, aDraggedBandWritesItsParametersAndTheRefreshRedrawsItFromThem)
{
    for (const auto offset : { juce::Point<float> (-40.0f, -30.0f), juce::Point<float> (2000.0f, -900.0f), juce::Point<float> (-2000.0f, 900.0f) })
    {
        SCOPED_TRACE (offset.toString());
        eq->updateCurves();
        drag (*eq, 2, offset);

        const auto& graph = eq->graph;
        EXPECT_NEAR (plain ("EQ Band2 Freq"), graph.getBandFrequency (2), graph.getBandFrequency (2) * 1.0e-4);
        EXPECT_NEAR (plain ("EQ Band2 Gain"), graph.getBandGain (2), 1.0e-4);
        EXPECT_NEAR (plain ("EQ Band2 Q"), graph.getBandQ (2), 1.0e-4);

        for (const auto* name : { "EQ Band2 Freq", "EQ Band2 Gain" })
        {
            EXPECT_GE (parameter (name).getValue(), 0.0f);
            EXPECT_LE (parameter (name).getValue(), 1.0f);
        }

        const auto dotBefore = graph.getControl (2).dot.getBounds();
        eq->updateCurves();
        EXPECT_LE (std::abs (graph.getControl (2).dot.getX() - dotBefore.getX()), 1);
        EXPECT_LE (std::abs (graph.getControl (2).dot.getY() - dotBefore.getY()), 1);
    }

    // Past the ends: exactly the ends of the parameters.
    drag (*eq, 2, { 2000.0f, -900.0f });
    EXPECT_EQ (parameter ("EQ Band2 Freq").getValue(), 1.0f);
    EXPECT_EQ (parameter ("EQ Band2 Gain").getValue(), 1.0f);
}

TEST_F (EqEditorTest, theEndsOfTheHighPassAndLowPassRangesAreNoFilterAtAll)
{
    struct Case { const char* parameter; float value; int band; bool flat; };
    const Case cases[] { { "EQ HighPass Freq", 0.0f, 0, true }, { "EQ HighPass Freq", 1.0f, 0, false },
                         { "EQ LowPass Freq", 1.0f, 4, true }, { "EQ LowPass Freq", 0.5f, 4, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.parameter << " " << c.value);
        parameter (c.parameter).setValueNotifyingHost (c.value);
        eq->updateCurves();

        for (const auto f : { 20.0, 1000.0, 19000.0 })
        {
            const auto db = eq->graph.bandMagnitudeDb (c.band, f);

            if (c.flat)
            {
                EXPECT_NEAR (db, 0.0, 1.0e-9);
            }
            else if (f == 1000.0)
            {
                EXPECT_LT (db, -1.0);
            }
        }
    }
}

// The graph is worked out at the rate the audio runs at, from the filters the audio runs: a
// curve made for another rate is off by up to 15 dB near the top of the range at 96 kHz. Below
// 44.1 kHz a band asked for at 20 kHz runs at the top the rate allows, 20 kHz in proportion to
// 44.1 kHz (10 kHz at 22.05 kHz), and the graph draws it there.
TEST_F (EqEditorTest, theGraphDrawsTheLevelTheAudioHasAtTheHostRate)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings; // parameter and its value in Hz, dB or Q
        double readAt;        // at most 45 % of the rate; 0 for the top of the range at the rate
        double settleSeconds; // ten time constants of the band's slowest mode
        double peakDb;        // what a band read at its top must give there, or NaN
    };

    const auto none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { "low-pass 4.8 kHz", { { "EQ LowPass Freq", 4800.0f } }, 20000.0, 0.1, none },
        { "band 3 at 18.5 kHz, +24 dB, Q 10", { { "EQ Band3 Freq", 18500.0f }, { "EQ Band3 Gain", 24.0f }, { "EQ Band3 Q", 10.0f } }, 18000.0, 0.1, none },
        { "band 1 at 20 Hz, +24 dB, Q 10", { { "EQ Band1 Freq", 20.0f }, { "EQ Band1 Gain", 24.0f }, { "EQ Band1 Q", 10.0f } }, 20.0, 26.0, none },
        { "high-pass 12 kHz, Q 4", { { "EQ HighPass Freq", 12000.0f }, { "EQ HighPass Q", 4.0f } }, 9000.0, 0.1, none },
        { "band 3 at 20 kHz, +24 dB, Q 10", { { "EQ Band3 Freq", 20000.0f }, { "EQ Band3 Gain", 24.0f }, { "EQ Band3 Q", 10.0f } }, 0.0, 0.2, 24.0 },
        { "low-pass 19.9 kHz, Q 10", { { "EQ LowPass Freq", 19900.0f }, { "EQ LowPass Q", 10.0f } }, 0.0, 0.2, none },
    };

    for (const auto rate : { 22050.0, 32000.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            setOnly (c.settings);

            p.prepareToPlay (rate, 256);
            eq->updateCurves();
            const auto readAt = c.readAt > 0.0 ? std::min (c.readAt, 0.45 * rate) : std::min (20000.0, 20000.0 * rate / 44100.0);
            const auto drawn = eq->graph.totalMagnitudeDb (readAt);

            const auto heard = heardDb (p.eqSections[0], readAt, rate, c.settleSeconds);
            EXPECT_NEAR (drawn, heard, 0.1) << c.name << " at " << rate << " Hz, read at " << readAt << " Hz: drawn "
                                            << drawn << " dB, heard " << heard << " dB";

            if (! std::isnan (c.peakDb))
            {
                EXPECT_NEAR (drawn, c.peakDb, 0.1) << c.name << " at " << rate << " Hz: drawn " << drawn << " dB at " << readAt << " Hz";
            }
        }
    }

    EXPECT_EQ (eq->spectroscope->getSampleRate(), 96000.0);
}

// A narrow band near the top of the range is narrower than a pixel of the axis at low rates
// (about 100 Hz wide at 10 kHz at 22.05 kHz, where the bilinear transform squeezes it): the
// drawn curve must still reach its peak or dip where the audio has it, at the height the audio
// gives it there. Nothing is heard above half the rate, and nothing is drawn there.
TEST_F (EqEditorTest, theDrawnCurvePeaksWhereAndAsHighAsTheAudioAndStopsAtHalfTheRate)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings; // parameter and its value in Hz, dB or Q
        double extremeDb;     // the level the audio has at the band's peak or dip
    };

    // A resonant low-pass of Q 10 peaks at Q / sqrt (1 - 1 / (4 Q^2)): +20.0 dB.
    const Case cases[] {
        { "band 3 at the top, +24 dB, Q 10", { { "EQ Band3 Freq", 20000.0f }, { "EQ Band3 Gain", 24.0f }, { "EQ Band3 Q", 10.0f } }, 24.0 },
        { "band 3 at the top, -24 dB, Q 10", { { "EQ Band3 Freq", 20000.0f }, { "EQ Band3 Gain", -24.0f }, { "EQ Band3 Q", 10.0f } }, -24.0 },
        { "band 2 at 1.1 kHz, -24 dB, Q 10", { { "EQ Band2 Freq", 1100.0f }, { "EQ Band2 Gain", -24.0f }, { "EQ Band2 Q", 10.0f } }, -24.0 },
        { "low-pass at 19.9 kHz, Q 10", { { "EQ LowPass Freq", 19900.0f }, { "EQ LowPass Q", 10.0f } }, 20.0 * std::log10 (10.0 / std::sqrt (0.9975)) },
    };

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            setOnly (c.settings);
            p.prepareToPlay (rate, 256);
            eq->updateCurves();

            auto& graph = eq->graph;
            const auto drawn = drawnExtreme (graph, c.extremeDb > 0.0);
            const auto heard = heardDb (p.eqSections[0], drawn.frequencyHz, rate, 0.2);

            // The height drawn is the one heard at the frequency drawn, and that frequency is the
            // band's own: a tenth of a decibel off its top is within a few hertz of it.
            EXPECT_NEAR (drawn.levelDb, heard, 0.1) << "drawn at " << drawn.frequencyHz << " Hz";
            EXPECT_NEAR (heard, c.extremeDb, 0.1) << "drawn at " << drawn.frequencyHz << " Hz: " << drawn.levelDb << " dB";

            const auto nyquistX = rate / 2.0 < graph.highFrequency ? graph.xForFrequency (rate / 2.0) : (float) graph.getWidth();
            const auto& curve = graph.getCurve (-1);
            EXPECT_LE (rightmostX (curve.stroke), nyquistX + 1.0e-3f);
            EXPECT_LE (rightmostX (curve.fill), nyquistX + 1.0e-3f);
        }
    }
}

TEST_F (EqEditorTest, turningTheEqOffDimsItAndKeepsPressesFromTheDots)
{
    eq->updateCurves();
    EXPECT_FALSE (eq->disabledOverlay.isVisible());

    parameter ("EQ Enable").setValueNotifyingHost (0.0f);
    eq->updateCurves();
    EXPECT_TRUE (eq->disabledOverlay.isVisible());
    EXPECT_FALSE (eq->enableButton.getToggleState());

    const auto dotCentre = eq->graph.getControl (2).dot.getBounds().getCentre() + eq->graph.getControl (2).getPosition();
    EXPECT_EQ (eq->getComponentAt (dotCentre), &eq->disabledOverlay);
    EXPECT_EQ (eq->getComponentAt (eq->enableButton.getBounds().getCentre()), &eq->enableButton);   // to turn it on again

    parameter ("EQ Enable").setValueNotifyingHost (1.0f);
    eq->updateCurves();
    EXPECT_FALSE (eq->disabledOverlay.isVisible());
    EXPECT_EQ (eq->getComponentAt (dotCentre), &eq->graph.getControl (2).dot);
}

TEST_F (EqEditorTest, theEnableButtonWritesItsParameterInOneGesture)
{
    auto& enable = parameter ("EQ Enable");
    HostLog log (enable.getParameterIndex());
    p.addListener (&log);

    eq->enableButton.setToggleState (false, juce::dontSendNotification);
    eq->buttonClicked (&eq->enableButton);
    p.removeListener (&log);

    EXPECT_EQ (enable.getValue(), 0.0f);
    EXPECT_EQ (log.events, juce::StringArray ({ "begin", "value 0", "end" }));
}

TEST_F (EqEditorTest, aLayoutChangeRedrawsEveryBandAtTheNextRefresh)
{
    eq->updateCurves();
    std::array<float, EQWrapperEditor::numParameters> cleared;
    cleared.fill (-1.0f);
    EXPECT_NE (eq->lastValues, cleared);

    eq->setSize (500, 300);
    EXPECT_EQ (eq->lastValues, cleared);

    eq->updateCurves();
    const auto& graph = eq->graph;
    EXPECT_LE (std::abs (graph.xForFrequency (graph.getBandFrequency (3)) - graph.xForFrequency (plain ("EQ Band3 Freq"))), 1.0f);
}

//==============================================================================
TEST_F (EqEditorTest, aWindowThatClosedHearsNoMoreOfTheEnableButton)
{
    // The window hears the button's lock commands while it shows the editor.
    auto& button = eq->enableButton;
    const auto lock = kestra::ControlCommands::numbersFor (kestra::ControlCommands::Kind::button).lock;
    button.handleMenuResult (lock);
    ASSERT_TRUE (vesk::test::pumpUntil ([this] { return window->messages.size() == 1; }));
    EXPECT_EQ (window->messages[0], kestra::ControlCommands::lockUpdateMessage);
    EXPECT_TRUE (p.spectroscopeFeeds[0].isDisplayRunning());

    // Opened and closed three times, as a host does.
    for (int session = 0; session < 3; ++session)
    {
        window.reset();
        EXPECT_EQ (eq->getParentComponent(), nullptr);
        EXPECT_FALSE (p.spectroscopeFeeds[0].isDisplayRunning());

        delete p.createEditor();
        window = std::make_unique<vesk::test::EqWindowPart> (p, 0);
        EXPECT_EQ (eq->getParentComponent(), window.get());
    }

    window.reset();

    // A lock command now reaches no window (under ASan, a destroyed one would be reported).
    button.handleMenuResult (kestra::ControlCommands::numbersFor (kestra::ControlCommands::Kind::button).unlock);
    button.handleMenuResult (lock);
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (vesk::test::pumpUntil ([done] { return *done; }));
    EXPECT_TRUE (button.locked);
}
