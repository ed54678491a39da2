// The printer store: settings the printer keeps itself, read with a read
// command whose short reply the formatter turns into the value, and written
// with a write command that the printer answers "OK". Each read or write is
// one exchange, inside a printer session (0, at most 5000 ms) and the
// application's error management (30000 ms).
#pragma once

#include "src/settings/SettingIo/SettingIo.h"
#include "src/settings/SettingIo/ValueFormattor.h"

#include <memory>

namespace tavrel {

class TavConnection;

class PrinterSettingReader : public SettingReader {
public:
    /// The connection is not owned and may be null (every read then fails).
    explicit PrinterSettingReader(TavConnection* connection);
    ~PrinterSettingReader() override;

    /// False for a setting the printer does not keep, without a connection or
    /// a session, or when the exchange fails. A reply the setting refuses
    /// leaves its value unchanged and still answers true.
    bool Get(Setting* setting) override;

private:
    TavConnection* _connection;
    std::unique_ptr<ValueFormattor> _formatter;
};

class PrinterSettingWriter : public SettingWriter {
public:
    /// The connection is not owned and may be null (every write that sends
    /// a command then fails).
    explicit PrinterSettingWriter(TavConnection* connection);
    ~PrinterSettingWriter() override;

    /// True when the printer answered exactly "OK", or when the value has no
    /// code to send (nothing is sent). False for a setting the printer does
    /// not keep and for a code holding a control byte or ';' (nothing sent).
    bool Set(Setting* setting) override;

private:
    TavConnection* _connection;
    std::unique_ptr<ValueFormattor> _formatter;
};

} // namespace tavrel
