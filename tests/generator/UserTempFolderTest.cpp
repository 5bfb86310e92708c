/*
 * Checks getUserTempFolder under a temporary XDG_DATA_HOME. It must create the folder with
 * owner-only permissions, and getTempFolder must return the same folder. An existing folder with
 * wider permissions is set back to 0700, and a symbolic link put in its place is followed while
 * the target keeps its own permissions.
 */
#include <gtest/gtest.h>

#include "processor/GlobalSettings.h"
#include "support/TestHelpers.h"

#include <sys/stat.h>

namespace
{
using namespace vesk::test;

mode_t permissionsOf (const juce::File& file)
{
    struct stat status {};
    // lstat reads a link itself rather than its target. If the call fails, the zeroed status gives
    // 0, and the mask keeps only the permission, setuid, setgid and sticky bits.
    lstat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mode & 07777;
}
} // namespace

TEST (UserTempFolder, isPrivateToItsUser)
{
    ScopedTempFolder data;
    const ScopedEnvironment xdg ("XDG_DATA_HOME", data.get().getFullPathName());
    kestra::GlobalSettings store;

    // Made private.
    const auto made = kestra::getUserTempFolder (store);
    EXPECT_TRUE (made.isDirectory());
    EXPECT_EQ (made, data.get().getChildFile ("Merrowvale/Temp"));
    EXPECT_EQ (permissionsOf (made), 0700u);
    EXPECT_EQ (kestra::getTempFolder (store), made) << "one temporary folder for everything";

    // An existing open one is closed.
    chmod (made.getFullPathName().toRawUTF8(), 0755);
    kestra::getUserTempFolder (store);
    EXPECT_EQ (permissionsOf (made), 0700u);

    // A link the user made is followed and its target left as the user set it.
    made.deleteRecursively();
    const auto elsewhere = data.get().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    chmod (elsewhere.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (elsewhere.createSymbolicLink (made, true));

    EXPECT_EQ (kestra::getUserTempFolder (store), elsewhere);
    EXPECT_EQ (permissionsOf (elsewhere), 0755u);
}
