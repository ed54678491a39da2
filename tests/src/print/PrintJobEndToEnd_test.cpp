// Prepared jobs through the real raster processor: a "model://" job written
// to a PRN file, a second-family job on the simulated printer, and two jobs
// generated at once on two threads.
#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/PrintSessionDouble.h"
#include "support/PrnStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace PrintJobEndToEnd_test {

using tavrel::Face;
using tavrel::Panel;
using tavrel::PrintExecutionData;

namespace {

struct Session {
    explicit Session(const std::string& uri)
        : connection(tavrel::Connection::build(uri, TAVREL_OPEN_MODE_DEFAULT)), session(*connection)
    {
    }
    std::unique_ptr<tavrel::Connection> connection;
    tavtest::PrintSessionDouble session;
};

std::string modelUri(tavrel_model_e model)
{
    return "model://" + std::string(tavrel::Device::toString(model, true));
}

/// A 24-bit card, made at its first use rather than in every process of the program.
const std::string& cardBmp()
{
    static const std::string bmp = tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 11));
    return bmp;
}

} // namespace

TEST(PrintJobEndToEnd, ModelJobWritesAPrnFile)
{
    tavtest::TempDir dir;
    Session s(modelUri(TAVREL_MODEL_TAVREL_NORVANE_2));
    ASSERT_TRUE(s.session.setImage(Face::Front, cardBmp().data(), cardBmp().size(), Panel::MainImage));
    ASSERT_TRUE(s.session.setImage(Face::Back, cardBmp().data(), cardBmp().size(), Panel::MainImage));
    const int size = s.session.getPrnSize();
    ASSERT_GT(size, 0) << "the job's error";
    {
        tavrel::PrnDiskFile file(dir.file("job.prn"));
        EXPECT_EQ(s.session.printTo(file), 0);
    }
    std::vector<char> bytes;
    ASSERT_TRUE(tavrel::FileUtils::readFile(dir.file("job.prn"), bytes));
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(size)) << "the PRN measured is the PRN written";
    const tavtest::PrnStream stream = tavtest::readTavPrn(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(stream.ok()) << stream.error;
    int faces = 0, ends = 0;
    for (const tavtest::PrnItem& item : stream.items) {
        faces += item.is(tavtest::PrnItem::Kind::Tag, "<FACE>");
        ends += item.is(tavtest::PrnItem::Kind::Tag, "<END>");
    }
    EXPECT_EQ(faces, 2);
    EXPECT_EQ(ends, 1);
}

TEST(PrintJobEndToEnd, SecondFamilyJob)
{
    kelsim::KelPrinterSimulator sim;
    Session s(sim.uri("?type=kelvora"));
    ASSERT_NE(s.connection, nullptr);
    ASSERT_EQ(s.connection->type(), 2);
    ASSERT_TRUE(s.session.setImage(Face::Front, cardBmp().data(), cardBmp().size(), Panel::MainImage));
    s.session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    const auto job = s.session.executionData();
    ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
    EXPECT_FALSE(job->_settingExists("IGSendSpoolerSession")) << "the main family's only";
    EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
    ASSERT_TRUE(job->hasPrn());
    EXPECT_NE(dynamic_cast<tavrel::KelPrnFile*>(job->prn()), nullptr);
    const std::string bytes(reinterpret_cast<const char*>(job->prn()->constData()), job->prn()->size());
    EXPECT_EQ(bytes.rfind("D,", 0), 0u) << "second-family lines";

    s.session.settings().removeForcedSetting("GRibbonType");
    s.session.settings().remove(TAVSETTINGS_KEY_GRibbonType);
    EXPECT_EQ(s.session.getPrnSize(), TAVREL_RC_PRINT_EUNKNOWNRIBBON);
}

TEST(PrintJobEndToEnd, TwoJobsAtOnce)
{
    // The raster processor's state is process-wide: each job holds it from
    // its start to its end, and both PRNs come out as one job alone makes it.
    Session alone(modelUri(TAVREL_MODEL_TAVREL_NORVANE_2));
    ASSERT_TRUE(alone.session.setImage(Face::Front, cardBmp().data(), cardBmp().size(), Panel::MainImage));
    const int size = alone.session.getPrnSize();
    ASSERT_GT(size, 0);
    const std::string expected(reinterpret_cast<const char*>(alone.session.executionData()->prn()->constData()),
                               static_cast<std::size_t>(size));

    std::string out[2];
    int results[2] = {-1, -1};
    auto run = [&](int i) {
        Session s(modelUri(TAVREL_MODEL_TAVREL_NORVANE_2));
        s.session.setImage(Face::Front, cardBmp().data(), cardBmp().size(), Panel::MainImage);
        const auto job = s.session.executionData();
        results[i] = job->lastError(PrintExecutionData::JobResult);
        out[i].assign(reinterpret_cast<const char*>(job->prn()->constData()), job->prn()->size());
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_EQ(out[i].size(), expected.size());
    }
}

} // namespace PrintJobEndToEnd_test
