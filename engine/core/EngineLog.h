#pragma once

// The engine's own log: one file a day, "Log/logDD<yyyy-mm-dd>.txt" in the
// program folder, one line per event ("yyyy-mm-dd hh:mm:ss  text"), UTF-8,
// appended. Only failed room connects and receive-queue floods are written;
// never a body or a secret.

#include <filesystem>
#include <string_view>

#include "platform/Clock.h"

namespace engine {

// The file of the clock's current (local) date under `program_folder`.
std::filesystem::path engine_log_path(const platform::Clock& clock, const std::filesystem::path& program_folder);

// Appends one line to today's file in the program folder; a file that cannot
// be written loses the line and nothing else.
void WriteEngineLog(const platform::Clock& clock, std::u16string_view text);
void WriteEngineLog(const platform::Clock& clock, const std::filesystem::path& program_folder,
                    std::u16string_view text);

}  // namespace engine
