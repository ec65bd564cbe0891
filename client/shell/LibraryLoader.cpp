#include "client/shell/LibraryLoader.h"

#include "client/base/DailyLog.h"

namespace client {

void WriteDailyLogSink(std::string_view line) { WriteDailyLog(line); }

}  // namespace client
