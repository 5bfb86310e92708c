#pragma once

#include <gtest/gtest.h>

#include "generator/IrGeneration.h"
#include "generator/RenderedIrFile.h"
#include "processor/GlobalSettings.h"

#include <juce_data_structures/juce_data_structures.h>

// What the generator's tests compare settings and written files with, and where files go.

namespace vesk::test
{
inline void expectSameSettings (const GeneratorSettings& a, const GeneratorSettings& b)
{
    using Settings = GeneratorSettings;

    for (int p = 0; p < Settings::numParameters; ++p)
        EXPECT_EQ (a.get ((Settings::Parameter) p), b.get ((Settings::Parameter) p)) << Settings::getParameterName ((Settings::Parameter) p);

    EXPECT_EQ (a.stereo, b.stereo);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.loadIr1, b.loadIr1);
    EXPECT_EQ (a.loadIr2, b.loadIr2);
    EXPECT_EQ (a.autoGenerate, b.autoGenerate);
}

inline juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** The bytes a render of the settings must write. */
inline juce::MemoryBlock expectedFile (const GeneratorSettings& settings)
{
    return RenderedIrFile::encodeWav24 (IrGeneration::generate (settings), IrGeneration::sampleRate);
}

/** Settings whose render takes long enough to stop on the way: a 30 s tail through a 4-pole sweep. */
inline GeneratorSettings longRender()
{
    GeneratorSettings s;
    s.set (GeneratorSettings::tailLength, 1.0f);
    s.set (GeneratorSettings::tailFilterType, 1.0f / 7.0f);
    return s;
}

inline juce::File rendersFolder()
{
    kestra::GlobalSettings store;
    return kestra::getRendersFolder (store);
}

/** A room description holding the given values (the rest keep their defaults). */
inline juce::ValueTree roomTree (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::ValueTree tree ("params");

    for (const auto& [key, value] : values)
        tree.appendChild (juce::ValueTree (key, { { "value", value } }), nullptr);

    return tree;
}

/** A large, hard room: a tail of about a minute that would take long to render. */
inline juce::ValueTree largeConcreteRoom()
{
    return roomTree ({ { "room_x", 50.0 }, { "room_y", 50.0 }, { "room_z", 50.0 }, { "reflection_depth", 0 },
                       { "wall_1_mat", 0 }, { "wall_2_mat", 0 }, { "wall_3_mat", 0 }, { "wall_4_mat", 0 },
                       { "wall_5_mat", 0 }, { "wall_6_mat", 0 } });
}
} // namespace vesk::test
