// Exported print functions: the print job of a handle, its settings, forced
// settings and images, printed, written as a PRN or measured.
//
// Each function logs its call first, then checks its pointers, then makes
// sure the handle has a print session (opening the printer when it can, a
// failed open being no reason to stop), and answers its own no-session
// result without one. No -6 and no -60 here, except for an image for no face
// and the print itself, which needs an open printer.
#include "tavrel/tavrel_print.h"

#include "logging/LogSite.h"
#include "src/com/Context.h"
#include "src/com/io/TavRedact.h"
#include "src/print/PrintSession.h"
#include "src/print/PrnFile.h"
#include "src/settings/SettingsUtils.h"
#include "src/tavrel_p.h"

#include <string>

TAVREL_LOG_SOURCE("../../src/c/print")

using tavrel::Connect;
using tavrel::Context;
using tavrel::ExitForm;
using tavrel::Face;
using tavrel::Frame;
using tavrel::Panel;
using tavrel::PrintSession;
using tavrel::PrintSettings;

extern "C" {
// Read by initialise: when true, a session is made even though the printer cannot be opened. It
// has C linkage so that C code can set it by name.
bool _tavrel_are_offline_sessions_enabled = false;
}

namespace {

// TAVREL_RC_EUNDEFINED serves as both preset and failure of the int-returning job and print
// functions.
constexpr int kFailed = TAVREL_RC_EUNDEFINED;
// The timeout tavrel_print_exec passes: 300000 ms, five minutes.
constexpr int kExecTimeoutMs = 300000;
// The forced-setting keys written by tavrel_print_set_prnlog and read by tavrel_print_get_prnlog.
constexpr const char* kPrnLog = "IGDebugPrnFile";
constexpr const char* kImageLog = "IGDebugImgFile";
constexpr const char* kLogFolder = "IGDebugFilePath";

/// The frame of a function that works on the print session, answering
/// `noSession` without one (and when the body throws).
Frame& onSession(Frame& frame, int noSession)
{
    // Preset and failure are both noSession, so a missing session and a throwing body give the
    // same answer: 0 (false) for the setting accessors, kFailed for the print functions.
    return frame.connect(Connect::PrintSession).preset(noSession).failure(noSession);
}
// Forwards a temporary frame to the lvalue overload; the reference it returns lives only to the
// end of the caller's full expression, so the whole chain must end in that one statement.
Frame& onSession(Frame&& frame, int noSession)
{
    return onSession(frame, noSession);
}

int result(bool ok)
{
    // true gives TAVREL_RC_OK, false gives kFailed.
    return ok ? TAVREL_RC_OK : kFailed;
}

/// The initialisations: a new session when the printer is open or can be
/// opened, or offline sessions are allowed; its settings initialised by
/// `init`, which answers the function's result.
template <typename Init>
int initialise(Frame& frame, tavrel_t* ctx, Init&& init)
{
    // Connect::None keeps the frame from opening the printer itself; the body decides whether a
    // failed open still allows a session.
    return frame.connect(Connect::None).preset(kFailed).failure(kFailed).run([&]() -> int {
        Context* c = ctx ? Context::fromHandle(ctx) : nullptr;
        PrintSession* session = nullptr;
        // A null handle, or a closed printer with offline sessions off, leaves session null, and
        // the function logs an error and answers kFailed.
        if (c && (_tavrel_ensure_connected(ctx) || _tavrel_are_offline_sessions_enabled))
            session = c->renewPrintSession();
        if (!session) {
            TAV_LOG_ERROR << frame.name() << " failed";
            return kFailed;
        }
        session->invalidate();
        // Whatever init returns becomes the function's answer, e.g. TAVREL_RC_PRINT_EUNKNOWNRIBBON
        // for a ribbon the settings refuse.
        return init(*session);
    });
}

/// The frame of an image setter: a face other than the front and the back,
/// whose image would go nowhere, is refused (-6) before any session is touched.
Frame& imageFrame(Frame& frame, tavrel_face_e face)
{
    // Any other value of tavrel_face_e counts as unknown.
    const bool known = face == TAVREL_FACE_FRONT || face == TAVREL_FACE_BACK;
    // For an unknown face, require fails and the preset is TAVREL_RC_EPARAMS; a known face keeps
    // kFailed as the answer without a session.
    return onSession(frame.arg("face", face), kFailed).require(known).preset(known ? kFailed : TAVREL_RC_EPARAMS);
}

/// An image setter: the face's panel from a file.
int setImageFile(Frame& frame, tavrel_face_e face, const char* path, Panel panel)
{
    return imageFrame(frame, face)
        .arg("path", path)
        .exit(ExitForm::Returned)
        .run([&](PrintSession& s) { return result(s.setImage(static_cast<Face>(face), path, panel)); });
}

/// An image setter: the face's panel from memory.
int setImageBytes(Frame& frame, tavrel_face_e face, const char* data, size_t size, Panel panel)
{
    return imageFrame(frame, face)
        .arg("data", tavrel::ptr(data))
        .arg("size", size)
        .exit(ExitForm::Returned)
        .run([&](PrintSession& s) { return result(s.setImage(static_cast<Face>(face), data, size, panel)); });
}

/// A getter of one of the job's settings: false, `*value` untouched, when
/// the job lacks the key; else `read` gives the value.
template <typename T, typename Read>
bool getSetting(Frame& frame, tavsettings_key_e key, T* value, Read&& read)
{
    // The failure value 0 is false, and require makes a null output pointer answer false as well.
    return onSession(frame.arg("key", key).arg("value", tavrel::ptr(value)), 0)
        .require(value != nullptr)
        .runValue(false, [&](PrintSession& s) {
            const PrintSettings& p = s.settings();
            if (!p.hasKey(key))
                return false;
            *value = read(p);
            return true;
        });
}

/// The value of a setter's entry line: "<hidden>" for a setting that carries
/// card data (the magnetic tracks), by key or by name.
template <typename T>
Frame& valueArg(Frame& frame, bool secret, const T& value)
{
    // tavrel::hidden replaces only the logged value; the setter still stores the real one.
    return secret ? frame.arg("value", tavrel::hidden) : frame.arg("value", value);
}
bool secret(const char* name)
{
    // A null name, as for a key with no string, is not secret.
    return name != nullptr && tavrel::redact::isSecretSetting(name);
}
bool secret(tavsettings_key_e key)
{
    return secret(tavrel::SettingsUtils::keyToString(key)); // null for no key
}

/// The warning of an older name, before it calls its newer twin.
void deprecated(const char* old, const char* twin)
{
    // Logged under guarded so that a failing log line never stops the call to the newer twin.
    tavrel::guarded([&] { TAV_LOG_WARN << "Calling deprecated function " << old << ", " << "call " << twin << " instead"; });
}

} // namespace

