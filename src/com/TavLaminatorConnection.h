// Access to the lamination modules of a printer, or to a module reached
// directly. Every connection embeds one; a call selects the module with
// `withIndex` and runs one operation:
//
//     connection.laminator().withIndex(TAVREL_LAMINATOR_INDEX_1)->getInfo(info, 5000);
//
// Commands are main-family text commands; a module behind a printer is
// addressed with the prefix "Clam;<index>;". The reads of several values run as
// a chain that stops at the first lost link or time-out.
#pragma once

#include "tavrel/tavrel_laminator.h"

#include <cstddef>
#include <string>

namespace tavrel {

class Connection;
class TavConnectionIo;

/// True when a module's reply is an error: empty, "ERROR ..." or "OPT NOT ...".
bool isReplyError(const std::string& reply);

/// The command value of a lamination mode ("E", "R", "V", "RV", "VR", "RF",
/// "VF"; empty for mode 0); empty, with an error line, for any other value.
const std::string& getLaminationModeCmdValue(tavrel_laminator_mode_e mode);
/// The mode whose command value is exactly `value`; 0, with a warning, otherwise.
tavrel_laminator_mode_e getLaminationModeFromCmdValue(const std::string& value);
/// `type` when it is 0 or a known film (500 to 515); 0, with an error line, otherwise.
tavrel_laminator_film_type_e validateLaminatorFilmType(int type);
/// The name of a known film; empty, with an error line, for any other value (0 too).
const std::string& getLaminatorFilmName(tavrel_laminator_film_type_e type);
/// The name of a lamination mode; empty, with an error line, for a value outside 0 to 7.
const std::string& getLaminationModeName(tavrel_laminator_mode_e mode);

class TavLaminatorConnection {
public:
    static constexpr std::size_t kReplySize = 128;

    explicit TavLaminatorConnection(Connection& connection);
    TavLaminatorConnection(const TavLaminatorConnection&) = delete;
    TavLaminatorConnection& operator=(const TavLaminatorConnection&) = delete;
    virtual ~TavLaminatorConnection();

    /// Selects the module of the next operations; answers this object.
    TavLaminatorConnection* withIndex(tavrel_laminator_index_e index);
    tavrel_laminator_index_e index() const { return _index; }

    /// 0 when the selected module is there and answers.
    int checkValidity(int ms);
    int getInfo(tavrel_laminator_info_s& info, int ms);
    int getFilmInfo(tavrel_laminator_film_s& film, int ms);
    /// Configured speed (temperature) of a face, 1 to 20; face 0 is the front.
    int setSpeed(tavrel_face_e face, unsigned short value, int ms);
    int setTemp(tavrel_face_e face, unsigned short value, int ms);
    int setMode(tavrel_laminator_mode_e mode, int ms);
    int setFirstPatch(bool front, int ms);

    /// The reply of the last command.
    const char* reply() const { return _reply; }

private:
    /// Sends one command to the selected module: 0, -42 for an error reply,
    /// or the exchange's code. A lost link or a time-out (also a deadline that
    /// has passed, `ms` <= 0: nothing is sent) is stored in `*chainResult`,
    /// and a non-zero `*chainResult` makes later commands answer it unsent.
    int _sendLamCommand(const char* cmd, const std::string& label, int* chainResult, int ms);
    /// As `_sendLamCommand`, then the reply's leading decimal digits as an int;
    /// -43 for a reply without them or one too large for an int.
    int _lamCmdToInt(const char* cmd, const std::string& label, int* chainResult, int ms);
    /// The main-family transport, or null (with an error line).
    TavConnectionIo* _tavIo();
    int _setOstValue(const std::string& key, const std::string& label, unsigned short value, int ms);
    /// The validity check of an operation whose deadline leaves `remainingMs`.
    int _checkWithin(int remainingMs);
    /// The ending of `setMode` and `setFirstPatch`: send, then insist on "OK".
    int _sendSetting(const std::string& cmd, const std::string& label, const char* badReplyMessage, int ms);

    Connection& _connection;
    tavrel_laminator_index_e _index = TAVREL_LAMINATOR_INDEX_DEVICE;
    char _reply[kReplySize] = {};
};

} // namespace tavrel
