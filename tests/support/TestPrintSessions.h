// The print sessions that handles get in tests of the exported print
// functions, while the library's factory makes none: a session of no family
// running the connection family's real raster processor (its print and test
// card answer 0 and send nothing). Installed for the lifetime of the object;
// the factory the library had before comes back afterwards.
#pragma once

#include "support/PrintSessionDouble.h"

#include <atomic>

namespace tavtest {

class TestPrintSessions {
public:
    TestPrintSessions() : _previous(tavrel::PrintSession::setBuilder(&make)) { processorsMade() = 0; }
    ~TestPrintSessions() { tavrel::PrintSession::setBuilder(_previous); }
    TestPrintSessions(const TestPrintSessions&) = delete;
    TestPrintSessions& operator=(const TestPrintSessions&) = delete;

    /// Raster processors the installed sessions made: one per PRN generated.
    static std::atomic<int>& processorsMade()
    {
        static std::atomic<int> made{0};
        return made;
    }

private:
    static tavrel::PrintSession* make(tavrel::Connection& connection)
    {
        auto* session = new PrintSessionDouble(connection);
        session->makeProcessor = [session] {
            ++processorsMade();
            return session->getJobProcessorOfFamily();
        };
        return session;
    }

    tavrel::PrintSession::Builder _previous;
};

/// A factory that gives no print session, for the no-session results.
class NoPrintSessions {
public:
    NoPrintSessions()
        : _previous(tavrel::PrintSession::setBuilder([](tavrel::Connection&) -> tavrel::PrintSession* {
              return nullptr;
          }))
    {
    }
    ~NoPrintSessions() { tavrel::PrintSession::setBuilder(_previous); }
    NoPrintSessions(const NoPrintSessions&) = delete;
    NoPrintSessions& operator=(const NoPrintSessions&) = delete;

private:
    tavrel::PrintSession::Builder _previous;
};

} // namespace tavtest
