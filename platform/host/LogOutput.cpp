/*
 * Filters formatted diagnostic lines by a category bit and hands those that pass to the installed
 * file manager, which appends them to the category's file. The mask and the manager pointer are
 * atomics, so the gate takes no lock; the mutex here serialises console output only. Category
 * output needs both an installed manager and a set bit, and since removing the manager clears the
 * mask, the mask has to be set again afterwards.
 */
#include "platform/host/LogOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/host/HostFiles.h"

namespace qelhost {

namespace {

std::atomic<uint32_t> gMask{0};
std::atomic<const CTFileManager*> gFiles{nullptr};
std::mutex gConsoleLock;

const char* const kCategoryFiles[] = {
    "playerstats.txt", "extvideo.txt", "playerlifeevents.txt",
    "playerinstancemanagement.txt", "gpustats.txt", "memorystats.txt",
};

// Only the low byte selects the bit and the file: 0x102 tests bit 2 and goes to
// "playerlifeevents.txt". The range test must precede the shift, because shifting a 32-bit value
// by 32 or more is undefined. The out parameter is set only past the mask test, so read it only
// after true.
bool categoryOn(uint32_t category, const CTFileManager*& files) {
    uint32_t n = category & 0xFF;
    if (n >= 32 || !(gMask.load(std::memory_order_relaxed) & (1u << n))) return false;
    files = gFiles.load(std::memory_order_acquire);
    return files != nullptr && logCategoryFileName(n) != nullptr;
}

} // namespace

const char* logCategoryFileName(uint32_t category) {
    return category < sizeof kCategoryFiles / sizeof kCategoryFiles[0] ? kCategoryFiles[category] : nullptr;
}

void setLogFileManager(const CTFileManager* files) {
    // Pairs with the acquire load in categoryOn, so a thread that sees the pointer also sees what
    // was written to the manager before this call.
    gFiles.store(files, std::memory_order_release);
    if (!files) gMask.store(0);
}

void setLogCategoryMask(uint32_t mask) { gMask.store(mask); }
uint32_t logCategoryMask() { return gMask.load(); }

void traceLogf(uint32_t category, const char* format, ...) {
    const CTFileManager* files;
    if (!categoryOn(category, files)) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    files->appendText(logCategoryFileName(category & 0xFF), buffer, false);
}

void traceLogLine(uint32_t category, const char* line) {
    // Passing the line as an argument keeps a '%' in it from being read as a conversion.
    traceLogf(category, "%s", line);
}

void consolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures and uses up its argument list, hence the copy. A failed format
    // gives a negative n and prints nothing.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(gConsoleLock);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void writeLeakReport(const CTFileManager& files, bool enableLeakFile, int64_t leakedBytes) {
    if (!enableLeakFile) return;
    std::string logs;
    if (!files.logsFolder(logs)) return;
    FILE* f = std::fopen((logs + "/leaks.txt").c_str(), "w+");
    if (!f) return;
    // The file was emptied on opening, so a run without a count leaves an empty report.
    if (leakedBytes >= 0) std::fprintf(f, "Leaked bytes: %lld", static_cast<long long>(leakedBytes));
    std::fclose(f);
}

} // namespace qelhost
