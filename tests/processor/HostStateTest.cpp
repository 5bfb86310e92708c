#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"

namespace
{
using namespace vesk::test;
} // namespace

TEST (HostState, aFreshInstanceRestoresItAndSavesTheSameBytes)
{
    ScopedTempFolder temp;
    PresetFixture source;
    auto& a = *source.processor;
    const auto [ir1, ir2] = setUpSound (a, temp.get(), 3);
    a.currentPresetPath = "/banks/Rooms/Hall.mvp";
    a.bankName = "Rooms";
    a.categoryName = "Halls";
    a.presetTags = "wide";
    a.presetAuthor = "Me";
    a.presetRating = "5";
    a.parameterLockText = "Wet|Dry";
    a.lockedParameterNames = { "Wet", "Dry" };
    a.roomSimulator->params.getChildWithName ("room_y").setProperty ("value", 9.25, nullptr);
    a.storeSnapshot (1);
    const auto state = stateOf (a);

    const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (root, nullptr);
    const char* rootAttributes[] { "Preset", "Bank", "Category", "Tags", "Author", "Rating", "ParameterLock", "Snapshot" };
    ASSERT_EQ (root->getNumAttributes(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (root->getAttributeName (i), rootAttributes[i]);

    PresetFixture target;
    auto& b = *target.processor;
    b.parametersDirty = false;
    b.setStateInformation (state.getData(), (int) state.getSize());

    expectSameParameters (a, b);
    EXPECT_TRUE (b.parametersDirty.load());
    EXPECT_EQ (b.getIrPath (0), ir1.getFullPathName());
    EXPECT_EQ (b.getIrPath (1), ir2.getFullPathName());
    EXPECT_EQ (b.currentPresetPath, a.currentPresetPath);
    EXPECT_EQ (b.bankName, "Rooms");
    EXPECT_EQ (b.categoryName, "Halls");
    EXPECT_EQ (b.presetTags, "wide");
    EXPECT_EQ (b.presetAuthor, "Me");
    EXPECT_EQ (b.presetRating, "5");
    EXPECT_EQ (b.lockedParameterNames, juce::StringArray ({ "Wet", "Dry" }));
    EXPECT_EQ (b.snapshots, a.snapshots);
    EXPECT_EQ (b.roomSimulator->params.getChildWithName ("room_y").getProperty ("value").toString(), "9.25");

    EXPECT_EQ (stateOf (b), state);

    // And a fresh instance that nobody touched gives its own state back too.
    PresetFixture fresh, copy;
    const auto freshState = stateOf (*fresh.processor);
    copy.processor->setStateInformation (freshState.getData(), (int) freshState.getSize());
    EXPECT_EQ (stateOf (*copy.processor), freshState);
}

TEST (HostState, blocksThatHoldNoPresetLeaveTheStateAsItIs)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    setOffDefault (p, 5);
    p.storeSnapshot (0);
    p.parameterLockText = "Wet";
    p.lockedParameterNames = { "Wet" };
    p.bankName = "Mine";
    const auto before = stateOf (p);

    const auto truncated = juce::MemoryBlock (before.getData(), before.getSize() / 2);
    const char garbage[] = "not a state at all";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_PLUGIN_STATE"), foreign);
    auto corrupt = before;
    static_cast<char*> (corrupt.getData())[9] = '!';

    struct Case { const char* name; const void* data; int size; };
    const Case cases[] { { "empty", nullptr, 0 },
                         { "garbage", garbage, (int) sizeof (garbage) },
                         { "truncated", truncated.getData(), (int) truncated.getSize() },
                         { "negative size", before.getData(), -5 },
                         { "foreign document", foreign.getData(), (int) foreign.getSize() },
                         { "corrupt", corrupt.getData(), (int) corrupt.getSize() } };

    for (const auto& c : cases)
    {
        p.parametersDirty = false;
        p.setStateInformation (c.data, c.size);
        EXPECT_EQ (stateOf (p), before) << c.name;
        EXPECT_FALSE (p.parametersDirty.load()) << c.name;
    }
}

TEST (HostState, locksDoNotHoldAgainstTheHostState)
{
    PresetFixture source, target;
    source.processor->wetParameter->setValueNotifyingHost (0.9f);
    const auto state = stateOf (*source.processor);

    auto& p = *target.processor;
    p.lockedParameterNames = { "Wet" };
    p.parameterLockText = "Wet";
    p.wetParameter->setValueNotifyingHost (0.1f);
    p.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (p.wetParameter->getValue(), 0.9f, 1.0e-6f);
    EXPECT_TRUE (p.lockedParameterNames.isEmpty()) << "the state's own locks replace them";
    EXPECT_EQ (p.parameterLockText, "");
}

TEST (HostState, snapshotListsAreFilledToTen)
{
    struct Case { const char* text; int stored; };
    const Case cases[] { { "", 0 }, { "QUJD|0|REVG", 3 }, { "0|0|0|0|0|0|0|0|0|0|0|QUJD", 12 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PresetFixture source, target;
        auto document = source.processor->getPresetXML (false);
        document->setAttribute ("Snapshot", c.text);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*document, state);

        auto& p = *target.processor;
        p.setStateInformation (state.getData(), (int) state.getSize());

        const auto given = PresetDocument::splitList (c.text);
        ASSERT_EQ (p.snapshots.size(), juce::jmax (10, c.stored));

        for (int i = 0; i < p.snapshots.size(); ++i)
            EXPECT_EQ (p.snapshots[i], i < given.size() ? given[i] : juce::String ("0")) << i;

        EXPECT_EQ (p.snapshotText, c.text);
    }
}