// ---------------------------------------------------------------------------
// The job

extern "C" int tavrel_print_init(tavrel_t* ctx)
{
    Frame frame = TAVREL_FRAME(ctx);
    // Answers TAVREL_RC_OK whenever a session could be made.
    return initialise(frame, ctx, [](PrintSession& s) -> int {
        s.settings(); // the first use initialises them; the rules' verdict is not the caller's concern
        return TAVREL_RC_OK;
    });
}

extern "C" int tavrel_print_init_with_ribbon(tavrel_t* ctx, int ribbon)
{
    Frame frame = TAVREL_FRAME(ctx);
    frame.arg("ribbon", ribbon);
    return initialise(frame, ctx, [&](PrintSession& s) -> int {
        // The int is cast to the ribbon type unchecked; a ribbon the settings refuse answers
        // TAVREL_RC_PRINT_EUNKNOWNRIBBON.
        return s.printSettings().init_with_ribbon(static_cast<tavrel::Ribbon::Type>(ribbon))
                   ? TAVREL_RC_OK
                   : TAVREL_RC_PRINT_EUNKNOWNRIBBON;
    });
}

extern "C" int tavrel_print_init_with_rw_card(tavrel_t* ctx, int rwCard)
{
    Frame frame = TAVREL_FRAME(ctx);
    frame.arg("rwCard", rwCard);
    return initialise(frame, ctx, [&](PrintSession& s) -> int {
        // A card type the settings refuse answers TAVREL_RC_EUNSUPPORTED.
        return s.printSettings().init_with_rw_card(static_cast<tavrel::GRwCard>(rwCard)) ? TAVREL_RC_OK
                                                                                          : TAVREL_RC_EUNSUPPORTED;
    });
}

extern "C" int tavrel_print_init_from_driver_settings(tavrel_t* ctx)
{
    Frame frame = TAVREL_FRAME(ctx);
    return initialise(frame, ctx, [](PrintSession& s) -> int {
        // Settings the driver cannot give answer TAVREL_RC_PRINT_WSETTING.
        return s.printSettings().init_from_driver() ? TAVREL_RC_OK : TAVREL_RC_PRINT_WSETTING;
    });
}

