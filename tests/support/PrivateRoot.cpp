/*
 * Runs a test body in a forked child inside its own mount namespace, with tmpfs mounts over the
 * system's configuration folders. It also offers fault helpers for the body: read-only remounts, a
 * tiny or full file system, planted links. Setup is ordered: mount propagation is made private
 * before anything is mounted. `/etc/printers` is prepared while `/opt` may still serve as scratch
 * for an overlay's layers. Only then is the final `/opt` tmpfs mounted over it.
 */
#include "support/PrivateRoot.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tavtest {

namespace {

// Reports the current errno and answers false, so callers can `return fail(...)`. Checks that are
// not system calls set errno just before.
bool fail(const std::string& what)
{
    std::fprintf(stderr, "private root: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

bool isRealDirectory(const std::string& path)
{
    struct stat st {};
    // `lstat`, so a link to a folder does not count as one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool mountTmpfs(const std::string& path, const std::string& options)
{
    if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return fail("tmpfs on " + path);
    return true;
}

// A fresh /etc/printers. Without one on the host, /etc is covered by an
// overlay first; its upper layer lives on a scratch tmpfs at /opt, which the
// final /opt tmpfs then hides (the overlay keeps its own reference).
bool setUpEtcPrinters(const PrivateRootOptions& options)
{
    // For example, an `etcPrintersBytes` of 65536 gives "mode=0755,size=65536".
    std::string tmpfsOptions = "mode=0755";
    if (options.etcPrintersBytes != 0)
        tmpfsOptions += ",size=" + std::to_string(options.etcPrintersBytes);
    if (isRealDirectory("/etc/printers"))
        return mountTmpfs("/etc/printers", tmpfsOptions);
    struct stat st {};
    // Something that is not a folder (a file or a link) is refused, not covered.
    if (::lstat("/etc/printers", &st) == 0) {
        errno = EEXIST;
        return fail("/etc/printers is not a folder");
    }
    if (!mountTmpfs("/opt", "mode=0700"))
        return false;
    // Overlayfs needs its upper and work folders on one file system, here the scratch tmpfs.
    if (::mkdir("/opt/upper", 0755) != 0 || ::mkdir("/opt/work", 0755) != 0)
        return fail("overlay layers");
    if (::mount("overlay", "/etc", "overlay", 0, "lowerdir=/etc,upperdir=/opt/upper,workdir=/opt/work") != 0)
        return fail("overlay on /etc");
    // With `/etc` now an overlay, this folder is made in the in-memory upper layer.
    if (::mkdir("/etc/printers", 0755) != 0)
        return fail("mkdir /etc/printers");
    return mountTmpfs("/etc/printers", tmpfsOptions);
}

bool setUp(const PrivateRootOptions& options)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return fail("unshare");
    // Mounts shared with the host would otherwise propagate back to it; the recursive private flag
    // cuts that for every mount below `/`.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("private propagation");
    if (!isRealDirectory("/opt") || !isRealDirectory("/etc")) {
        errno = ENOTDIR;
        return fail("/opt or /etc");
    }
    // Must come before the final `/opt` tmpfs, because it may use `/opt` as scratch.
    if (!setUpEtcPrinters(options))
        return false;
    if (!mountTmpfs("/opt", "mode=0755"))
        return false;
    for (const std::string& root : options.brandRoots) {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        // Owned by uid 0 and the options' group, with mode 0770.
        if (ec || ::chown(root.c_str(), 0, options.testGid) != 0 || ::chmod(root.c_str(), 0770) != 0)
            return fail("brand root " + root);
    }
    for (const std::string& path : options.extraTmpfs) {
        if (!isRealDirectory(path)) {
            errno = ENOTDIR;
            return fail(path);
        }
        if (!mountTmpfs(path, "mode=0755"))
            return false;
    }
    return true;
}

} // namespace

int runInPrivateRoot(const std::function<void()>& body, const PrivateRootOptions& options)
{
    return runInChild([&] {
        if (!setUp(options))
            return kPrivateRootUnavailable;
        body();
        // `HasFailure` here sees only the assertions made in the child by `body`.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

void inPrivateRoot(const std::function<void()>& body, const PrivateRootOptions& options)
{
    // `GTEST_SKIP` returns from this function, so nothing is forked.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    const int rc = runInPrivateRoot(body, options);
    if (rc == kPrivateRootUnavailable)
        ADD_FAILURE() << "the private root could not be set up (see the standard error)";
    else if (rc != 0)
        ADD_FAILURE() << "the body failed in the private root (status " << rc << ")";
}

bool makeReadOnly(const std::string& path)
{
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
        return true;
    // Not a mount point of its own: make it one, then remount that read-only.
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return fail("bind " + path);
    // A read-only bind mount needs `MS_BIND` again in the remount flags.
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return fail("read-only " + path);
    return true;
}

bool mountTinyTmpfs(const std::string& path, std::size_t bytes)
{
    return mountTmpfs(path, "mode=0755,size=" + std::to_string(bytes));
}

bool fillFileSystem(const std::string& folder)
{
    const std::string path = folder + "/.filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("filler in " + folder);
    const std::string block(4096, 'f');
    bool full = false;
    // The loop is capped at 1 << 20 blocks of 4096 bytes (4 GiB). It stops full on ENOSPC, or not
    // full on any other error or when the cap is reached. A short write counts as progress.
    for (int i = 0; i < (1 << 20) && !full; ++i) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0)
            full = errno == ENOSPC;
        if (n < 0 && !full)
            break;
    }
    // Top up byte by byte so that even a one-byte write fails afterwards.
    while (full && ::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    return full;
}

bool plantSymlink(const std::string& target, const std::string& linkPath)
{
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0) {
        // `rmdir` removes only an empty folder, so a folder with content fails here.
        const int rc = S_ISDIR(st.st_mode) ? ::rmdir(linkPath.c_str()) : ::unlink(linkPath.c_str());
        if (rc != 0)
            return fail("remove " + linkPath);
    }
    if (::symlink(target.c_str(), linkPath.c_str()) != 0)
        return fail("symlink " + linkPath);
    return true;
}

bool writeText(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A single write: a short write counts as a failure, as does a failing close.
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && ok;
}

PathMode pathMode(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    // The 07777 mask keeps the setuid, setgid and sticky bits along with the permissions.
    return {static_cast<long>(st.st_gid), static_cast<int>(st.st_mode & 07777)};
}

std::string linkTarget(const std::string& path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    // `readlink` writes no terminating null, so `n` gives the length. A path that is no link fails
    // and gives "".
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

} // namespace tavtest
