#include "generator/BackgroundProcess.h"
#include "generator/SpaceSimulatorMainComponent.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/ChangeCounter.h"

#include "SpaceSimTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace roomEditorTests
{
// The room editor: its bindings to the room engine's tree, the limits it keeps, the change
// messages it sends, the position plane's mouse handling and its layout.

namespace
{
using namespace vesk::test::spacesim;
using vesk::test::ChangeCounter;
using Editor = SpaceSimulatorMainComponent;

constexpr int editorWidth = 783, editorHeight = 223; // its bounds on the SPACE SIM page

struct RoomEditor : ::testing::Test
{
    BackgroundProcess engine;
    std::unique_ptr<Editor> editor;

    Editor& open()
    {
        editor = std::make_unique<Editor> (engine);
        editor->setBounds (0, 0, editorWidth, editorHeight);
        return *editor;
    }

    double value (const char* key) const { return (double) valueOf (engine.params, key); }

    juce::Slider& roomSlider (int axis) { return editor->roomSection->sliders[(size_t) axis]; }
    juce::Slider& sourceSlider (int axis) { return editor->sourceSection->sliders[(size_t) axis]; }
};

/** Counts the calls a slider makes to its listeners. */
struct SliderCalls : juce::Slider::Listener
{
    explicit SliderCalls (juce::Slider& s) : slider (s) { slider.addListener (this); }
    ~SliderCalls() override { slider.removeListener (this); }
    void sliderValueChanged (juce::Slider*) override { ++count; }

    juce::Slider& slider;
    int count = 0;
};
} // namespace

TEST_F (RoomEditor, openingLimitsTheStoredRoomToTheControls)
{
    // The engine's default room: 10 x 10 x 10 m, the listener at z = 6, outside the room.
    open();

    // The room sliders snap to their 0.0001 m steps (single precision), which turns 10 into
    // 9.99999977; the listener moves to the room's half length, written to the tree.
    EXPECT_NEAR (value ("room_z"), 9.99999977, 1.0e-7);
    EXPECT_LE (value ("listener_z"), value ("room_z") * 0.5);
    EXPECT_NEAR (value ("listener_z"), 5.0, 1.0e-5);
    EXPECT_NEAR (value ("listener_y"), 3.0, 1.0e-4);

    struct Case
    {
        juce::var stored;
        double shown;
    };

    const Case depths[] { { 0, 1.0 }, { 25, 25.0 }, { 60, 50.0 }, { 1, 1.0 } };

    for (const auto& c : depths)
    {
        SCOPED_TRACE (c.stored.toString());
        editor.reset();
        setValue (engine.params, "reflection_depth", c.stored);
        open();
        EXPECT_EQ (value ("reflection_depth"), c.shown);
        EXPECT_EQ (editor->depthControl->slider.getValue(), c.shown);
    }
}

TEST_F (RoomEditor, changingTheRoomKeepsSourceAndListenerInside)
{
    setValue (engine.params, "source_x", -3.0);
    setValue (engine.params, "listener_x", 4.5);
    open();

    SliderCalls sourceCalls (sourceSlider (0));
    ChangeCounter changes (*editor);

    roomSlider (0).setValue (4.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("source_x"), -2.0, 1.0e-4);
    EXPECT_NEAR (value ("listener_x"), 2.0, 1.0e-4);
    EXPECT_GE (value ("source_x"), -value ("room_x") * 0.5 - 1.0e-6);
    EXPECT_EQ (editor->plane.roomSize[0], 4.0f);

    // The move of the room counts; the re-ranging of the positions does not.
    EXPECT_EQ (sourceCalls.count, 0);
    EXPECT_EQ (changes.deliver(), 1);

    roomSlider (0).setValue (10.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("source_x"), -2.0, 1.0e-4);
    EXPECT_NEAR (sourceSlider (0).getMinimum(), -5.0, 1.0e-4);
}

TEST_F (RoomEditor, editsSendOneChangeMessageEachAndOutsideChangesNone)
{
    open();
    ChangeCounter changes (*editor);

    struct Edit
    {
        const char* name;
        std::function<void (Editor&)> apply;
        int messages;
    };

    const Edit edits[] {
        { "room size", [] (Editor& e) { e.roomSection->sliders[1].setValue (7.0, juce::sendNotificationSync); }, 1 },
        { "source position", [] (Editor& e) { e.sourceSection->sliders[2].setValue (1.5, juce::sendNotificationSync); }, 1 },
        { "listener position", [] (Editor& e) { e.listenerSection->sliders[0].setValue (-1.0, juce::sendNotificationSync); }, 1 },
        { "reflection depth", [] (Editor& e) { e.depthControl->slider.setValue (12.0, juce::sendNotificationSync); }, 1 },
        { "STEREO", [] (Editor& e) { e.stereoButton.triggerClick(); }, 1 },
        { "LATE REFLECTIONS", [] (Editor& e) { e.lateReflectionsButton.triggerClick(); }, 1 },
        { "material", [] (Editor& e) { e.materialSwitch->selectors[0].setSelectedId (3, juce::sendNotificationSync); }, 0 },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        const auto before = changes.deliver();
        edit.apply (*editor);
        pumpPending();
        EXPECT_EQ (changes.deliver() - before, edit.messages);
    }

    EXPECT_EQ (value ("reflection_depth"), 12.0);
    EXPECT_FALSE ((bool) valueOf (engine.params, "spatial_mode"));
    EXPECT_FALSE ((bool) valueOf (engine.params, "late_reflections"));
    EXPECT_EQ ((int) valueOf (engine.params, "wall_5_mat"), 2);

    // A room recalled from elsewhere moves the controls and sends nothing.
    juce::ValueTree recalled ("params");
    const std::pair<const char*, juce::var> values[] { { "room_x", 20.0 }, { "listener_x", 1.25 }, { "reflection_depth", 7 },
                                                       { "spatial_mode", true }, { "late_reflections", true } };

    for (const auto& [key, v] : values)
        recalled.appendChild (juce::ValueTree (key, { { "value", v } }), nullptr);

    const auto before = changes.deliver();
    engine.setParameters (recalled, true);
    pumpPending();

    EXPECT_EQ (changes.deliver(), before);
    EXPECT_NEAR (roomSlider (0).getValue(), 20.0, 1.0e-5);
    EXPECT_NEAR (editor->listenerSection->sliders[0].getValue(), 1.25, 1.0e-5);
    EXPECT_EQ (editor->depthControl->slider.getValue(), 7.0);
    EXPECT_TRUE (editor->stereoButton.getToggleState());
    EXPECT_TRUE (editor->lateReflectionsButton.getToggleState());
}

TEST_F (RoomEditor, thePlanePicksDragsAndWheelsTheNearestMarker)
{
    open();
    auto& plane = editor->plane;
    auto& listener = editor->listenerSection->sliders;
    auto& source = editor->sourceSection->sliders;

    listener[0].setValue (1.0);
    listener[1].setValue (1.0);
    listener[2].setValue (0.0);
    source[0].setValue (-2.0);
    source[1].setValue (-1.0);
    source[2].setValue (0.5);

    const auto listenerAt = plane.markerCentre ({ 1.0f, 1.0f, 0.0f });
    const auto sourceAt = plane.markerCentre ({ -2.0f, -1.0f, 0.5f });

    struct Press
    {
        const char* name;
        juce::Point<float> at;
        int selected;
    };

    const Press presses[] {
        { "on the listener", listenerAt, 1 },
        { "7 and 5 pixels off the source", sourceAt + juce::Point<float> (7.0f, 5.0f), 0 },
        { "8 and 5 pixels off the source", sourceAt + juce::Point<float> (8.0f, 5.0f), -1 },
        { "between them", (listenerAt + sourceAt) * 0.5f, -1 },
    };

    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.name);
        plane.mouseDown (mouseEventAt (plane, press.at));
        EXPECT_EQ (plane.selectedIndex, press.selected);
    }

    // With nothing picked the wheel does nothing.
    const auto sourceZ = value ("source_z"), listenerZ = value ("listener_z");
    plane.mouseWheelMove (mouseEventAt (plane, {}), { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (value ("source_z"), sourceZ);
    EXPECT_EQ (value ("listener_z"), listenerZ);

    // Two markers at one place: the later one, the listener, wins.
    source[0].setValue (1.0);
    source[1].setValue (1.0);
    plane.mouseDown (mouseEventAt (plane, listenerAt));
    EXPECT_EQ (plane.selectedIndex, 1);
    source[0].setValue (-2.0);
    source[1].setValue (-1.0);

    // A drag far past the room's right edge pins x at the half width; z stays.
    plane.mouseDown (mouseEventAt (plane, sourceAt));
    ASSERT_EQ (plane.selectedIndex, 0);
    plane.mouseDrag (mouseEventAt (plane, { sourceAt.x + 1000.0f, sourceAt.y }));
    EXPECT_NEAR (value ("source_x"), value ("room_x") * 0.5, 1.0e-4);
    EXPECT_NEAR (value ("source_y"), -1.0, 0.01);
    EXPECT_EQ (value ("source_z"), sourceZ);
    plane.mouseUp (mouseEventAt (plane, { sourceAt.x + 1000.0f, sourceAt.y }));

    // After the release the source stays picked: the wheel moves its z by twice the wheel's
    // delta, never less than 0.001.
    struct Wheel
    {
        const char* name;
        juce::MouseWheelDetails details;
        double zChange;
    };

    const Wheel wheels[] {
        { "up", { 0.0f, 0.25f, false, false, false }, 0.5 },
        { "down", { 0.0f, -0.25f, false, false, false }, -0.5 },
        { "a tiny step", { 0.0f, 0.0001f, false, false, false }, 0.001 },
        { "sideways", { 0.5f, 0.1f, false, false, false }, -1.0 },
        { "reversed", { 0.0f, 0.25f, true, false, false }, -0.5 },
        { "none", { 0.0f, 0.0f, false, false, false }, 0.0 },
    };

    for (const auto& wheel : wheels)
    {
        SCOPED_TRACE (wheel.name);
        const auto before = value ("source_z");
        plane.mouseWheelMove (mouseEventAt (plane, {}), wheel.details);
        EXPECT_NEAR (value ("source_z") - before, wheel.zChange, 2.0e-4);
    }

    // The wheel stops at the walls.
    for (int i = 0; i < 50; ++i)
        plane.mouseWheelMove (mouseEventAt (plane, {}), { 0.0f, 1.0f, false, false, false });

    EXPECT_NEAR (value ("source_z"), value ("room_z") * 0.5, 1.0e-4);
}

TEST_F (RoomEditor, layoutPlacesTheControlsWhereThePageExpectsThem)
{
    open();

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &editor->plane, { 6, 6, 211, 211 } },
        { editor->sourceSection.get(), { 227, 4, 178, 103 } },
        { editor->listenerSection.get(), { 227, 115, 178, 103 } },
        { editor->roomSection.get(), { 403, 4, 178, 103 } },
        { editor->materialSwitch.get(), { 423, 111, 178, 103 } },
        { editor->depthControl.get(), { 595, 11, 186, 49 } },
        { &editor->lateReflectionsButton, { 595, 69, 186, 24 } },
        { &editor->stereoButton, { 595, 98, 186, 24 } },
        { &editor->partnerLink, { 677, 185, 106, 35 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    // The plane fits the room's larger side to 78 % of its height.
    const auto largest = juce::jmax (editor->plane.roomSize[0], editor->plane.roomSize[1]);
    EXPECT_NEAR (editor->plane.scale, 211.0f / largest * Editor::planeZoom, 1.0e-3f);

    const juce::StringArray roomAxes { editor->roomSection->axisLabels[0].getText(), editor->roomSection->axisLabels[1].getText(),
                                       editor->roomSection->axisLabels[2].getText() };
    EXPECT_EQ (roomAxes, juce::StringArray ({ "W", "H", "L" }));
    EXPECT_EQ (editor->listenerSection->axisLabels[2].getText(), " Z");
}

// A host may restore its state on a thread of its own: the room reaches the tree, and so the
// editor's listeners, only on the message thread.
TEST (RoomEditorState, aRoomRestoredOffTheMessageThreadArrivesOnIt)
{
    VeskConvolver2AudioProcessor source;
    setValue (source.roomSimulator->params, "room_x", 21.5);
    setValue (source.roomSimulator->params, "listener_x", 2.5);
    setValue (source.roomSimulator->params, "wall_1_mat", 3);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    VeskConvolver2AudioProcessor processor;
    auto& engine = *processor.roomSimulator;
    Editor editor (engine);
    editor.setBounds (0, 0, editorWidth, editorHeight);
    waitUntil ([&engine] { return ! engine.isTimerRunning(); });

    struct ThreadProbe : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            ++calls;
            offThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
        }

        std::atomic<int> calls { 0 }, offThread { 0 };
    } probe;

    engine.params.addListener (&probe);

    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    EXPECT_EQ (probe.calls.load(), 0);
    EXPECT_TRUE (waitUntil ([&] { return std::abs (editor.roomSection->sliders[0].getValue() - 21.5) < 1.0e-5; }));
    EXPECT_NEAR (editor.listenerSection->sliders[0].getValue(), 2.5, 1.0e-5);
    EXPECT_EQ (editor.materialSwitch->selectors[4].getSelectedId(), 4);
    EXPECT_GT (probe.calls.load(), 0);
    EXPECT_EQ (probe.offThread.load(), 0);

    // The engine applies the restored room again for a while, on the message thread too.
    EXPECT_TRUE (waitUntil ([&engine] { return ! engine.isTimerRunning(); }));
    EXPECT_EQ (probe.offThread.load(), 0);
    engine.params.removeListener (&probe);
}
} // namespace roomEditorTests