extern "C" void tavrel_print_clear_settings(tavrel_t* ctx)
{
    // Without a session nothing happens, and the void function reports nothing.
    onSession(TAVREL_FRAME(ctx), 0).runVoid([](PrintSession& s) {
        s.invalidate();
        s.printSettings().clear();
    });
}

extern "C" void tavrel_print_clear(tavrel_t* ctx)
{
    // Connect::None: the context drops its session even when the printer is closed, and no session
    // is made just to clear it.
    TAVREL_FRAME(ctx).connect(Connect::None).runVoid([](Context& c) { c.clearPrintSession(); });
}

// ---------------------------------------------------------------------------
// Settings

extern "C" int tavrel_print_get_setting_count(tavrel_t* ctx)
{
    // Without a session this answers 0, the same as an empty job.
    return onSession(TAVREL_FRAME(ctx), 0).run([](PrintSession& s) { return static_cast<int>(s.settings().count()); });
}

extern "C" tavsettings_key_e tavrel_print_get_setting_key(tavrel_t* ctx, int index)
{
    // Out-of-range indexes are left to keyAt; no session gives TAVSETTINGS_KEY_Unknown.
    return onSession(TAVREL_FRAME(ctx).arg("index", index), 0)
        .runValue(TAVSETTINGS_KEY_Unknown, [&](PrintSession& s) { return s.settings().keyAt(index); });
}

extern "C" bool tavrel_print_is_setting_valid(tavrel_t* ctx, tavsettings_key_e key)
{
    return onSession(TAVREL_FRAME(ctx).arg("key", key), 0)
        .runValue(false, [&](PrintSession& s) { return s.printSettings().isKeyValid(key); });
}

extern "C" bool tavrel_print_set_setting(tavrel_t* ctx, tavsettings_key_e key, const char* value)
{
    Frame frame = TAVREL_FRAME(ctx);
    // The frame is a named variable because valueArg takes a Frame&, not a temporary.
    return onSession(valueArg(frame.arg("key", key), secret(key), value), 0)
        .runValue(false, [&](PrintSession& s) {
            // A null value removes the key through the exported remover, which builds its own
            // frame and log line; the answer is then the removal's, false when the key was absent.
            return value ? s.settings().set(key, value) : tavrel_print_remove_setting(ctx, key);
        });
}

extern "C" bool tavrel_print_set_int_setting(tavrel_t* ctx, tavsettings_key_e key, int value)
{
    Frame frame = TAVREL_FRAME(ctx);
    // The int and bool setters hide the value on the log line by the same key rule.
    return onSession(valueArg(frame.arg("key", key), secret(key), value), 0)
        .runValue(false, [&](PrintSession& s) { return s.settings().set(key, value); });
}

extern "C" bool tavrel_print_set_bool_setting(tavrel_t* ctx, tavsettings_key_e key, bool value)
{
    Frame frame = TAVREL_FRAME(ctx);
    return onSession(valueArg(frame.arg("key", key), secret(key), value), 0)
        .runValue(false, [&](PrintSession& s) { return s.settings().set(key, value); });
}

extern "C" bool tavrel_print_get_setting(tavrel_t* ctx, tavsettings_key_e key, const char** value)
{
    Frame frame = TAVREL_FRAME(ctx);
    // The string is read only after getSetting has found the key.
    return getSetting(frame, key, value, [&](const PrintSettings& p) { return p.value(key).c_str(); });
}

extern "C" bool tavrel_print_get_int_setting(tavrel_t* ctx, tavsettings_key_e key, int* value)
{
    Frame frame = TAVREL_FRAME(ctx);
    // The int and bool readers leave conversion to PrintSettings.
    return getSetting(frame, key, value, [&](const PrintSettings& p) { return p.intValue(key); });
}

extern "C" bool tavrel_print_get_bool_setting(tavrel_t* ctx, tavsettings_key_e key, bool* value)
{
    Frame frame = TAVREL_FRAME(ctx);
    return getSetting(frame, key, value, [&](const PrintSettings& p) { return p.boolValue(key); });
}

extern "C" bool tavrel_print_remove_setting(tavrel_t* ctx, tavsettings_key_e key)
{
    // false without a session, otherwise the removal's own answer.
    return onSession(TAVREL_FRAME(ctx).arg("key", key), 0)
        .runValue(false, [&](PrintSession& s) { return s.settings().remove(key); });
}

