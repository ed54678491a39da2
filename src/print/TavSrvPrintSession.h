// The print session of a main-family printer that the local supervision
// service manages. Instead of a PRN, the job goes to the service as JSON-RPC
// requests: "PRINT.Begin" opens a job, "PRINT.Set" passes its settings,
// "PRINT.SetBitmap" each face and panel image, "PRINT.SetColorProfile" the
// colour profiles, "PRINT.Print" prints, and "PRINT.End" closes every job
// that was opened. The service rasterises and prints.
//
// The session never reserves the printer: the service arbitrates. Requests
// that belong to the job's budget ("PRINT.Begin", "PRINT.Set", "PRINT.Print"
// and "PRINT.End") get what remains of it; the images and profiles get the
// service client's fixed 30000 ms. Once the budget is spent, no further
// request goes out (-7) except the closing "PRINT.End".
#pragma once

#include "src/print/TavPrintSession.h"

#include <memory>
#include <string>

namespace tavrel {

class PrintExecutionData;
class TavConnection;
class TavService;
class Timeout;
enum class ColorProfileTarget : int;

class TavSrvPrintSession : public TavPrintSession {
public:
    /// Keeps the transport's printer name and, when the transport is the
    /// local service, a copy of its service client (socket path included).
    explicit TavSrvPrintSession(TavConnection& connection);
    ~TavSrvPrintSession() override;

    /// Hands the job to the service: 0, or the first failure's code (-1
    /// without a service client, the job's preparation error, -20 for a
    /// setting the service could misread or an image that is not a bitmap,
    /// -5 for an unnamed panel or a service without colour profiles, -7 once
    /// the budget is spent, or the service's own error code).
    int printExec(int timeoutMs) override;

    /// "base64:" and the Base64 of the image as the service reads it: a raw
    /// 1- or 8-bit bitmap becomes a BMP file (its rows behind a standard
    /// header of its own size), any other bitmap goes as it is (a BMP file
    /// whatever its compression or header kind: the service decodes it, and
    /// the raster processor's header rules do not apply). Empty for bytes
    /// that are no bitmap at all.
    static std::string _toBase64Data(const ImageBytes& image);

    // The steps of one job, each 0 or a negative code.
    int _newJob(const Timeout& deadline, std::string* jobSession);
    int _endJob(const Timeout& deadline, const std::string& jobSession);
    int _sendImage(const PrintExecutionData& job, const std::string& jobSession, Face face, Panel panel,
                   const Timeout& deadline);
    int _sendColorProfile(const PrintExecutionData& job, const std::string& jobSession, ColorProfileTarget target,
                          const Timeout& deadline);

    /// The service's name of a panel ("color", "resin", "varnish", "uv"),
    /// null for a panel it does not take.
    static const char* panelName(Panel panel);

private:
    /// -20 (logged, naming it) when a setting's name holds '=', ';' or a
    /// control byte, or its value ';' or a control byte: the service reads the
    /// settings as "name=value" pairs separated by ';'.
    static int _checkSettings(const PrintExecutionData& job);
    /// "PRINT.Set" to "PRINT.Print" of an opened job.
    int _sendJob(const PrintExecutionData& job, const std::string& jobSession, const Timeout& deadline);

    std::string _deviceName;
    std::unique_ptr<TavService> _service;
};

} // namespace tavrel
