#include "HostedPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// What the host sees of values the plug-in sets by itself, of its texts and of its program.

namespace vesk::vst3host
{
namespace
{
/** The slot parameters that IR Link mirrors, without their slot number. */
const char* const linkedNames[] { "Pre-Delay", "Gain", "Pitch", "Start", "End", "Fade In", "Fade In Curve",
                                  "Fade Out", "Fade Out Curve", "Reverse", "Phase Invert" };

juce::AudioProcessorParameter& named (juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto* parameter = test::parameterNamed (instance, name);

    if (parameter == nullptr)
        throw std::runtime_error ("no parameter " + name.toStdString());

    return *parameter;
}

juce::AudioProcessorParameter& linked (juce::AudioPluginInstance& instance, size_t row, int slot)
{
    return named (instance, juce::String (linkedNames[row]) + " " + juce::String (slot));
}

bool isSwitch (size_t row)
{
    return juce::String (linkedNames[row]) == "Reverse" || juce::String (linkedNames[row]) == "Phase Invert";
}

std::vector<float> hostValuesOfSlot (juce::AudioPluginInstance& instance, int slot)
{
    std::vector<float> values;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
        values.push_back (linked (instance, row, slot).getValue());

    return values;
}

bool near (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-6f)
            return false;

    return a.size() == b.size();
}

/** Counts the gestures the plug-in opens and closes on host parameters, and keeps what the
    host heard in order: "(" beginEdit, "v" performEdit, ")" endEdit. They arrive on the
    plug-in's message thread. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { add ('v'); }

    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begins : ends)++;
        add (starting ? '(' : ')');
    }

    void add (char kind)
    {
        const std::scoped_lock lock (mutex);
        heard += kind;
    }

    std::string getHeard() const
    {
        const std::scoped_lock lock (mutex);
        return heard;
    }

    /** Whether the host heard one gesture or more, each holding one value or more, and no value
        outside a gesture: "(v)", "(vvv)(v)". */
    bool heardValuesOnlyInsideGestures() const
    {
        const auto text = getHeard();

        if (text.empty())
            return false;

        for (size_t open = 0; open < text.size();)
        {
            const auto close = text.find_first_not_of ('v', open + 1);

            if (text[open] != '(' || close == std::string::npos || close == open + 1 || text[close] != ')')
                return false;

            open = close + 1;
        }

        return true;
    }

    std::atomic<int> begins { 0 }, ends { 0 };
    mutable std::mutex mutex;
    std::string heard;
};

/** Sets every parameter but "Snapshot" and the framework's bypass to a seeded value, as a host
    would, and lets the plug-in take them up and settle. */
void setSeededSound (juce::AudioPluginInstance& instance, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (100) != "Snapshot")
            parameter->setValueNotifyingHost ((float) random.nextInt (11) / 10.0f);

    ASSERT_TRUE (playUntil (instance, [&instance] { return hostShowsPluginValues (instance); }));
}
} // namespace

// IR Link mirrors slot 1 into slot 2 on the audio thread; the host's controller follows, each
// value within a gesture (beginEdit, performEdit, endEdit in this order), and unlinking gives
// it slot 2's own values back.
TEST (Vst3HostValues, irLinkEditsReachTheController)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        linked (*instance, row, 1).setValueNotifyingHost (isSwitch (row) ? 1.0f : 0.31f + 0.05f * (float) row);
        linked (*instance, row, 2).setValueNotifyingHost (isSwitch (row) ? 0.0f : 0.13f + 0.03f * (float) row);
    }

    ASSERT_TRUE (playUntil (*instance, [&instance] { return hostShowsPluginValues (*instance); }));
    const auto slotOne = hostValuesOfSlot (*instance, 1);
    const auto slotTwo = hostValuesOfSlot (*instance, 2);
    ASSERT_FALSE (near (slotOne, slotTwo));

    std::vector<std::unique_ptr<GestureCounter>> gestures;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        gestures.push_back (std::make_unique<GestureCounter>());
        linked (*instance, row, 2).addListener (gestures.back().get());
    }

    named (*instance, "IR Link").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (playUntil (*instance, [&instance, &slotOne] { return near (hostValuesOfSlot (*instance, 2), slotOne); }));
    EXPECT_TRUE (hostShowsPluginValues (*instance, Report::yes));

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        EXPECT_TRUE (pumpUntil ([&gestures, row] { return gestures[row]->ends.load() > 0; })) << linkedNames[row];
        EXPECT_EQ (gestures[row]->begins.load(), gestures[row]->ends.load()) << linkedNames[row];
        EXPECT_TRUE (gestures[row]->heardValuesOnlyInsideGestures()) << linkedNames[row] << ": " << gestures[row]->getHeard();
    }

    named (*instance, "IR Link").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (playUntil (*instance, [&instance, &slotTwo] { return near (hostValuesOfSlot (*instance, 2), slotTwo); }));
    EXPECT_TRUE (hostShowsPluginValues (*instance, Report::yes));
    EXPECT_TRUE (near (hostValuesOfSlot (*instance, 1), slotOne));

    for (size_t row = 0; row < std::size (linkedNames); ++row)
        linked (*instance, row, 2).removeListener (gestures[row].get());
}

