// An exclusive lock on a folder, held for as long as the process keeps it.
#pragma once

#include <optional>
#include <string>

namespace vantorel::sys {

// Held by one process at a time: a second process that asks for the same
// folder is refused. The system drops the lock when the process ends,
// however it ends, so a crash never leaves the folder locked.
class FolderLock {
  public:
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Locks `folder` without waiting. Nothing, with `busy` set, when another
    // process holds it; nothing, with the system's error text in `error`,
    // when the folder cannot be opened or locked.
    [[nodiscard]] static std::optional<FolderLock> Take(const std::string& folder, bool& busy,
                                                        std::string& error);

  private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace vantorel::sys
