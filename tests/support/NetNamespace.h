// Private network namespaces for tests that send or listen on the network
// (multicast included): each case runs in a forked child moved into a fresh
// namespace whose only interface is its own loopback, so nothing reaches the
// host's networks and no port of the host is taken.
#pragma once

#include <functional>
#include <string>

namespace tavtest {

struct NetNamespaceOptions {
    /// Loopback up (it then carries 127.0.0.1).
    bool loopbackUp = true;
    /// Multicast on loopback and the route 224.0.0.0/4 through it (needs loopbackUp).
    bool multicast = true;
};

/// The result of runInNetNamespace when no private namespace could be made.
constexpr int kNetNamespaceUnavailable = 77;

/// Runs `body` in a forked child that first moves into a fresh network
/// namespace set up as `options` says. GoogleTest assertions work inside the
/// body and are reported by the child. Answers 0 when the body ran without a
/// failure, 1 when it failed, kNetNamespaceUnavailable when the namespace
/// could not be made or set up (the body then does not run), -1 when the
/// child died (a sanitizer report, a crash).
int runInNetNamespace(const std::function<void()>& body, const NetNamespaceOptions& options = {});

/// runInNetNamespace as a test step: a failure of the test when the body
/// failed or the child died; when no namespace can be made the test is
/// skipped for a user other than root and fails for root.
void expectInNetNamespace(const std::function<void()>& body, const NetNamespaceOptions& options = {});

/// True only inside a namespace made by runInNetNamespace: never in the
/// network namespace of the process that started the tests, nor in that of
/// process 1 when it can be read. Code that sends anything checks this first.
bool inPrivateNetNamespace();

/// The identity of this process's network namespace ("net:[...]"), empty when unknown.
std::string netNamespaceId();

} // namespace tavtest
