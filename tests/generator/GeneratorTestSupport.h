#pragma once

#include <gtest/gtest.h>

#include "generator/IrGeneration.h"
#include "generator/RenderedIrFile.h"
#include "processor/GlobalSettings.h"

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
} // namespace vesk::test
