#include "library/MountTable.h"
#include "LibraryTestSupport.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

// The mount table a process shares is read once, and again as soon as a mount comes or goes.

using namespace vesk;

namespace
{
const library::MountEntry* mountAt (const library::MountTable& table, const juce::File& folder)
{
    for (const auto& mount : table.getMounts())
        if (mount.mountPoint == folder.getFullPathName())
            return &mount;

    return nullptr;
}
} // namespace

// Walks take the process's shared table, which is read again when the mounts changed: a walk
// right after a mount came or went sees it.
TEST (MountTables, theSharedTableFollowsEveryMountThatComesOrGoes)
{
    const test::ScopedTempFolder work;
    const auto first = test::ScopedMount::tmpfs (test::makeFolder (work.get(), "First"), "size=1m");

    if (! first.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    const auto before = library::MountTable::shared();
    EXPECT_EQ (library::MountTable::shared(), before) << "nothing changed: read once";
    EXPECT_NE (mountAt (*before, first.mountPoint), nullptr);

    const auto second = test::makeFolder (work.get(), "Second");

    {
        const auto mount = test::ScopedMount::bindInCurrentNamespace (first.mountPoint, second);
        ASSERT_TRUE (mount.isMounted());

        const auto mounted = library::MountTable::shared();
        ASSERT_NE (mountAt (*mounted, second), nullptr);
        EXPECT_TRUE (mountAt (*mounted, second)->showsWholeFileSystem()) << "a drive's top, mounted again";
    }

    EXPECT_EQ (mountAt (*library::MountTable::shared(), second), nullptr) << "gone again";
}
