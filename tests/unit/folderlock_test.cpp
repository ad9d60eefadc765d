// The build folder's lock: one holder at a time, free again once let go.

#include "sys/folderlock.h"

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"

namespace vantorel::sys {
namespace {

TEST(FolderLockTest, OneHolderAtATimeUntilItLetsGo) {
    fixtures::TempDir dir("lock");
    const std::string folder = dir.path();
    bool busy = true;
    std::string error;
    std::optional<FolderLock> first = FolderLock::Take(folder, busy, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(busy);

    // A second holder is refused as busy, not as an error.
    EXPECT_FALSE(FolderLock::Take(folder, busy, error));
    EXPECT_TRUE(busy);
    EXPECT_EQ(error, "");

    // A lock moved elsewhere is still held; once it goes, the folder is free.
    FolderLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(FolderLock::Take(folder, busy, error));
    { FolderLock gone = std::move(moved); }
    EXPECT_TRUE(FolderLock::Take(folder, busy, error));
}

TEST(FolderLockTest, AMissingFolderIsAnErrorNotBusy) {
    fixtures::TempDir dir("lock");
    bool busy = true;
    std::string error;
    EXPECT_FALSE(FolderLock::Take(dir / "missing", busy, error));
    EXPECT_FALSE(busy);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace vantorel::sys