// A project saved linked, with slot 2 still holding other values, reopens with the controller
// showing the values the sound uses, from the moment the restore returns.
TEST (Vst3HostValues, aRestoredLinkedProjectShowsTheValuesTheSoundUses)
{
    const auto source = createInstance();
    ASSERT_NE (source, nullptr);
    const auto decoded = hostStateOf (*source);
    ASSERT_NE (decoded.document, nullptr);

    auto document = *decoded.document;
    auto* state = document.getChildByName ("STATE");
    state->setAttribute ("IRLink", 1.0);
    std::vector<float> slotOne;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        const auto base = juce::String (linkedNames[row]).removeCharacters (" ");
        slotOne.push_back (isSwitch (row) ? 1.0f : 0.27f + 0.06f * (float) row);
        state->setAttribute (base + "1", (double) slotOne.back());
        state->setAttribute (base + "2", isSwitch (row) ? 0.0 : 0.11 + 0.02 * (double) row);
    }

    const auto project = decoded.withDocument (document);
    const auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), (int) project.getSize());

    EXPECT_TRUE (near (hostValuesOfSlot (*reopened, 1), slotOne));
    EXPECT_TRUE (near (hostValuesOfSlot (*reopened, 2), slotOne));
    EXPECT_TRUE (hostShowsPluginValues (*reopened, Report::yes));
}

// A snapshot recalled by the host's automation of "Snapshot" reaches the controller: every
// parameter shows the snapshot's sound.
TEST (Vst3HostValues, aSnapshotRecallReachesTheController)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    setSeededSound (*instance, 41);
    const auto snapshotSound = hostStateOf (*instance).document;
    ASSERT_NE (snapshotSound, nullptr);

    setSeededSound (*instance, 42);
    ASSERT_FALSE (hostShowsValuesOf (*instance, *snapshotSound));

    // The snapshot list travels in the host state: slot 3 (entry "3") holds the first sound.
    const auto decoded = hostStateOf (*instance);
    ASSERT_NE (decoded.document, nullptr);
    auto document = *decoded.document;
    juce::StringArray snapshots { "0", "0", juce::Base64::toBase64 (snapshotSound->toString()), "0", "0", "0", "0", "0", "0", "0" };
    document.setAttribute ("Snapshot", snapshots.joinIntoString ("|"));
    const auto withSnapshot = decoded.withDocument (document);
    instance->setStateInformation (withSnapshot.getData(), (int) withSnapshot.getSize());
    ASSERT_TRUE (hostShowsPluginValues (*instance, Report::yes));

    auto& snapshot = named (*instance, "Snapshot");
    snapshot.setValueNotifyingHost (snapshot.getValueForText ("3"));
    EXPECT_TRUE (playUntil (*instance, [&instance, &snapshotSound] { return hostShowsValuesOf (*instance, *snapshotSound); }));
    EXPECT_TRUE (hostShowsValuesOf (*instance, *snapshotSound, Report::yes));
    EXPECT_TRUE (hostShowsPluginValues (*instance, Report::yes));
}

// Whatever the host shows for a value, typed back through the host, shows the same again: at
// 20 points of every parameter's travel.
TEST (Vst3HostValues, everyShownTextSurvivesBeingTypedBack)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    constexpr int points = 20;

    for (auto* parameter : instance->getParameters())
    {
        for (int k = 0; k < points; ++k)
        {
            const auto position = (float) k / (float) (points - 1);
            const auto shown = parameter->getText (position, 1024);
            const auto typed = parameter->getValueForText (shown);
            EXPECT_EQ (parameter->getText (typed, 1024), shown)
                << parameter->getName (100) << " at " << position << " typed back as " << typed;
        }
    }
}

// Validators fail a program list whose programs have no names.
TEST (Vst3HostValues, theOneProgramHasAName)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;

    instance->getExtensions (finder);
    ASSERT_NE (finder.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    ASSERT_EQ (list.programCount, 1);

    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultTrue);
    EXPECT_EQ (root.programListId, list.id);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");

    units->release();
}
} // namespace vesk::vst3host
