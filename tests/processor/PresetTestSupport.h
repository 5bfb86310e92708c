#pragma once

#include "ProcessorTestHelpers.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vesk::test
{
/** Answers for the person: records every prompt, file choice and clipboard use, and lets the
    test answer them later, as the desktop's asynchronous boxes would. */
struct FakeUserInteraction : UserInteraction
{
    struct Prompt
    {
        int slot;
        juce::String title, message;
        std::function<void (bool)> answer;
    };

    struct Choice
    {
        juce::String title;
        juce::File folder;
        juce::String patterns;
        std::function<void (const juce::File&)> chosen;
    };

    void showMissingIrPrompt (int slot, const juce::String& title, const juce::String& message,
                              std::function<void (bool)> answer) override
    {
        prompts.push_back ({ slot, title, message, std::move (answer) });
    }

    void chooseIrFile (std::unique_ptr<juce::FileChooser>&, const juce::String& title, const juce::File& folder,
                       const juce::String& patterns, std::function<void (const juce::File&)> chosen) override
    {
        choices.push_back ({ title, folder, patterns, std::move (chosen) });
    }

    void showNotice (const juce::String& title, const juce::String& message) override
    {
        notices.push_back (title + ": " + message);
    }

    void copyText (const juce::String& text) override { clipboard = text; }
    juce::String getText() override { return clipboard; }

    std::vector<Prompt> prompts;
    std::vector<Choice> choices;
    std::vector<juce::String> notices;
    juce::String clipboard;
};

/** A processor whose questions go to a FakeUserInteraction. */
struct PresetFixture
{
    PresetFixture()
    {
        auto owned = std::make_unique<FakeUserInteraction>();
        person = owned.get();
        processor->setUserInteraction (std::move (owned));
    }

    std::unique_ptr<VeskConvolver2AudioProcessor> processor = std::make_unique<VeskConvolver2AudioProcessor>();
    FakeUserInteraction* person = nullptr;
};

/** Writes a short stereo WAV file (creating its folder) and returns it. */
inline juce::File writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return writeWavFile (file, makeNoise (2, 64, 64), 48000.0, 24);
}

/** The host state as bytes. */
inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The host state of a sound that plays the file's convolution alone, in IR 1. */
inline juce::MemoryBlock stateOfOneIr (const juce::File& ir)
{
    PresetFixture source;
    source.processor->setIrPath (0, ir.getFullPathName());
    hearOnlyIrOne (*source.processor);
    return stateOf (*source.processor);
}

/** A linked sound holds slot 1's values in slot 2's linked parameters, as the plug-in keeps it:
    sets them so while "IR Link" is on. */
inline void linkSlotTwoWhileLinked (VeskConvolver2AudioProcessor& processor)
{
    if (processor.irLinkParameter->isOn())
        for (const auto row : VeskConvolver2AudioProcessor::irLinkRows)
            processor.slotParameters[(size_t) row][1]->setValueNotifyingHost (processor.slotParameters[(size_t) row][0]->getValue());
}

/** Moves every parameter but "Snapshot" off its default: choices by one entry (a real text,
    not a "-" placeholder), the rest to a seeded value in 0..1. */
inline void setOffDefault (VeskConvolver2AudioProcessor& processor, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* p : processor.getParameters())
    {
        if (p == processor.snapshotParameter)
            continue;

        if (auto* choice = dynamic_cast<kestra::KestraParameterChoice*> (p))
        {
            const auto count = choice == processor.convolutionModeParameter ? processor.convolutionModeCount
                                                                             : choice->getChoices().size();
            const auto index = (choice->getIndex() + 1 + random.nextInt (count - 1)) % count;
            choice->setValueNotifyingHost (choice->getNormalisableRange().convertTo0to1 ((float) index));
        }
        else
        {
            p->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());
        }
    }

    linkSlotTwoWhileLinked (processor);
}

/** Moves every parameter off its default (seeded) and gives both slots an IR file, written
    into folder as "One.wav" and "Two.wav", which it returns. */
inline std::pair<juce::File, juce::File> setUpSound (VeskConvolver2AudioProcessor& processor, const juce::File& folder,
                                                     juce::int64 seed)
{
    const auto one = writeWav (folder.getChildFile ("One.wav"));
    const auto two = writeWav (folder.getChildFile ("Two.wav"));
    setOffDefault (processor, seed);
    processor.setIrPath (0, one.getFullPathName());
    processor.setIrPath (1, two.getFullPathName());
    return { one, two };
}

/** Expects every parameter but "Snapshot" of b to equal a's: choices by their text. */
inline void expectSameParameters (VeskConvolver2AudioProcessor& a, VeskConvolver2AudioProcessor& b)
{
    const auto& left = a.getParameters();
    const auto& right = b.getParameters();
    ASSERT_EQ (left.size(), right.size());

    for (int i = 0; i < left.size(); ++i)
    {
        if (left[i] == a.snapshotParameter)
            continue;

        SCOPED_TRACE (left[i]->getName (100).toStdString());

        if (dynamic_cast<kestra::KestraParameterChoice*> (left[i]) != nullptr)
            EXPECT_EQ (right[i]->getCurrentValueAsText(), left[i]->getCurrentValueAsText());
        else
            EXPECT_NEAR (right[i]->getValue(), left[i]->getValue(), 1.0e-6f);
    }
}

/** A preset document with the given "STATE" attributes (and "Version" unless legacy). */
inline std::unique_ptr<juce::XmlElement> makeDocument (const juce::StringPairArray& stateAttributes, bool legacy = false)
{
    auto root = std::make_unique<juce::XmlElement> (legacy ? "VeskConvolver_SETTINGS" : "VeskConvolver2_SETTINGS");
    auto* state = root->createNewChildElement ("STATE");

    for (const auto& key : stateAttributes.getAllKeys())
        state->setAttribute (key, stateAttributes[key]);

    if (! legacy)
        state->setAttribute ("Version", "2.4.0");

    return root;
}

inline juce::File writePresetFile (const juce::File& file, const juce::XmlElement& document)
{
    file.getParentDirectory().createDirectory();
    document.writeTo (file);
    return file;
}

/** The parameter of that display name with its range. */
inline juce::RangedAudioParameter* rangedNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameterNamed (processor, name));
    EXPECT_NE (parameter, nullptr) << name;
    return parameter;
}
} // namespace vesk::test