extern "C" bool tavrel_print_apply_settings_rules(tavrel_t* ctx, int rulesToApply)
{
    // rulesToApply is passed to ApplyRules as given.
    return onSession(TAVREL_FRAME(ctx).arg("rulesToApply", rulesToApply), 0)
        .runValue(false, [&](PrintSession& s) { return s.settings().ApplyRules(rulesToApply); });
}

extern "C" int tavrel_print_get_keys_updated_by_rules(tavrel_t* ctx, int* keys)
{
    // Two calls are expected: with null keys it answers only the count, e.g. 3; the caller then
    // passes an array of at least that many ints, since no bound is given, and keys[0..2] are
    // filled.
    return onSession(TAVREL_FRAME(ctx).arg("keys", tavrel::ptr(keys)), 0).run([&](PrintSession& s) {
        const auto& updated = s.settings().GetKeysUpdatedByRules();
        if (keys) { // the caller asked for the number first
            int* out = keys;
            for (const tavsettings_key_e key : updated)
                *out++ = static_cast<int>(key);
        }
        return static_cast<int>(updated.size());
    });
}

extern "C" int tavrel_print_apply_color_config(tavrel_t* ctx, tavrel_color_config_e cfg, tavrel_face_e face)
{
    // The exit line uses ExitForm::ResultNameOrOk; no session answers kFailed.
    return onSession(TAVREL_FRAME(ctx).arg("cfg", cfg).arg("face", face), kFailed)
        .exit(ExitForm::ResultNameOrOk)
        .run([&](PrintSession& s) { return s.settings().ApplyColorConfig(cfg, face); });
}

// ---------------------------------------------------------------------------
// Forced settings

extern "C" int tavrel_print_get_forced_setting_count(tavrel_t* ctx)
{
    return onSession(TAVREL_FRAME(ctx), 0).run([](PrintSession& s) {
        // 0 without a session, the same as a job with no forced settings.
        return static_cast<int>(s.settings().forcedSettingsCount());
    });
}

extern "C" const char* tavrel_print_get_forced_setting_key(tavrel_t* ctx, int index)
{
    return onSession(TAVREL_FRAME(ctx).arg("index", index), 0)
        .runValue(static_cast<const char*>(nullptr), [&](PrintSession& s) -> const char* {
            const PrintSettings& p = s.settings();
            // A negative index is refused before the size_t cast, which would turn -1 into a huge
            // index.
            if (index < 0 || !p.hasForcedSetting(static_cast<std::size_t>(index)))
                return nullptr;
            return p.forcedSettingKey(index).c_str();
        });
}

extern "C" bool tavrel_print_get_forced_setting(tavrel_t* ctx, const char* key, const char** value)
{
    // A null key or null output pointer answers false.
    return onSession(TAVREL_FRAME(ctx).arg("key", key).arg("value", tavrel::ptr(value)), 0)
        .require(key != nullptr && value != nullptr)
        .runValue(false, [&](PrintSession& s) {
            const PrintSettings& p = s.settings();
            const std::string name(key);
            if (!p.hasForcedSetting(name))
                return false;
            *value = p.forcedSetting(name).c_str();
            return true;
        });
}

extern "C" void tavrel_print_set_forced_setting(tavrel_t* ctx, const char* key, const char* value)
{
    Frame frame = TAVREL_FRAME(ctx);
    // A null value asks for removal rather than storing an empty setting.
    onSession(valueArg(frame.arg("key", key), secret(key), value), 0)
        .require(key != nullptr)
        .runVoid([&](PrintSession& s) {
            PrintSettings& p = s.settings();
            if (value) {
                p.setForcedSetting(key, value);
                return;
            }
            // A removal that answers true ends the call.
            if (tavrel_print_remove_forced_setting(ctx, key))
                return;
            // False also for a removal that failed part-way (memory ran out):
            // an entry still there is one the caller's job must not print with.
            try {
                // If even the presence check throws, the entry is dropped anyway and the exception
                // goes on to the frame, which reports nothing for this void function.
                if (p.hasForcedSetting(std::string(key)))
                    p.loseForcedSetting();
            } catch (...) {
                p.loseForcedSetting();
                throw;
            }
        });
}

extern "C" bool tavrel_print_remove_forced_setting(tavrel_t* ctx, const char* key)
{
    return onSession(TAVREL_FRAME(ctx).arg("key", key), 0)
        .require(key != nullptr)
        .runValue(false, [&](PrintSession& s) { return s.settings().removeForcedSetting(key); });
}

