#include "src/print/PrintSession.h"

#include "src/com/Connection.h"

#include <atomic>

namespace tavrel {

namespace {

std::atomic<PrintSession::Builder>& customBuilder()
{
    static std::atomic<PrintSession::Builder> builder{nullptr};
    return builder;
}

} // namespace

PrintExecutionData::~PrintExecutionData() = default;

AutomaticPrintSession::AutomaticPrintSession(Connection& connection) : _connection(connection), _settings(connection)
{
}

AutomaticPrintSession::~AutomaticPrintSession() = default;

void AutomaticPrintSession::invalidate()
{
    _executionData.reset();
}

std::shared_ptr<PrintExecutionData> AutomaticPrintSession::executionData()
{
    if (!_executionData)
        _executionData = std::make_shared<PrintExecutionData>();
    return _executionData;
}

PrintSettings& AutomaticPrintSession::settings()
{
    invalidate();
    if (!_settings.isInitialised())
        _settings.init_auto();
    return _settings;
}

PrintSession::PrintSession(Connection& connection) : AutomaticPrintSession(connection) {}

PrintSession::~PrintSession() = default;

int PrintSession::type() const
{
    return _connection.type();
}

PrintSession* PrintSession::build(Connection& connection)
{
    if (const Builder builder = customBuilder().load())
        return builder(connection);
    // No family print session is part of this build yet.
    return nullptr;
}

PrintSession::Builder PrintSession::setBuilder(Builder builder)
{
    return customBuilder().exchange(builder);
}

} // namespace tavrel
