#include "src/utils/RandomUtils.h"

#include <pthread.h>

#include <mutex>
#include <random>
#include <utility>

namespace tavrel {

namespace {

struct SharedGenerator {
    SharedGenerator()
    {
        std::random_device device("default");
        engine.seed(static_cast<std::mt19937::result_type>(device()));
    }

    std::mutex mutex;
    std::mt19937 engine;
};

SharedGenerator& sharedGenerator()
{
    // Never destroyed: threads may still use it while the process exits. Its
    // lock, held only to draw a number, is held across a fork: a child finds
    // it free.
    static SharedGenerator& generator = []() -> SharedGenerator& {
        auto* created = new SharedGenerator();
        ::pthread_atfork([] { sharedGenerator().mutex.lock(); }, [] { sharedGenerator().mutex.unlock(); },
                         [] { sharedGenerator().mutex.unlock(); });
        return *created;
    }();
    return generator;
}

} // namespace

int RandomUtils::randomRange(int min, int max)
{
    if (min > max)
        std::swap(min, max);
    std::uniform_int_distribution<int> distribution(min, max);
    SharedGenerator& generator = sharedGenerator();
    const std::lock_guard<std::mutex> lock(generator.mutex);
    return distribution(generator.engine);
}

int RandomUtils::randomSid()
{
    return randomRange(11, 65535);
}

} // namespace tavrel
