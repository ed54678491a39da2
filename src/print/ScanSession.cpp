#include "src/print/ScanSession.h"

#include <atomic>

namespace tavrel {

namespace {

std::atomic<ScanSession::Builder>& customBuilder()
{
    static std::atomic<ScanSession::Builder> builder{nullptr};
    return builder;
}

} // namespace

ScanSession::~ScanSession() = default;

ScanSession* ScanSession::build(Connection* connection)
{
    if (const Builder builder = customBuilder().load())
        return builder(connection);
    // No scanner module is part of this build yet.
    return nullptr;
}

ScanSession::Builder ScanSession::setBuilder(Builder builder)
{
    return customBuilder().exchange(builder);
}

} // namespace tavrel
