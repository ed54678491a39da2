// What a hostile local user plants at a path that a caller hands the library
// to write, in a shared folder such as /tmp: a FIFO without a reader, a link
// to a victim file, a link to a file not there yet. A writer refuses each at
// once and leaves it, and the victim, as they were; a regular file there is
// written in place.
//
//     tavtest::expectPlantedPathsRefused(dir, [&](const std::string& path) {
//         return tavrel_print_to_file(ctx, path.c_str()) == 0;
//     });
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>

namespace tavtest {

/// Writes through `write` (true: the writer answered success) at a FIFO, a
/// link to a victim and a dangling link made in `dir`, then at a plain path,
/// which must work. A writer stuck on the FIFO is given a reader (drained) so
/// the test ends; its time is bounded by `limit`.
inline void expectPlantedPathsRefused(const TempDir& dir, const std::function<bool(const std::string&)>& write,
                                      std::chrono::seconds limit = std::chrono::seconds(20))
{
    const std::string fifo = dir.file("planted.fifo");
    const std::string victim = dir.file("victim.txt");
    const std::string toVictim = dir.file("to-victim.out");
    const std::string missing = dir.file("not-there.txt");
    const std::string dangling = dir.file("dangling.out");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(victim) << "victim";
    ASSERT_EQ(readAll(victim), "victim");
    ASSERT_EQ(::symlink(victim.c_str(), toVictim.c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);

    // The FIFO: the call ends without a reader.
    std::future<bool> call = std::async(std::launch::async, [&] { return write(fifo); });
    const bool ended = call.wait_for(limit) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the writer waits for a reader of the FIFO";
    if (!ended) {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char drain[4096];
        while (call.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            if (reader >= 0 && ::read(reader, drain, sizeof drain) < 0) {
            }
        if (reader >= 0)
            ::close(reader);
    }
    EXPECT_FALSE(call.get()) << "a FIFO taken for a file";
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO was replaced";

    // The links: never followed, left in place.
    EXPECT_FALSE(write(toVictim)) << "written through a link";
    EXPECT_EQ(readAll(victim), "victim");
    EXPECT_TRUE(::lstat(toVictim.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_FALSE(write(dangling)) << "written through a dangling link";
    EXPECT_FALSE(exists(missing)) << "a dangling link's target was made";
    EXPECT_TRUE(::lstat(dangling.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";

    // A plain path still works, and a file there is written in place: a
    // hard link to it sees the new content, its mode stays.
    const std::string plain = dir.file("plain.out");
    EXPECT_TRUE(write(plain));
    EXPECT_TRUE(exists(plain));
    ASSERT_EQ(::link(plain.c_str(), dir.file("twin.out").c_str()), 0);
    ASSERT_EQ(::chmod(plain.c_str(), 0604), 0);
    std::ofstream(plain) << "old";
    EXPECT_TRUE(write(plain));
    EXPECT_NE(readAll(plain), "old");
    EXPECT_EQ(readAll(dir.file("twin.out")), readAll(plain)) << "a hard link kept the old content";
    EXPECT_TRUE(::stat(plain.c_str(), &st) == 0 && (st.st_mode & 07777) == 0604);
}

} // namespace tavtest
