/*
 * Forwards globalization requests to an engine in a separate shared module, which is opened on the
 * first request and not at installation. installIcuGlobalization() registers a small forwarding
 * object; each of its operations asks moduleService() for the engine and passes the call on. The
 * engine pointer is found once and shared by all operations. When there is none, operations that
 * take a status report a platform failure through it and return an empty result.
 */
#include "device/globalization/IcuServices.h"

#include "player/kit/LibraryBinder.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace qeldevice {

using namespace coreplayer;

namespace {

constexpr const char* kModuleName = "libqel_icu.so";

// The engine in the module beside the running program, or null when it
// cannot be opened (said once on standard error).
GlobalizationService* moduleService() {
    // The initialiser runs once, even with concurrent first callers. A null result is kept as
    // well, so a failed opening is not tried again in this process.
    static GlobalizationService* service = []() -> GlobalizationService* {
        std::string dir;
        char self[PATH_MAX];
        // readlink adds no terminating zero, so the path is built from the returned length n.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            dir.assign(self, size_t(n));
            // Keeps everything up to and including the last slash: "/opt/app/player" becomes
            // "/opt/app/". If the link could not be read, dir stays empty and the path is the bare
            // module name.
            dir.erase(dir.find_last_of('/') + 1);
        }
        const std::string path = dir + kModuleName;
        GlobalizationService* (*entry)() = nullptr;
        LibraryBinder so(path.c_str(), "the globalization classes fail");
        // The symbol is looked up by this exact text, so the module must export its entry function
        // under the same unmangled name.
        so.bind(entry, "qel_icu_globalization_service");
        // The entry is called only when the binder reports ready; otherwise it may still be null.
        return so.ready() ? entry() : nullptr;
    }();
    return service;
}

// Opens the module at the first call; without it every operation fails as
// one the platform could not carry out.
class LazyIcuService : public GlobalizationService {
public:
    // There is no status to set here, so a null result is the caller's only sign that the engine
    // is absent.
    std::unique_ptr<GlobLocale> parseLocale(const std::string& name) override {
        GlobalizationService* s = moduleService();
        return s ? s->parseLocale(name) : nullptr;
    }
    std::unique_ptr<GlobCollator> openCollator(const std::string& name, int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->openCollator(name, status);
        return nullptr;
    }
    std::unique_ptr<GlobCaseMapper> openCaseMapper(const std::string& name, int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->openCaseMapper(name, status);
        return nullptr;
    }
    std::unique_ptr<GlobNumberFormatter> openNumberFormatter(int style, const std::string& name,
                                                             int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->openNumberFormatter(style, name, status);
        return nullptr;
    }
    std::unique_ptr<GlobDateFormatter> openDateFormatter(int dateStyle, int timeStyle, const std::string& name,
                                                         int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->openDateFormatter(dateStyle, timeStyle, name, status);
        return nullptr;
    }
    std::vector<std::string> availableLocales(const std::string& name, int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->availableLocales(name, status);
        return {};
    }
    int orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                              const std::string& name, int32_t& status) override {
        if (GlobalizationService* s = service(status))
            return s->orderPreferredLocales(want, have, name, status);
        // Without the engine the count is 0 and the caller's list is left as it was.
        return 0;
    }

private:
    // The common path for operations with a status: it returns the engine, or merges the failure
    // into the caller's status and returns null. When the engine exists, the status is not touched
    // here and the engine's own operation reports into it.
    static GlobalizationService* service(int32_t& status) {
        GlobalizationService* s = moduleService();
        if (!s)
            glob::mergeStatus(status, glob::kPlatformAPIFailed);
        return s;
    }
};

} // namespace

void installIcuGlobalization() {
    // Static because its address is handed over below and must stay valid after this function
    // returns. Creating it does not open the module.
    static LazyIcuService service;
    installGlobalizationService(&service);
}

} // namespace qeldevice
