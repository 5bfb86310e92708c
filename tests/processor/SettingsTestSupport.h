#pragma once

#include "processor/GlobalSettings.h"
#include "support/SettingsWorker.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vesk::test
{
/** The file's bytes, as they are. */
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string ((const char*) bytes.getData(), bytes.getSize());
}

/** The text in UTF-16 after its byte-order mark, as another program may write a settings file. */
inline std::string utf16 (const char* utf8, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    const auto text = juce::String::fromUTF8 (utf8);

    for (const auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
    {
        const auto high = (char) (*unit >> 8), low = (char) (*unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }

    return bytes;
}

/** A temporary folder that serves as XDG_DATA_HOME for one test. What the settings worker
    still writes there goes in before the folder goes: a later test's folder may get its name. */
struct DataHome
{
    ~DataHome()
    {
        EXPECT_TRUE (settingsWorkerIdle());

        // A failed write nobody took is told to whoever asks next, in another test: it is said here.
        for (const auto& problem : kestra::takeSettingsSaveProblems())
            ADD_FAILURE() << "a settings write failed and nobody asked: " << problem.file.getFullPathName() << ": " << problem.reason;
    }

    ScopedTempFolder folder;
    ScopedEnvironment xdg { "XDG_DATA_HOME", folder.get().getFullPathName() };

    juce::File settingsFolder() const { return folder.get().getChildFile ("Merrowvale/Settings"); }
    juce::File productFile() const { return settingsFolder().getChildFile ("VeskConvolver2.mvs"); }
    juce::File makerFile() const { return settingsFolder().getChildFile ("Merrowvale.mvs"); }

    void writeProductFile (const juce::String& text) const
    {
        settingsFolder().createDirectory();
        ASSERT_TRUE (productFile().replaceWithText (text));
    }

    /** The names of the files in the settings folder, hidden ones included, but for the
        settings lock's files, which stay there for good. */
    juce::StringArray filesBesideTheLocks() const
    {
        juce::StringArray names;

        for (const auto& file : settingsFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (! file.getFileName().endsWith (".lock"))
                names.add (file.getFileName());

        names.sort (false);
        return names;
    }
};
} // namespace vesk::test
