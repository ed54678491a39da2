// The print session a connection gets: the family decides first, then the
// transport (the local service, an HTTP transport, a direct one).
#include "peers/kel/KelMemoryIo.h"
#include "peers/tav/EngineIo.h"
#include "src/com/Device.h"
#include "src/com/KelConnection.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/print/KelPrintSession.h"
#include "src/print/PrintSession.h"
#include "src/print/TavPrintSession.h"
#include "src/print/TavSrvPrintSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

/// A transport that says it goes through the local service or over HTTP.
template <class Io>
class SaysItIs : public Io {
public:
    // Takes the two flags first and forwards every remaining argument to the wrapped transport's
    // constructor, so one wrapper serves the second-family memory transport (no arguments) and the
    // engine transport (an engine reference).
    template <class... Args>
    SaysItIs(bool srv, bool http, Args&&... args) : Io(std::forward<Args>(args)...), _srv(srv), _http(http)
    {
    }
    // The overrides answer with the stored flags, not with what the wrapped transport would say;
    // only the factory's choice is under test here.
    bool isSrvIo() const override { return _srv; }
    bool isHttpIo() const override { return _http; }

private:
    bool _srv;
    bool _http;
};

// None stands both for a null session and for a session of none of the three types checked.
enum class Made { None, Main, Second, Service };

Made madeFor(tavrel::Connection& connection)
{
    // Owned here and destroyed on return; only its dynamic type is kept.
    std::unique_ptr<tavrel::PrintSession> session(tavrel::PrintSession::build(connection));
    if (!session)
        return Made::None;
    // typeid of the dereferenced object gives its most derived type, so only an exact match
    // counts; a subclass of one of these types would fall through to None.
    if (typeid(*session) == typeid(tavrel::KelPrintSession))
        return Made::Second;
    if (typeid(*session) == typeid(tavrel::TavSrvPrintSession))
        return Made::Service;
    if (typeid(*session) == typeid(tavrel::TavPrintSession))
        return Made::Main;
    return Made::None;
}

} // namespace

TEST(PrintSessionFactory, FamilyFirstThenTransport)
{
    tavsim::TavPrinterEngine engine;
    // A supervised device named for a queue, handed to the local-service transport in one case
    // below.
    tavrel::Device supervised;
    supervised.setName("queue-1");
    supervised.setSupervised(true);

    struct Case {
        const char* name;
        std::function<tavrel::Connection*()> connection;
        Made made;
    };
    // Three second-family connections come first, each expected to give the second-family session
    // whatever its transport claims; among the main-family ones, the service flag wins over HTTP,
    // HTTP alone gives no session, and a direct or model connection gives the main session.
    const Case cases[] = {
        {"second family, direct", [] { return new tavrel::KelConnection(std::make_unique<kelsim::KelMemoryIo>()); },
         Made::Second},
        {"second family, through the service and HTTP",
         [] { return new tavrel::KelConnection(std::make_unique<SaysItIs<kelsim::KelMemoryIo>>(true, true)); },
         Made::Second},
        {"second family, network transport not yet connected",
         [] { return tavrel::Connection::build("socket://127.0.0.1:1?type=kelvora", TAVREL_OPEN_MODE_DEFAULT); },
         Made::Second},
        {"main family, local service",
         [&] { return new tavrel::TavConnection(std::make_unique<tavrel::TavSrvConnectionIo>(supervised)); },
         Made::Service},
        {"main family, service before HTTP",
         [&] {
             // Both flags set and Service expected: the service check comes before the HTTP one.
             return new tavrel::TavConnection(std::make_unique<SaysItIs<tavsim::EngineIo>>(true, true, engine));
         },
         Made::Service},
        {"main family, HTTP",
         [&] {
             // HTTP alone on the main family: the factory gives no session.
             return new tavrel::TavConnection(std::make_unique<SaysItIs<tavsim::EngineIo>>(false, true, engine));
         },
         Made::None},
        {"main family, direct", [&] { return new tavrel::TavConnection(std::make_unique<tavsim::EngineIo>(engine)); },
         Made::Main},
        {"main family, model",
         [] { return tavrel::Connection::build("model://Tavrel Norvane 2", TAVREL_OPEN_MODE_DEFAULT); }, Made::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each lambda returns a new connection, owned from here on; the capturing ones use engine
        // and supervised, which outlive the loop.
        std::unique_ptr<tavrel::Connection> connection(c.connection());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(madeFor(*connection), c.made);
    }
}

// A test's own factory comes before the library's, and leaves when removed.
TEST(PrintSessionFactory, TestFactoryComesFirst)
{
    std::unique_ptr<tavrel::Connection> model(
        tavrel::Connection::build("model://Tavrel Norvane 2", TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(model, nullptr);
    // setBuilder hands back the builder it replaces, kept to be put back; the one installed
    // returns null for every connection, so the model connection now gets no session.
    const auto previous =
        tavrel::PrintSession::setBuilder([](tavrel::Connection&) -> tavrel::PrintSession* { return nullptr; });
    EXPECT_EQ(madeFor(*model), Made::None);
    // Putting the previous builder back drops the test's one, and the library's choice returns.
    tavrel::PrintSession::setBuilder(previous);
    EXPECT_EQ(madeFor(*model), Made::Main);
}
