// Hostile replies of the local supervision service: JSON-RPC reply texts
// parsed on their own and through the socket, printer-event texts, and
// resource reply records with their announced data counts.
#include "src/com/TavService.h"

#include "peers/service/JsonRpcPeer.h"
#include "peers/service/ResourcePeer.h"
#include "support/Elapsed.h"
#include "support/HostileInput.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using tavrel::TavService;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;
using tavtest::msSince;

namespace {

const std::vector<std::string> kReplies = {
    R"({"id":"1","jsonrpc":"2.0","result":"9.4.0"})",
    R"({"id":"2","jsonrpc":"2.0","result":"base64:QUJDREVGR0hJSktMTU5PUA=="})",
    R"({"id":"1","jsonrpc":"2.0","result":{"state":"READY","words":[1,2,3,4],"nested":{"a":null}}})",
    R"({"id":"1","jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"}})",
    R"({"id":"1","jsonrpc":"2.0","error":-10003})",
    R"({"id":"1","jsonrpc":"2.0","result":12.5e3})",
    R"({"id":"1","jsonrpc":"2.0","result":"t\u00e9xt \"quoted\" \\ \n"})",
};

/// The peer answers every exchange at once and closes: an exchange that
/// waits for its (long) time-out hangs on what it was sent, and comes back
/// only after kBoundMs.
constexpr int kExchangeTimeoutMs = static_cast<int>(tavtest::kFixedWaitMs);
constexpr int64_t kBoundMs = tavtest::kBelowFixedWaitMs;

// What a reply text must come to: an object with "error" gives a negative
// code, an object with a "result" and no "error" gives 0, anything else -1.
bool isObject(const std::string& text, Poco::JSON::Object::Ptr* object)
{
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var v = parser.parse(text);
        if (v.type() != typeid(Poco::JSON::Object::Ptr))
            return false;
        *object = v.extract<Poco::JSON::Object::Ptr>();
        return !object->isNull();
    } catch (...) {
        return false;
    }
}

TEST(TavServiceHostile, ParseOfAnyReplyText)
{
    TavService service;
    int objects = 0;
    tavtest::forEachHostileInput(kReplies, 20000, [&](const std::string& text) {
        Poco::JSON::Object reply;
        reply.set("untouched", true);
        Poco::JSON::Object::Ptr expected;
        const bool ok = service.parse(text, &reply);
        ASSERT_EQ(isObject(text, &expected), ok);
        if (!ok) {
            ASSERT_TRUE(reply.has("untouched")); // a failed parse leaves the reply alone
            return;
        }
        ++objects;
        ASSERT_EQ(expected->size(), reply.size());
        for (const char* key : {"id", "result", "error"})
            ASSERT_EQ(expected->has(key), reply.has(key));
    });
    EXPECT_GT(objects, 1000);
    EXPECT_FALSE(service.parse("", nullptr));
}

std::size_t logSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// A printer's reply (request id "2", a text result) never reaches the log,
// whatever else the reply holds, at the most detailed log level; nor does
// what follows "result" in a reply that cannot be parsed.
TEST(TavServiceHostile, HiddenRepliesStayOutOfTheLog)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("lib.log");
    const std::vector<std::string> hidden = {
        R"({"id":"2","jsonrpc":"2.0","result":"CARDDATA;TRACK1=B4000123456789^X"})",
        R"({"jsonrpc":"2.0","result":"base64:Q0FSRERBVEFDQVJEREFUQQ==","id":"2","extra":[1,{"a":"b"}]})",
        R"({"id":"2","result":"CARDDATA \"quoted\" \u0041 base64:QUJD"})",
    };
    const int status = tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        TavService service;
        int checked = 0;
        bool leaked = false;
        tavtest::forEachHostileInput(hidden, 2000, [&](const std::string& text) {
            const std::size_t before = logSize(path);
            auto addedSince = [&] {
                std::ifstream in(path, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(before));
                return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            };
            Poco::JSON::Object reply;
            if (!service.parse(text, &reply)) {
                // Nothing from a result on is shown when the reply cannot be parsed.
                const std::size_t result = text.find("\"result\"");
                const std::size_t data = text.find("CARDDATA");
                if (result != std::string::npos && data != std::string::npos && data > result) {
                    ++checked;
                    if (addedSince().find("CARDDATA") != std::string::npos) {
                        std::fprintf(stderr, "logged: %s\n", text.c_str());
                        leaked = true;
                    }
                }
                return;
            }
            if (!reply.has("id") || !reply.has("result"))
                return;
            const Poco::Dynamic::Var id = reply.get("id");
            const Poco::Dynamic::Var result = reply.get("result");
            if (!id.isString() || id.extract<std::string>() != "2" || !result.isString())
                return;
            const std::string secret = result.extract<std::string>();
            const std::string added = addedSince();
            ++checked;
            // A result long enough not to be found by chance in a log line.
            if (secret.size() >= 12 && added.find(secret) != std::string::npos) {
                std::fprintf(stderr, "logged: %s\n", text.c_str());
                leaked = true;
            }
        });
        return leaked ? 1 : (checked > 100 ? 0 : 2);
    });
    EXPECT_EQ(0, status);
}

