// A private root for tests that touch the system's configuration folders.
//
// `tavtest::inPrivateRoot(body)` forks a child, moves it into a private mount
// namespace and runs `body` there, with:
//   - a fresh, empty "/etc/printers" (a tmpfs; when the host has no such
//     folder, "/etc" is first covered by an overlay whose upper layer lives in
//     memory, so nothing is ever written to the host's "/etc");
//   - a fresh, empty "/opt" (a tmpfs) holding each brand root of the options
//     ("/opt/tavrel" by default), owned by root and the test group, mode 0770.
// GoogleTest assertions inside the body count: the calling test fails when
// any of them fails in the child. The host's folders are never touched.
//
//     TEST(Folder, Made)
//     {
//         tavtest::inPrivateRoot([] {
//             EXPECT_FALSE(tavtest::exists("/etc/printers/P"));
//         });
//     }
//
// The fault helpers below are meant to be called inside the body.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavtest {

struct PrivateRootOptions {
    /// Group of the brand roots (any spare numeric id: tests run as root).
    gid_t testGid = 4242;
    /// Brand roots made below the private "/opt".
    std::vector<std::string> brandRoots = {"/opt/tavrel"};
    /// Size limit of the "/etc/printers" tmpfs in bytes; 0 for none.
    std::size_t etcPrintersBytes = 0;
    /// Further existing folders (real directories) covered by an empty tmpfs.
    std::vector<std::string> extraTmpfs;
};

/// Exit status of the child when the private root could not be set up.
constexpr int kPrivateRootUnavailable = 77;

/// Runs `body` in a child inside the private root and answers the child's
/// status: 0 when every assertion held, 1 when one failed,
/// `kPrivateRootUnavailable` when the namespace or a mount failed, -1 when the
/// child died.
int runInPrivateRoot(const std::function<void()>& body, const PrivateRootOptions& options = {});

/// The same, reported to the calling test: a failure when the body failed or
/// the root could not be set up as root; the test is skipped when not run as
/// root (namespaces and mounts need it).
void inPrivateRoot(const std::function<void()>& body, const PrivateRootOptions& options = {});

// ---- Fault helpers (inside the body) ----

/// Makes the file system at `path` read-only: a mount point is remounted, any
/// other folder is first bind-mounted onto itself. False on failure.
bool makeReadOnly(const std::string& path);

/// Covers `path` (an existing folder) with a tmpfs of at most `bytes` bytes
/// (rounded up to whole pages by the kernel).
bool mountTinyTmpfs(const std::string& path, std::size_t bytes);

/// Writes filler into a new file in `folder` until its file system is full;
/// true when it filled up.
bool fillFileSystem(const std::string& folder);

/// Replaces whatever is at `linkPath` (a file, a link or an empty folder)
/// by a symbolic link to `target`.
bool plantSymlink(const std::string& target, const std::string& linkPath);

/// Writes `content` into `path` (created 0644, or truncated); false on failure.
bool writeText(const std::string& path, const std::string& content);

/// Owner group and permission bits (07777) of `path`, not following a link;
/// -1 for both when it cannot be read.
struct PathMode {
    long gid = -1;
    int mode = -1;
};
PathMode pathMode(const std::string& path);

/// The target of the symbolic link at `path`, or "" when it is none.
std::string linkTarget(const std::string& path);

} // namespace tavtest
