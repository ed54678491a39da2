// The front end shared by the simulated local-service sockets: a Unix stream
// socket at a path, one thread that accepts and serves one connection at a
// time. The socket file is removed when the server ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace tavtest {

/// Binds and listens on a Unix stream socket at `path`; -1 on failure.
int listenUnix(const std::string& path);

class UnixServer {
public:
    /// Serves one accepted connection; the server closes `fd` afterwards.
    using Handler = std::function<void(int fd)>;

    /// Listens on `path` and starts serving; throws (prefixed with `owner`)
    /// when it cannot listen.
    UnixServer(const std::string& owner, std::string path, Handler serve);
    ~UnixServer();
    UnixServer(const UnixServer&) = delete;
    UnixServer& operator=(const UnixServer&) = delete;

    const std::string& path() const { return _path; }
    /// Connections accepted so far.
    std::size_t connections() const { return _connections.load(); }
    /// Becomes readable when the server ends: a handler that waits polls it
    /// beside its connection.
    int wakeFd() const { return _wakeFd[0]; }

private:
    void run();

    const std::string _path;
    const Handler _serve;
    int _listenFd = -1;
    int _wakeFd[2] = {-1, -1};
    std::atomic<std::size_t> _connections{0};
    std::thread _thread;
};

} // namespace tavtest
