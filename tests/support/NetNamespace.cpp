/*
 * Runs a test body in a forked child that unshares its network namespace, sets up loopback there
 * (multicast optional), and turns the body's GoogleTest result into an exit code. The namespace
 * identity recorded before the unshare lets inPrivateNetNamespace refuse the original namespace,
 * and expectInNetNamespace maps the codes to pass, fail or skip.
 */
#include "support/NetNamespace.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavtest {

namespace {

// The namespace this process was in before it made its private one.
std::string g_outerNamespace;

// Answers the link target, such as "net:[...]", or empty when readlink fails; a target longer than
// 127 bytes is cut short.
std::string readLink(const char* path)
{
    char buffer[128];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return buffer;
}

// Reads the existing flags of "lo" before setting them, so the flags already set are kept while
// IFF_UP (and IFF_MULTICAST) are added.
bool setUpLoopback(const NetNamespaceOptions& options)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = true;
    if (options.loopbackUp) {
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
        if (ok) {
            ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | (options.multicast ? IFF_MULTICAST : 0));
            ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
        }
        if (ok && options.multicast) {
            rtentry route{};
            auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
            dst->sin_family = AF_INET;
            dst->sin_addr.s_addr = inet_addr("224.0.0.0");
            auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
            mask->sin_family = AF_INET;
            mask->sin_addr.s_addr = inet_addr("240.0.0.0");
            route.rt_flags = RTF_UP;
            char device[] = "lo";
            route.rt_dev = device;
            ok = ::ioctl(fd, SIOCADDRT, &route) == 0 || errno == EEXIST;
        }
    }
    if (!ok)
        std::fprintf(stderr, "network namespace: loopback set-up failed: %s\n", std::strerror(errno));
    ::close(fd);
    return ok;
}

} // namespace

std::string netNamespaceId()
{
    return readLink("/proc/self/ns/net");
}

bool inPrivateNetNamespace()
{
    const std::string current = netNamespaceId();
    // Unknown identities, or an identity unchanged since before the unshare, both answer false;
    // the outer identity is set only in the child, so the test runner itself always gets false.
    if (current.empty() || g_outerNamespace.empty() || current == g_outerNamespace)
        return false;
    const std::string init = readLink("/proc/1/ns/net");
    return init.empty() || current != init;
}

int runInNetNamespace(const std::function<void()>& body, const NetNamespaceOptions& options)
{
    return runInChild([&] {
        // Recorded before unshare so the check afterwards can see that the namespace really
        // changed.
        g_outerNamespace = netNamespaceId();
        if (::unshare(CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "network namespace: unshare failed: %s\n", std::strerror(errno));
            return kNetNamespaceUnavailable;
        }
        if (!inPrivateNetNamespace() || !setUpLoopback(options))
            return kNetNamespaceUnavailable;
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

void expectInNetNamespace(const std::function<void()>& body, const NetNamespaceOptions& options)
{
    const int rc = runInNetNamespace(body, options);
    // Only a user other than root is skipped; for root a missing namespace is a real failure.
    if (rc == kNetNamespaceUnavailable && ::geteuid() != 0)
        GTEST_SKIP() << "private network namespaces need root";
    EXPECT_EQ(rc, 0) << (rc == kNetNamespaceUnavailable ? "no private network namespace"
                         : rc == -1                     ? "the child died"
                                                        : "the case failed in its namespace");
}

} // namespace tavtest
