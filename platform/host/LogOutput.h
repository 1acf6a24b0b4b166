// Diagnostic text output: per-category log files in the Logs folder, gated
// by a process-wide category mask, and the console (standard error) that
// trace lines and player errors go to.
#pragma once

#include <cstdint>
#include <string>

namespace qelhost {

class CTFileManager;

// The file of each category; nullptr past the table.
const char* logCategoryFileName(uint32_t category);

// Installs the log file manager (not owned; null stops all category output)
// and the category mask.
void setLogFileManager(const CTFileManager* files);
void setLogCategoryMask(uint32_t mask);
uint32_t logCategoryMask();

// Appends one formatted line (which carries its own line end) to the
// category's file, cut to 2047 bytes; nothing when the category is off.
void traceLogf(uint32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void traceLogLine(uint32_t category, const char* line);

// Writes to standard error under the console lock and flushes.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens "leaks.txt" when asked and writes the leaked byte count when one
// was taken (leakedBytes < 0: none).
void writeLeakReport(const CTFileManager& files, bool enableLeakFile, int64_t leakedBytes);

} // namespace qelhost
