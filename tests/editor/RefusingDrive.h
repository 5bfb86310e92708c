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
/** Where a page's render goes on a drive that refuses it: a file typed onto the drive, or a new
    file in the renders folder, with the user data folder on the drive. */
struct RefusingDriveCase
{
    enum class Kind { full, readOnly };

    Kind kind;
    bool typedFile;

    juce::String describe() const
    {
        return juce::String (kind == Kind::full ? "full drive, " : "read-only drive, ") + (typedFile ? "typed file" : "renders folder");
    }
};

inline std::vector<RefusingDriveCase> refusingDriveCases()
{
    using Kind = RefusingDriveCase::Kind;
    return { { Kind::full, true }, { Kind::full, false }, { Kind::readOnly, true }, { Kind::readOnly, false } };
}

/** The drive of a case, which takes no render: a small tmpfs mounted at a new folder (named
    after the case) in the parent, filled to the last byte or made read-only; for a render into
    the renders folder, the user data folder is on the drive while this lives. Mounting takes the
    superuser: without, isReady() is false and the test skips. */
class RefusingDrive
{
public:
    RefusingDrive (const RefusingDriveCase& caseToMake, const juce::File& parent)
        : c (caseToMake),
          folder (madeFolder (parent.getChildFile (c.describe()))),
          mount (ScopedMount::tmpfs (folder, "size=256k"))
    {
        if (! mount.isMounted())
            return;

        if (c.kind == RefusingDriveCase::Kind::readOnly)
        {
            ready = mount.remountReadOnly();
        }
        else
        {
            juce::FileOutputStream filler (folder.getChildFile ("filler"));
            const juce::MemoryBlock block (4096, true);

            while (filler.write (block.getData(), block.getSize()) && filler.getPosition() < (1 << 20))
                filler.flush();

            ready = true;
        }

        if (! c.typedFile)
            dataHome = std::make_unique<ScopedEnvironment> ("XDG_DATA_HOME", folder.getFullPathName());
    }

    bool isReady() const noexcept { return ready; }

    /** A file on the drive, for a typed target. */
    juce::File fileNamed (const juce::String& name) const { return folder.getChildFile (name); }

    /** The page's message, after its title: it names the typed file, or a folder on the drive
        (and no file that was never there), and ends in the system's reason, one sentence. */
    void expectTold (const juce::String& message, const juce::String& title, const juce::File& typedTarget) const
    {
        EXPECT_TRUE (message.startsWith (title)) << message;
        EXPECT_TRUE (message.contains (juce::String::fromUTF8 (std::strerror (c.kind == RefusingDriveCase::Kind::full ? ENOSPC : EROFS))))
            << message;
        EXPECT_TRUE (message.endsWith (".") && ! message.endsWith ("..")) << message;

        if (c.typedFile)
        {
            EXPECT_TRUE (message.contains ("\"" + typedTarget.getFullPathName() + "\"")) << message;
        }
        else
        {
            EXPECT_TRUE (message.contains ("\"" + folder.getFullPathName() + "/")) << message;
            EXPECT_FALSE (message.contains (RenderedIrFile::baseName)) << message;
        }
    }

    /** Checks that the failed write left the drive as it was. */
    void expectNothingLeft() const
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            names.add (file.getRelativePathFrom (folder));

        EXPECT_EQ (names, c.kind == RefusingDriveCase::Kind::full ? juce::StringArray ("filler") : juce::StringArray());
    }

private:
    static juce::File madeFolder (const juce::File& folderToMake)
    {
        folderToMake.createDirectory();
        return folderToMake;
    }

    const RefusingDriveCase c;
    const juce::File folder;
    ScopedMount mount;
    bool ready = false;
    std::unique_ptr<ScopedEnvironment> dataHome;
};
} // namespace vesk::test
