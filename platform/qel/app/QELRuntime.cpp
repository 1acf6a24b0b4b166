#include "platform/qel/app/QELRuntime.h"

#include <algorithm>
#include <optional>

#include "api/media/AppPlatformFile.h"
#include "platform/host/AppDescriptor.h"
#include "platform/qel/app/CTPlayer.h"

namespace qelapp {

namespace {

// "app:/a/b" names the file a/b of the application's folder; "." and ".."
// components and percent escapes are not followed here (such a URL is not
// read, and the version falls back to the highest one accepted).
std::optional<std::string> appUrlPath(const std::string& url) {
    if (url.compare(0, 4, "app:") != 0) return std::nullopt;
    std::string rest = url.substr(4);
    size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) return std::nullopt;
    rest = rest.substr(start);
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    if (rest.find('%') != std::string::npos) return std::nullopt;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t slash = rest.find('/', pos);
        std::string part = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "." || part == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    const std::string& root = coreplayer::AppStorage::shared().resourceDir;
    if (root.empty()) return std::nullopt;
    return root + "/" + rest;
}

} // namespace

QELRuntime& QELRuntime::instance() {
    static QELRuntime runtime;
    return runtime;
}

void QELRuntime::start(CTPlayer& player, const std::string& applicationDirectory) {
    reset();
    player_ = &player;
    applicationDirectory_ = applicationDirectory;
}

void QELRuntime::reset() { *this = QELRuntime(); }

bool QELRuntime::initApplicationInfo(const std::string& descriptorPath, const std::string& contentDirectory,
                                     std::string& error) {
    if (!player_) {
        error = "the runtime has not started";
        return false;
    }
    std::optional<std::string> answer = player_->callGlueText("startApplication", {descriptorPath, contentDirectory});
    if (!answer) {
        error = "the descriptor could not be read";
        return false;
    }
    if (answer->rfind("id:", 0) != 0) {
        error = answer->rfind("error:", 0) == 0 ? answer->substr(6) : *answer;
        return false;
    }
    applicationId_ = answer->substr(3);
    return true;
}

bool QELRuntime::readAppSwfVersion(const std::string& url, int32_t& version) const {
    std::optional<std::string> path = appUrlPath(url);
    if (!path) return false;
    coreplayer::PlatformFile files;
    std::unique_ptr<coreplayer::PlatformFileHandle> file = files.openFile(*path, coreplayer::kOpenRead);
    if (!file) return false;
    unsigned char head[4];
    uint32_t got = 0, total = 0;
    while (total < 4 && file->read(head + total, 4 - total, got) && got > 0) total += got;
    if (total != 4) return false;
    if (head[1] != 'W' || head[2] != 'S' || (head[0] != 'F' && head[0] != 'C' && head[0] != 'Z')) return false;
    if (head[3] == 0) return false;
    version = head[3];
    return true;
}

bool QELRuntime::applyRootSwfVersion(const std::string& url, int32_t namespaceApiVersion) {
    int32_t v = maxSwfVersion_;
    if (!readAppSwfVersion(url, v)) v = maxSwfVersion_;
    rootSwfVersion_ = v;
    if (v > maxSwfVersion_) {
        if (!allowNewerSwf_) return false;
        v = maxSwfVersion_;
    }
    int32_t api = std::min(qelhost::apiVersionForSwfVersion(v), namespaceApiVersion);
    if (player_) player_->lowerApiVersion(api);
    return true;
}

} // namespace qelapp
