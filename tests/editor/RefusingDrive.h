#pragma once

#include "generator/RenderedIrFile.h"
#include "support/ScopedMount.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace vesk::test
{
/** A drive that takes no render: a small tmpfs mounted at the folder (which must exist), filled
    to the last byte or made read-only. Mounting takes the superuser: without, isReady() is false
    and the test skips. */
class RefusingDrive
{
public:
    enum class Kind { full, readOnly };

    RefusingDrive (const juce::File& folder, Kind kindToMake)
        : kind (kindToMake), mount (ScopedMount::tmpfs (folder, "size=256k"))
    {
        if (! mount.isMounted())
            return;

        if (kind == Kind::readOnly)
        {
            ready = mount.remountReadOnly();
            return;
        }

        juce::FileOutputStream filler (folder.getChildFile ("filler"));
        const juce::MemoryBlock block (4096, true);

        while (filler.write (block.getData(), block.getSize()) && filler.getPosition() < (1 << 20))
            filler.flush();

        ready = true;
    }

    bool isReady() const noexcept { return ready; }

    /** What the system says when it refuses a write here. */
    juce::String reason() const { return juce::String::fromUTF8 (std::strerror (kind == Kind::full ? ENOSPC : EROFS)); }

    /** The files on the drive, the filler of a full one included. */
    juce::StringArray fileNames() const
    {
        juce::StringArray names;

        for (const auto& file : mount.mountPoint.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            names.add (file.getRelativePathFrom (mount.mountPoint));

        return names;
    }

    const Kind kind;

private:
    ScopedMount mount;
    bool ready = false;
};

/** Where a page's render goes on a drive that refuses it: a file typed onto the drive, or a new
    file in the renders folder, with the user data folder on the drive. */
struct RefusingDriveCase
{
    RefusingDrive::Kind kind;
    bool typedFile;

    juce::String describe() const
    {
        return juce::String (kind == RefusingDrive::Kind::full ? "full drive, " : "read-only drive, ")
               + (typedFile ? "typed file" : "renders folder");
    }

    /** For a render into the renders folder, the user data folder on the drive until the result
        goes; nothing otherwise. */
    std::unique_ptr<ScopedEnvironment> moveDataHomeOnto (const juce::File& drive) const
    {
        return typedFile ? nullptr : std::make_unique<ScopedEnvironment> ("XDG_DATA_HOME", drive.getFullPathName());
    }

    /** The page's message, after its title: it names the typed file, or a folder on the drive
        (and no file that was never there), and ends in the system's reason, one sentence. */
    void expectTold (const juce::String& message, const juce::String& title, const juce::File& typedTarget,
                     const RefusingDrive& drive) const
    {
        EXPECT_TRUE (message.startsWith (title)) << message;
        EXPECT_TRUE (message.contains (drive.reason())) << message;
        EXPECT_TRUE (message.endsWith (".") && ! message.endsWith ("..")) << message;

        if (typedFile)
        {
            EXPECT_TRUE (message.contains ("\"" + typedTarget.getFullPathName() + "\"")) << message;
        }
        else
        {
            EXPECT_TRUE (message.contains ("\"" + typedTarget.getParentDirectory().getFullPathName() + "/")) << message;
            EXPECT_FALSE (message.contains (RenderedIrFile::baseName)) << message;
        }
    }

    /** What the drive holds after the failed write: what it held before. */
    juce::StringArray filesLeft() const
    {
        return kind == RefusingDrive::Kind::full ? juce::StringArray ("filler") : juce::StringArray();
    }
};

inline std::vector<RefusingDriveCase> refusingDriveCases()
{
    using Kind = RefusingDrive::Kind;
    return { { Kind::full, true }, { Kind::full, false }, { Kind::readOnly, true }, { Kind::readOnly, false } };
}
} // namespace vesk::test
