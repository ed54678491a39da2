// One exported call through the frame on a connection double: with the log
// level filtering the frame's lines, and with debug lines written to a file.
// Floors: the double's operation called through the context (what the frame
// wraps), and the bytes of the call's two lines written to a file with one
// write(2) each (what written lines cannot avoid).
#include "src/com/Context.h"
#include "support/ConnectionDouble.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

long fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// A handle on a connection double, with the log written into `path` at
// `level` for its lifetime.
class LoggedDouble {
public:
    LoggedDouble(const std::string& path, tavrel_log_e level)
    {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(level);
        _context._open(new tavtest::ConnectionDouble(_script));
    }
    ~LoggedDouble()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        tavrel_log_set_path(nullptr);
        tavrel_log_set_console(false);
    }

    tavrel::Context& context() { return _context; }
    int call() { return tavrel_set_error_management(_context.handle(), TAVREL_EM_APPLICATION); }

private:
    tavtest::DoubleScript _script;
    tavrel::Context _context;
};

void framedCall(benchmark::State& state, tavrel_log_e level)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("bench.log");
    LoggedDouble handle(path, level);
    const long before = fileSize(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(handle.call());
    state.counters["bytes_per_call"] =
        static_cast<double>(fileSize(path) - before) / static_cast<double>(state.iterations());
}

void BM_FramedCallFiltered(benchmark::State& state)
{
    framedCall(state, TAVREL_LOG_INFO);
}
BENCHMARK(BM_FramedCallFiltered);

void BM_DoubleCallFloor(benchmark::State& state)
{
    tavtest::TempDir dir;
    LoggedDouble handle(dir.file("bench.log"), TAVREL_LOG_INFO);
    tavrel::Connection* connection = handle.context().connection();
    benchmark::DoNotOptimize(connection);
    for (auto _ : state)
        benchmark::DoNotOptimize(connection->setErrorManagement(TAVREL_EM_APPLICATION, 30000));
}
BENCHMARK(BM_DoubleCallFloor);

void BM_FramedCallDebugToFile(benchmark::State& state)
{
    framedCall(state, TAVREL_LOG_DEBUG);
}
BENCHMARK(BM_FramedCallDebugToFile);

// The two lines of a framed call at debug level, as long as the frame writes
// them (one call measured first).
void BM_TwoLinesWriteFloor(benchmark::State& state)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("bench.log");
    long bytes = 0;
    {
        LoggedDouble handle(path, TAVREL_LOG_DEBUG);
        const long before = fileSize(path);
        handle.call();
        bytes = fileSize(path) - before;
    }
    state.counters["bytes_per_call"] = static_cast<double>(bytes);
    const std::string line(static_cast<std::size_t>(bytes) / 2, 'x');
    const int fd = ::open(dir.file("floor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    ::close(fd);
}
BENCHMARK(BM_TwoLinesWriteFloor);

} // namespace

BENCHMARK_MAIN();