TEST(TavServiceHostile, RepliesThroughTheSocket)
{
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    TavService service;
    service.setUrl(peer.path());
    tavtest::forEachHostileInput(kReplies, 300, [&](const std::string& text) {
        peer.answer("KORB.GetParam", PeerAnswer::raw(text));
        std::string result = "untouched";
        const auto start = std::chrono::steady_clock::now();
        const int rc = service.sendRequest(kExchangeTimeoutMs, &result, "KORB.GetParam", false, "s", "key",
                                           "KORBService.version");
        ASSERT_LT(msSince(start), kBoundMs) << text;
        Poco::JSON::Object::Ptr object;
        if (!isObject(text, &object)) {
            ASSERT_EQ(TAVREL_RC_EUNDEFINED, rc);
        } else if (object->has("error")) {
            ASSERT_LT(rc, 0);
        } else {
            ASSERT_EQ(object->has("result") ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED, rc);
        }
        if (rc != TAVREL_RC_OK) {
            ASSERT_EQ("untouched", result);
        } else if (object->get("result").isString()) {
            ASSERT_EQ(object->getValue<std::string>("result"), result);
        }
    });
}

TEST(TavServiceHostile, PrinterEventTexts)
{
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    TavService service;
    service.setUrl(peer.path());
    const std::vector<std::string> events = {"NONE", "CARD_JAM:CANCEL,RETRY", "RIBBON_OUT:OK", "X:NONE,OK,RETRY,CANCEL",
                                             ":", "EVENT:"};
    tavtest::forEachHostileInput(events, 300, [&](const std::string& text) {
        peer.answer("SUPERVISION.GetEvent", PeerAnswer::text(text));
        std::string event = "untouched";
        const int rc = service.getPrinterEvent("queue-1", &event);
        if (rc >= 0) {
            ASSERT_LE(rc, 7) << text; // a set of the known action bits
            ASSERT_EQ(text.substr(0, text.find(':')), event);
        } else {
            ASSERT_TRUE(rc == TAVREL_RC_SVC_NO_EVENT || rc == TAVREL_RC_SVC_EREPLY || rc == TAVREL_RC_SVC_ERROR)
                << rc << " for " << text;
            if (rc == TAVREL_RC_SVC_NO_EVENT) {
                ASSERT_EQ("NONE", text);
            }
        }
    });
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(TavServiceHostile, ResourceReplyRecords)
{
    tavtest::TempDir dir;
    tavtest::ResourcePeer peer{dir.path()};
    TavService service;
    service.setUrl(dir.file("KorbServer"));

    // Good records, each followed by the data it announces.
    std::vector<std::string> samples;
    for (const uint32_t size : {0u, 5u, 300u}) {
        tavtest::ResourcePeer::Reply r;
        r.returnCode = -7;
        r.resourceId = "profile-" + std::to_string(size);
        r.data.assign(size, 0x5A);
        const auto rec = tavtest::ResourcePeer::record(r);
        samples.push_back(std::string(rec.begin(), rec.end()) + std::string(size, '\x5A'));
    }
    tavtest::forEachHostileInput(samples, 300, [&](const std::string& bytes) {
        if (bytes.empty())
            return; // an empty raw record stands for "build it from the fields"
        tavtest::ResourcePeer::Reply r;
        r.rawRecord = bytesOf(bytes);
        peer.setReply(r);

        tavcore::ResourceRequest request{};
        tavcore::ResourceReply reply{};
        std::vector<unsigned char> data = {0xEE};
        const auto start = std::chrono::steady_clock::now();
        const bool ok = service.sendRequest(request, reply, nullptr, &data, kExchangeTimeoutMs);
        ASSERT_LT(msSince(start), kBoundMs);
        if (bytes.size() < sizeof reply) {
            ASSERT_FALSE(ok);
            return;
        }
        uint32_t announced = 0;
        std::memcpy(&announced, bytes.data() + 224, 4);
        const std::size_t available = bytes.size() - sizeof reply;
        // Whole only when the announced data came (more is never read).
        ASSERT_EQ(announced <= available, ok) << announced << " of " << available;
        if (!ok)
            return;
        ASSERT_EQ(0, std::memcmp(&reply, bytes.data(), sizeof reply));
        if (announced == 0) {
            ASSERT_EQ(std::vector<unsigned char>{0xEE}, data);
        } else {
            ASSERT_EQ(bytesOf(bytes.substr(sizeof reply, announced)), data);
        }
    });
}

} // namespace
