// The CUPS store: settings kept by a printer's CUPS queue, as options of its
// destination or as default choices of its PPD. A read takes the option, else
// the PPD default; a write rewrites the default line of a copy of the PPD,
// installs that copy on the local server and drops the option that would hide
// the new default. Every libcups function goes through the run-time binding;
// without the library, or without a function an operation calls, every read
// and write answers false (one error line per process says why).
#pragma once

#include "src/settings/SettingIo/SettingIo.h"
#include "src/settings/SettingIo/ValueFormattor.h"

#include <cstddef>
#include <memory>
#include <string>

struct cups_dest_s;

namespace tavrel {

class CupsSettingReader : public SettingReader {
public:
    explicit CupsSettingReader(const std::string& queueName);
    ~CupsSettingReader() override;

    /// The destination's option when the setting takes its value, else the
    /// PPD's default choice; false when neither gives a value.
    bool Get(Setting* setting) override;

private:
    bool _readValueFromOptions(Setting* setting, cups_dest_s* dest);
    bool _readValueFromPpdFile(Setting* setting, cups_dest_s* dest);

    std::unique_ptr<ValueFormattor> _formatter;
    std::string _queueName;
};

class CupsSettingWriter : public SettingWriter {
public:
    explicit CupsSettingWriter(const std::string& queueName);
    ~CupsSettingWriter() override;

    /// Refused (false) while the queue prints, for an unknown queue and for a
    /// value holding a control byte. A PPD without the setting's default line
    /// (or one that cannot be read, or is larger than kMaxPpdBytes) changes
    /// nothing: false, with an error line, and nothing is
    /// sent or saved. The client's saved options keep every other
    /// destination's.
    bool Set(Setting* setting) override;

    /// The largest PPD rewritten, far above any real one.
    static constexpr std::size_t kMaxPpdBytes = std::size_t{16} << 20;

private:
    bool _writeToPpdFile(Setting* setting, cups_dest_s* dest);

    std::unique_ptr<ValueFormattor> _formatter;
    std::string _queueName;
};

} // namespace tavrel
