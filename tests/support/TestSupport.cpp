/*
 * Helpers for the tests: temporary folders removed with their contents, whole files and lines,
 * this process's threads and open descriptors counted from /proc, bytes shown printably, and child
 * processes. forkChild first waits for other threads to end and refuses to fork while any remain,
 * unless the running test marked itself with markForkBesideThreads outside AddressSanitizer;
 * runInChild builds on it and waits for the child's exit code. The rest look up symbols in the
 * shared library, give a process private tmpfs mounts and send standard error to a file.
 */
#include "support/TestSupport.h"

#include "support/Elapsed.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavtest {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer; a failure aborts
    // the process.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        std::abort();
    _path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code form keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool exists(const std::string& path)
{
    // lstat does not follow a link, so a dangling symbolic link still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

int entriesOf(const char* folder)
{
    int n = 0;
    std::error_code ec;
    // An error, such as a folder that cannot be opened, ends the count at what was read so far: 0
    // if nothing was.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

} // namespace

int threadCount()
{
    return entriesOf("/proc/self/task");
}

int openDescriptorCount()
{
    // The listing holds one descriptor of its own while it runs.
    return entriesOf("/proc/self/fd") - 1;
}

std::string openDescriptorTargets()
{
    std::string out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(it->path(), linkError);
        out += " " + it->path().filename().string() + "=" + (linkError ? std::string("?") : target.string());
    }
    return out;
}

std::string shown(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char b[8];
        // Printable ASCII goes out as is, any other byte as two hex digits in angle brackets: a
        // newline gives "<0A>".
        std::snprintf(b, sizeof b, c >= 0x20 && c < 0x7f ? "%c" : "<%02X>", c);
        out += b;
    }
    return out;
}

std::string base64Text(std::size_t bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The length is rounded up to whole groups of four: 5 bytes give (5 + 2) / 3 * 4 = 8
    // characters.
    std::string text((bytes + 2) / 3 * 4, 'A');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = kAlphabet[(i * 7919 + i / 64) % 64];
    return text;
}

namespace {

/// The test that forks beside threads by design (TAVTEST_FORKS_BESIDE_THREADS).
const ::testing::TestInfo* forkBesideThreadsTest = nullptr;

const ::testing::TestInfo* currentTest()
{
    return ::testing::UnitTest::GetInstance()->current_test_info();
}

/// The other threads of this process as "name (tid)".
std::string otherThreads()
{
    const std::string self = std::to_string(::gettid());
    std::string out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string tid = it->path().filename().string();
        if (tid == self)
            continue;
        std::string name = readAll(it->path().string() + "/comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        out += (out.empty() ? "" : ", ") + name + " (" + tid + ")";
    }
    return out;
}

} // namespace

bool forkMayInheritAllocatorLocks()
{
#ifdef TAVTEST_ASAN
    return true;
#else
    return false;
#endif
}

bool markForkBesideThreads()
{
    // Under AddressSanitizer no test is exempted, and true is returned; otherwise the running test
    // is recorded, so that forkHazard lets it fork beside threads.
    if (forkMayInheritAllocatorLocks())
        return true;
    forkBesideThreadsTest = currentTest();
    return false;
}

std::string forkHazard()
{
    // The caller is the only thread, so no other one can hold a lock.
    if (threadCount() <= 1)
        return std::string();
    if (forkBesideThreadsTest != nullptr && forkBesideThreadsTest == currentTest() &&
        !forkMayInheritAllocatorLocks())
        return std::string();
    return "a child forked now may inherit a lock held by another thread of this process (under "
           "AddressSanitizer its allocator's: the child then hangs); fork before starting threads, "
           "e.g. with the peers in a PeerProcess, or begin a test whose point is such a fork with "
           "TAVTEST_FORKS_BESIDE_THREADS(); other threads: " +
           otherThreads();
}

pid_t forkChild()
{
    // Threads an earlier step ended may still be on their way out (freeing
    // what they held): they get the time a loaded machine may take.
    std::string hazard = forkHazard();
    // The check is repeated by waitUntil until the hazard clears or its wait ends.
    if (!hazard.empty() && waitUntil([] { return forkHazard().empty(); }))
        hazard.clear();
    if (!hazard.empty()) {
        // Also on the standard error: a child's failure does not reach the test.
        std::fprintf(stderr, "forkChild: %s\n", hazard.c_str());
        std::fflush(stderr);
        if (currentTest() != nullptr)
            ADD_FAILURE() << "no child forked: " << hazard;
        // -1 with errno set, as a failed fork answers.
        errno = EDEADLK;
        return -1;
    }
    // Pending output would be written twice, by both processes. Beside other
    // threads, one of them may hold the stream's lock, writing: not then.
    if (threadCount() <= 1)
        std::fflush(stdout);
    return ::fork();
}

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = forkChild();
    if (pid == 0) {
        ::alarm(240); // a child that hangs fails its test instead of stalling the suite
        // 125 stays the exit code when the body throws.
        int rc = 125;
        try {
            rc = body();
        } catch (...) {
        }
        // _exit flushes no stdio buffers, so every stream is flushed first.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    // -1 when no child was forked, the wait failed or the child did not exit normally, for example
    // when the alarm's SIGALRM killed it.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string sharedLibraryPath()
{
    return TAVREL_SHARED_LIBRARY;
}

} // namespace tavtest

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

namespace tavtest {

void* sharedSymbol(const char* name)
{
    // Opened once, on the first call, and kept for the process; without a handle every lookup
    // answers null.
    static void* handle = ::dlopen(TAVREL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle ? ::dlsym(handle, name) : nullptr;
}

bool privateMounts(const std::vector<std::string>& paths)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // With every mount private, the tmpfs mounts below stay in the new namespace and do not reach
    // the parent's.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const std::string& p : paths) {
        ::mkdir(p.c_str(), 0755);
        if (::mount("tmpfs", p.c_str(), "tmpfs", 0, "mode=1777") != 0)
            return false;
    }
    return true;
}

void redirectStderr(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now writes to the file; when the open fails, standard error is left as it was.
    if (fd >= 0) {
        ::dup2(fd, 2);
        ::close(fd);
    }
}

} // namespace tavtest
