// Small helpers shared by the tests: temporary folders, whole-file reads and
// running a piece of code in a child process (fresh loggers, own environment).
#pragma once

#include <sys/types.h>

// TAVTEST_ASAN is defined in a build under AddressSanitizer (GCC's or clang's).
#if defined(__SANITIZE_ADDRESS__)
#define TAVTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVTEST_ASAN 1
#endif
#endif

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavtest {

/// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

std::string readAll(const std::string& path);
std::vector<std::string> readLines(const std::string& path);
bool exists(const std::string& path);
/// Whether `text` holds `part` anywhere.
inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// Open descriptors of this process (the listing's own not counted).
int openDescriptorCount();
/// What each open descriptor points at, for a failure message.
std::string openDescriptorTargets();
/// Threads of this process.
int threadCount();
/// Bytes as text, every byte outside printable ASCII as <XX>.
std::string shown(const std::string& bytes);
/// Base64 text as long as `bytes` bytes of content take (a colour profile,
/// a bitmap as a setting holds it): the alphabet in a fixed pattern.
std::string base64Text(std::size_t bytes);

// ---- Forking ----------------------------------------------------------------
//
// A forked child inherits every lock held at the fork, by any thread of the
// parent, and only the thread that forked. AddressSanitizer's allocator (of
// this platform's GCC 12 and clang 14 runtimes) takes none of its locks around
// a fork: a child forked while another thread allocates or frees may inherit
// one held, and hangs in its first allocation or in its leak check. So a test
// forks only from a process that runs no other thread: the peers a child talks
// to serve from that child itself, or from a process of their own forked
// first (support/PeerProcess.h); a program is started with posix_spawn, which
// runs nothing of this process's in the new one. runInChild and forkChild check
// this: they give threads on their way out a moment, then refuse and fail the
// test, naming the threads they found.
//
// A test whose very point is a fork while other threads work inside the
// library (a line being logged, a setting changed, blocks being allocated)
// begins with TAVTEST_FORKS_BESIDE_THREADS(): it is skipped under
// AddressSanitizer, with the reason, and runs in the other builds (glibc's
// allocator and ThreadSanitizer's take their locks around a fork), where
// runInChild and forkChild then let it fork beside threads.

/// Whether a child forked while another thread allocates may inherit the
/// allocator's lock held: true in the AddressSanitizer build.
bool forkMayInheritAllocatorLocks();

/// Why a child must not be forked now: the other threads of this process, by
/// name; "" when there are none, or the current test forks beside threads by
/// design (TAVTEST_FORKS_BESIDE_THREADS, in a build where that is safe).
std::string forkHazard();

/// fork(), once forkHazard() says nothing; otherwise the current test fails
/// with that reason and no child is made (-1, errno EDEADLK).
pid_t forkChild();

/// Runs `body` in a forked child and answers its exit status (the body's
/// result), or -1 when the child died or could not be forked (another thread
/// runs: see forkChild). The child never returns to the caller.
int runInChild(const std::function<int()>& body);

/// For TAVTEST_FORKS_BESIDE_THREADS: true when the current test must be
/// skipped (this build's allocator is not safe across a fork); otherwise marks
/// it as forking beside threads by design and answers false.
bool markForkBesideThreads();

/// The skip message of TAVTEST_FORKS_BESIDE_THREADS.
inline constexpr const char* kForkBesideThreadsSkip =
    "forks a child while other threads of the process allocate: AddressSanitizer's allocator takes "
    "no lock around a fork, so the child could inherit one held and hang; this test runs in the "
    "optimised build";

/// The path of the built shared library.
std::string sharedLibraryPath();

} // namespace tavtest

#include <dlfcn.h>

namespace tavtest {

/// A symbol of the built shared library (loaded once per process).
void* sharedSymbol(const char* name);

template <typename F>
F* sharedFunction(const char* name)
{
    return reinterpret_cast<F*>(sharedSymbol(name));
}

/// Moves this process into a private mount namespace with a fresh tmpfs at
/// each of `paths`; false when that is not possible (not root, no namespaces).
bool privateMounts(const std::vector<std::string>& paths);

/// Sends this process's standard error into `path`.
void redirectStderr(const std::string& path);

} // namespace tavtest

/// First in the body of a test whose point is a fork while other threads of
/// the process work (allocate, log, hold a lock of the library): skips the test
/// under AddressSanitizer, saying why, and lets it fork beside threads in the
/// other builds. See "Forking" above.
#define TAVTEST_FORKS_BESIDE_THREADS()                                    \
    do {                                                                  \
        if (::tavtest::markForkBesideThreads())                           \
            GTEST_SKIP() << ::tavtest::kForkBesideThreadsSkip;            \
    } while (false)
