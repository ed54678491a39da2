// Keeps magnetic track data out of the log: a main-family command that writes
// a track ("Dm;<track>;<data>") is logged as its head, "<hidden>" and the
// number of hidden bytes, in text lines and in hex dumps alike; the reply to
// a command that reads tracks ("Rmb;<track>") as "<hidden>" and its length;
// the value of a setting that carries card data as "<hidden>".
#pragma once

#include "logging/LogMessage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::redact {

/// Number of leading bytes that may be shown when `data` is a track-writing
/// command (after any leading ESC or blanks): up to and including the ';'
/// after the track number. `size` when the bytes carry no track data.
std::size_t visibleLength(const char* data, std::size_t size);

/// Whether `data` is a command reading magnetic tracks ("Rmb", after any
/// leading ESC or blanks), whose reply must stay out of the log.
bool readsTracks(const char* data, std::size_t size);

/// Whether `data` carries track data that must not be logged.
inline bool isSecret(const char* data, std::size_t size)
{
    return visibleLength(data, size) < size;
}

/// Whether the setting (or forced setting) of that name carries card data:
/// magnetic tracks ("Track1Data" to "Track3Data"), raw card data, passthrough
/// commands. Its value is never logged. Names are compared regardless of case.
bool isSecretSetting(std::string_view name);

/// "<hidden>" and a byte count, in place of `size` secret bytes.
std::string hidden(std::size_t size);

/// The bytes as log text: unchanged, or the visible head followed by hidden().
std::string text(const char* data, std::size_t size);

/// A hex dump of `data` at the log site `at` (its priority, file and line);
/// only the visible head of a track-writing command is dumped, then hidden().
void dump(const tavcore::LogMessage& at, const char* label, const char* data, std::size_t size);

} // namespace tavrel::redact