extern "C" bool tavrel_print_export_config(tavrel_t* ctx, const char* filepath, char sep)
{
    // sep separates fields and '\n' ends each line; a null path answers false.
    return onSession(TAVREL_FRAME(ctx).arg("filepath", filepath).arg("sep", sep), 0)
        .require(filepath != nullptr)
        .runValue(false, [&](PrintSession& s) { return s.exportPrintConfig(filepath, sep, '\n'); });
}

extern "C" void tavrel_print_set_prnlog(tavrel_t* ctx, bool enabled, const char* dirPath)
{
    onSession(TAVREL_FRAME(ctx).arg("enabled", enabled).arg("dirPath", dirPath), 0).runVoid([&](PrintSession& s) {
        PrintSettings& p = s.settings();
        // Enabled with a null folder counts as off: both flags are set to OFF.
        const bool on = enabled && dirPath != nullptr;
        p.setForcedSetting(kPrnLog, on ? "ON" : "OFF");
        p.setForcedSetting(kImageLog, on ? "ON" : "OFF");
        // The folder is written only when turning on; turning off keeps the old folder.
        if (on)
            p.setForcedSetting(kLogFolder, dirPath);
    });
}

extern "C" bool tavrel_print_get_prnlog(tavrel_t* ctx)
{
    return onSession(TAVREL_FRAME(ctx), 0).runValue(false, [](PrintSession& s) {
        const PrintSettings& p = s.settings();
        // Presence is checked first so that forcedSetting is read only for a key that exists; any
        // value other than ON reads as off.
        return p.hasForcedSetting(std::string(kPrnLog)) && p.forcedSetting(kPrnLog) == "ON";
    });
}

// ---------------------------------------------------------------------------
// Images

/// The two setters of a panel: from a file (`tavrel_print_set_<name>p`) and
/// from memory (`tavrel_print_set_<name>b`).
#define PRINT_IMAGE_SETTERS(name, panel)                                                                               \
    extern "C" int tavrel_print_set_##name##p(tavrel_t* ctx, tavrel_face_e face, const char* path)                   \
    {                                                                                                                  \
        Frame frame = TAVREL_FRAME(ctx);                                                                               \
        return setImageFile(frame, face, path, panel);                                                                 \
    }                                                                                                                  \
    extern "C" int tavrel_print_set_##name##b(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size)     \
    {                                                                                                                  \
        Frame frame = TAVREL_FRAME(ctx);                                                                               \
        return setImageBytes(frame, face, data, size, panel);                                                          \
    }

// Each line expands into two exported functions, e.g. tavrel_print_set_imagep and
// tavrel_print_set_imageb for the main image.
PRINT_IMAGE_SETTERS(image, Panel::MainImage)
PRINT_IMAGE_SETTERS(black, Panel::Black)
PRINT_IMAGE_SETTERS(overlay, Panel::Overlay)
PRINT_IMAGE_SETTERS(second_overlay, Panel::SecondOverlay)
PRINT_IMAGE_SETTERS(silver, Panel::Silver)
PRINT_IMAGE_SETTERS(rw_areas, Panel::RewriteAreas)
PRINT_IMAGE_SETTERS(uv, Panel::Uv)

#undef PRINT_IMAGE_SETTERS

extern "C" int tavrel_print_set_blank_image(tavrel_t* ctx, tavrel_face_e face)
{
    Frame frame = TAVREL_FRAME(ctx);
    // The same face rule as the image setters: an unknown face answers TAVREL_RC_EPARAMS.
    return imageFrame(frame, face)
        .exit(ExitForm::Returned)
        .run([&](PrintSession& s) { return result(s.setBlankImage(static_cast<Face>(face))); });
}

// ---------------------------------------------------------------------------
// Printing

extern "C" int tavrel_print_exect(tavrel_t* ctx, int timeout)
{
    // The print needs an open printer; it uses the session there is, never a new one.
    return TAVREL_FRAME(ctx)
        .arg("timeout", timeout)
        .connect(Connect::Ensure)
        .preset(TAVREL_RC_PRINTER_ENOCOM)
        .failure(kFailed)
        .exit(ExitForm::NameCode)
        .run([&](Context& c) -> int {
            // An open printer without a session answers kFailed; a printer that cannot be opened
            // answers the TAVREL_RC_PRINTER_ENOCOM preset.
            PrintSession* session = c.printSession();
            return session ? session->printExec(timeout) : kFailed;
        });
}

