// Benchmarks that need a process of their own (a private root, a CUPS binding
// made once per process) register and run them in a child.
#pragma once

#include "support/TestSupport.h"

#include <cstdio>
#include <functional>

namespace tavbench {

/// Runs `body` (which registers and runs benchmarks) in a child and waits
/// for it; the child's output joins ours.
inline void inChild(const std::function<void()>& body)
{
    std::fflush(stdout);
    tavtest::runInChild([&] {
        body();
        std::fflush(stdout);
        return 0;
    });
}

} // namespace tavbench
