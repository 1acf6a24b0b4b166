#include "platform/qel/app/CTGlobals.h"

#include <filesystem>

#include "platform/qel/app/CTPlayer.h"
#include "player/kit/CpuWorkerPool.h"

namespace qelapp {

namespace {

std::atomic<CTGlobals*> processGlobals{nullptr};

// A path as the trust lists hold them: absolute and without "." or "..".
std::string normalizeLocalPath(const std::string& path) {
    std::error_code ec;
    std::string out = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

CTGlobals::CTGlobals() {
    CTGlobals* none = nullptr;
    processGlobals.compare_exchange_strong(none, this);
}

CTGlobals::~CTGlobals() {
    // Whatever set-ups are left go with the globals.
    if (listening_)
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) heap->removeStatusListener(this);
    releaseSharedTable();
    CTGlobals* self = this;
    processGlobals.compare_exchange_strong(self, nullptr);
}

CTGlobals* CTGlobals::current() { return processGlobals.load(); }

coreplayer::BackgroundThreadManager& CTGlobals::workerPool() {
    std::lock_guard<std::mutex> g(lock_);
    // One processor asked for starts no worker: the pool is disabled.
    if (!workerPool_) workerPool_ = std::make_unique<coreplayer::BackgroundThreadManager>(multicoreDisabled_ ? 1 : 0);
    return *workerPool_;
}

void CTGlobals::setUp() {
    std::lock_guard<std::mutex> g(lock_);
    if (setUps_++ > 0) return;
    memoryAborted_ = false;
    if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) {
        heap->addStatusListener(this);
        listening_ = true;
    }
}

void CTGlobals::tearDown() {
    std::lock_guard<std::mutex> g(lock_);
    if (setUps_ == 0 || --setUps_ > 0) return;
    releaseSharedTable();
    if (listening_)
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) heap->removeStatusListener(this);
    listening_ = false;
}

void CTGlobals::registerPlayer(CTPlayer* player) {
    setUp();
    players_.add(player);
    updateActivityMode();
}

void CTGlobals::unregisterPlayer(CTPlayer* player) {
    players_.remove(player);
    updateActivityMode();
    tearDown();
}

int32_t CTGlobals::updateActivityMode() {
    std::lock_guard<std::mutex> g(lock_);
    bool foreground = false, background = false;
    qelhost::LivePlayerList::Iterator it(players_);
    while (void* p = it.next()) {
        const auto* player = static_cast<const CTPlayer*>(p);
        if (player->isShutDown()) continue;
        if (player->applicationActive() && !player->isPaused()) foreground = true;
        else if (player->executeInBackground()) background = true;
    }
    activityMode_ = foreground ? 1 : background ? 2 : 0;
    return activityMode_;
}

void CTGlobals::memoryStatusChange(QzGC::MemoryStatus, QzGC::MemoryStatus newStatus) {
    if (newStatus == QzGC::kMemAbort) {
        memoryAborted_ = true;
    } else if (newStatus == QzGC::kMemSoftLimit) {
        QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
        if (heap && heap->getStatus() == QzGC::kMemSoftLimit) heap->softLimitResponse();
    }
}

const char* CTGlobals::entityTable() {
    static const char table[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0nbsp";
    return table;
}

void CTGlobals::registerSharedTable(SharedTable** table, std::recursive_mutex** lock) {
    std::lock_guard<std::mutex> g(lock_);
    if (sharedTable_ || !table || !lock) return;
    sharedTableLock_ = std::make_unique<std::recursive_mutex>();
    sharedTable_ = std::make_unique<SharedTable>();
    sharedTable_->entries.reserve(127);
    sharedTableCell_ = table;
    sharedLockCell_ = lock;
    *table = sharedTable_.get();
    *lock = sharedTableLock_.get();
}

void CTGlobals::releaseSharedTable() {
    if (!sharedTable_) return;
    {
        std::lock_guard<std::recursive_mutex> g(*sharedTableLock_);
        *sharedLockCell_ = nullptr;
    }
    sharedTableLock_.reset();
    *sharedTableCell_ = nullptr;
    sharedTable_.reset();
    sharedTableCell_ = nullptr;
    sharedLockCell_ = nullptr;
}

void CTGlobals::setTrustedPaths(std::vector<std::string> administrator, std::vector<std::string> user, bool allowUser) {
    std::lock_guard<std::mutex> g(lock_);
    // Kept in the form the paths asked about take.
    administratorPaths_.clear();
    userPaths_.clear();
    for (const std::string& a : administrator)
        if (!a.empty()) administratorPaths_.push_back(normalizeLocalPath(a));
    for (const std::string& u : user)
        if (!u.empty()) userPaths_.push_back(normalizeLocalPath(u));
    allowUserTrust_ = allowUser;
}

int32_t CTGlobals::localTrustSandbox(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    trustFilesLoaded_ = true;
    const std::string p = normalizeLocalPath(path);
    if (qelhost::localTrustSandbox(administratorPaths_, p) == 3) return 3;
    return allowUserTrust_ ? qelhost::localTrustSandbox(userPaths_, p) : 0;
}

} // namespace qelapp