extern "C" int tavrel_print_exec(tavrel_t* ctx)
{
    // Logs its own entry; tavrel_print_exect then logs its own.
    TAVREL_FRAME(ctx).enter();
    return tavrel_print_exect(ctx, kExecTimeoutMs);
}

extern "C" int tavrel_print_test_card(tavrel_t* ctx, int type)
{
    return onSession(TAVREL_FRAME(ctx).arg("type", type), kFailed).run([&](PrintSession& s) {
        // The type is passed to printTestCard as given; no session answers kFailed.
        return s.printTestCard(type);
    });
}

extern "C" int tavrel_print_get_prn_size(tavrel_t* ctx)
{
    return onSession(TAVREL_FRAME(ctx), kFailed).exit(ExitForm::NameCode).run([](PrintSession& s) {
        // The PRN size comes from the current session; no session answers kFailed.
        return s.getPrnSize();
    });
}

extern "C" int tavrel_print_to_file(tavrel_t* ctx, const char* path)
{
    return onSession(TAVREL_FRAME(ctx).arg("path", path), kFailed)
        .require(path != nullptr)
        .exit(ExitForm::NameCode)
        .run([&](PrintSession& s) {
            tavrel::PrnDiskFile file(path); // written only once the whole PRN is made
            // The answer is the session's printTo result, logged in name-and-code form.
            return s.printTo(file);
        });
}

extern "C" int tavrel_print_to_buffer(tavrel_t* ctx, char* buffer, size_t bufferSize)
{
    return onSession(TAVREL_FRAME(ctx).arg("buffer", tavrel::ptr(buffer)).arg("bufferSize", bufferSize), kFailed)
        .exit(ExitForm::NameCode)
        .run([&](PrintSession& s) {
            // The target is bounded by bufferSize; the answer is printTo's.
            tavrel::PrnBuffer target(buffer, bufferSize);
            return s.printTo(target);
        });
}

extern "C" bool tavrel_print_set_auto_eject(tavrel_t* ctx, bool on)
{
    // The key records whether auto eject is disabled, so on is stored as OFF.
    TAVREL_FRAME(ctx).arg("on", on).enter();
    // The printer's setting says whether the eject is disabled.
    return tavrel_print_set_setting(ctx, TAVSETTINGS_KEY_IGDisableAutoEject, on ? "OFF" : "ON");
}

extern "C" bool tavrel_print_get_auto_eject(tavrel_t* ctx)
{
    TAVREL_FRAME(ctx).enter();
    bool disabled = false;
    // No session, or no such key, reads as auto eject on.
    if (!tavrel_print_get_bool_setting(ctx, TAVSETTINGS_KEY_IGDisableAutoEject, &disabled))
        return true;
    return !disabled;
}

// ---------------------------------------------------------------------------
// Older names

extern "C" int tavrel_print_get_option_count(tavrel_t* ctx)
{
    // Each older name logs a warning, then answers exactly what its newer twin answers.
    deprecated("tavrel_print_get_option_count", "tavrel_print_get_forced_setting_count");
    return tavrel_print_get_forced_setting_count(ctx);
}

extern "C" const char* tavrel_print_get_option_key(tavrel_t* ctx, int index)
{
    deprecated("tavrel_print_get_option_key", "tavrel_print_get_forced_setting_key");
    return tavrel_print_get_forced_setting_key(ctx, index);
}

extern "C" void tavrel_print_set_option(tavrel_t* ctx, const char* key, const char* value)
{
    deprecated("tavrel_print_set_option", "tavrel_print_set_forced_setting");
    tavrel_print_set_forced_setting(ctx, key, value);
}

extern "C" bool tavrel_print_get_option(tavrel_t* ctx, const char* key, const char** value)
{
    deprecated("tavrel_print_get_option", "tavrel_print_get_forced_setting");
    return tavrel_print_get_forced_setting(ctx, key, value);
}

extern "C" bool tavrel_print_remove_option(tavrel_t* ctx, const char* key)
{
    deprecated("tavrel_print_remove_option", "tavrel_print_remove_forced_setting");
    return tavrel_print_remove_forced_setting(ctx, key);
}

extern "C" bool tavrel_print_export_options(tavrel_t* ctx, const char* filepath, char sep)
{
    deprecated("tavrel_print_export_options", "tavrel_print_export_config");
    return tavrel_print_export_config(ctx, filepath, sep);
}
