// Small helpers shared by the tests: temporary folders, whole-file reads and
// running a piece of code in a child process (fresh loggers, own environment).
#pragma once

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

/// Runs `body` in a forked child and answers its exit status (the body's
/// result), or -1 when the child died. The child never returns to the caller.
int runInChild(const std::function<int()>& body);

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
