/*
 * Carries method calls between movies by writing them as AMF0 values into one message slot of a
 * block that also lists the connection names. A connect adds a name to that list; a send builds
 * the bytes to suit the listener's protocol level and queues them in the channel. Each pump first
 * takes a waiting message for one of the channel's own listeners and passes it to deliver, which
 * decides permission and calls the client, then tries to write the front of the queue. Work on the
 * block happens under a Hold, which copies the shared memory in and copies changes back out.
 */
#include "net/LocalConnection.h"

#include "net/SharedLocalBlock.h"

#include "player/UrlDomains.h"
#include "player/UrlResolution.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace coreplayer {

// ---- AMF0 values -----------------------------------------------------------

void writeAmf0(std::string& out, const LcValue& v) {
    switch (v.kind) {
    case LcValue::kNumber: {
        out += char(0);
        // Numbers go out as their raw double bits, most significant byte first, whatever the byte
        // order of the machine: 1.0 becomes 00 3F F0 and six zero bytes, the first 00 being the
        // type marker.
        uint64_t bits;
        std::memcpy(&bits, &v.number, 8);
        for (int i = 7; i >= 0; i--)
            out += char((bits >> (i * 8)) & 0xff);
        break;
    }
    case LcValue::kBoolean:
        out += char(1);
        out += char(v.boolean ? 1 : 0);
        break;
    case LcValue::kString: {
        size_t n = v.text.size();
        // The length prefix has two bytes up to 65535 and four bytes above that, with marker 12 in
        // place of 2. A text of 65536 bytes starts 0C 00 01 00 00.
        if (n <= 0xffff) {
            out += char(2);
            out += char(n >> 8);
            out += char(n & 0xff);
        } else {
            out += char(12);
            for (int i = 3; i >= 0; i--)
                out += char((n >> (i * 8)) & 0xff);
        }
        out += v.text;
        break;
    }
    case LcValue::kNull: out += char(5); break;
    case LcValue::kUndefined: out += char(6); break;
    }
}

// Works on a copy of the position and stores it back at the end, so a failed read leaves both
// `pos` and `v` as they were. Callers read values in a row with the same `pos` and stop at the
// first false.
bool readAmf0(const std::string& in, size_t& pos, LcValue& v) {
    if (pos >= in.size())
        return false;
    auto u8 = [&](size_t at) { return uint8_t(in[at]); };
    size_t p = pos;
    switch (u8(p++)) {
    case 0: {
        // The remaining size is compared by subtraction because p is at most in.size() here;
        // adding a length taken from the message to p could wrap instead.
        if (in.size() - p < 8)
            return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++)
            bits = bits << 8 | u8(p + i);
        v = LcValue();
        v.kind = LcValue::kNumber;
        std::memcpy(&v.number, &bits, 8);
        p += 8;
        break;
    }
    case 1:
        if (p >= in.size())
            return false;
        v = LcValue::boolean_(u8(p++) != 0);
        break;
    case 2:
    case 12: {
        // The marker is read again from `pos`, as p has already moved past it.
        bool longForm = u8(pos) == 12;
        size_t width = longForm ? 4 : 2;
        if (in.size() - p < width)
            return false;
        size_t n = 0;
        for (size_t i = 0; i < width; i++)
            n = n << 8 | u8(p + i);
        p += width;
        if (in.size() - p < n)
            return false;
        v = LcValue::str(in.substr(p, n));
        p += n;
        break;
    }
    case 5: v = LcValue(); v.kind = LcValue::kNull; break;
    case 6: v = LcValue(); break;
    default: return false;
    }
    pos = p;
    return true;
}

// ---- The block -------------------------------------------------------------

namespace {

bool equalNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Local-with-file listeners and remote or local-with-network ones never see
// each other.
bool sandboxesConflict(int lookup, int entry) {
    // An entry that carries no sandbox string matches a lookup from whichever sandbox. A trusted
    // lookup falls through to the last line and conflicts with nothing, which expireMessage uses
    // to remove a name regardless of who registered it.
    if (entry < 0)
        return false;
    if (lookup == kSandboxLocalWithFile)
        return entry == kSandboxRemote || entry == kSandboxLocalWithNetwork;
    if (lookup == kSandboxRemote || lookup == kSandboxLocalWithNetwork)
        return entry == kSandboxLocalWithFile;
    return false;
}

} // namespace

// Layout: header words at 0 and 4, the message's clock stamp at 8, its length at 12, its bytes
// from 16 to 40975, and the name list from 40976 to the end. A length of 0 means the slot is free,
// and a zero byte where a name would start ends the list.
LocalConnectionBlock::LocalConnectionBlock() : data_(kSize, 0) {
    setWord(0, 1);
    setWord(4, 1);
}

bool LocalConnectionBlock::valid() const { return word(0) == 1; }

uint32_t LocalConnectionBlock::word(size_t at) const {
    uint32_t v;
    std::memcpy(&v, data_.data() + at, 4);
    return v;
}

void LocalConnectionBlock::setWord(size_t at, uint32_t v) {
    std::memcpy(data_.data() + at, &v, 4);
    changed_ = true;
}

// Walks the entries: each a name, then optionally its "::" level and
// "::" sandbox strings. Every string ends inside the block (the last byte
// of the block is never part of one).
namespace {
struct Entry {
    size_t at, end;
    std::string name;
    int level;
    int sandbox; // -1: any
};
// Calls `f` with one entry after another until it returns true, the list ends or a string has no
// terminator. The walk keeps its own offset, so a callback that moves bytes in the list must
// return true.
template <typename F>
void forEachEntry(const uint8_t* data, size_t from, size_t size, F&& f) {
    size_t p = from;
    // Returns the bytes used including the terminator, so that 0 can mean that no terminator was
    // found before the end of the block.
    auto str = [&](size_t at, std::string& out) {
        const void* z = std::memchr(data + at, 0, size - at);
        if (!z)
            return size_t(0);
        size_t n = static_cast<const uint8_t*>(z) - (data + at);
        out.assign(reinterpret_cast<const char*>(data + at), n);
        return n + 1;
    };
    while (p < size && data[p] != 0) {
        Entry e{p, 0, {}, 1, -1};
        size_t n = str(p, e.name);
        if (!n)
            return;
        p += n;
        std::string level, sandbox;
        size_t n2 = p < size ? str(p, level) : 0;
        size_t n3 = n2 && p + n2 < size ? str(p + n2, sandbox) : 0;
        // Both strings must have the "::" form, or neither is consumed and the next name starts
        // right after this one. For example "_a", "::3", "::1" gives level 3 and sandbox 0 and
        // takes 3 + 4 + 4 = 11 bytes. A plain "_a" followed by "_b" gives two entries, each with
        // level 1 and sandbox -1.
        if (n2 && n3 && level.size() == 3 && sandbox.size() == 3 && level.compare(0, 2, "::") == 0 &&
            sandbox.compare(0, 2, "::") == 0) {
            e.level = level[2] >= '0' && level[2] <= '9' ? level[2] - '0' : 1;
            e.sandbox = sandbox[2] - '1';
            p += n2 + n3;
        }
        e.end = p;
        if (f(e))
            return;
    }
}
} // namespace

// Returns the first entry whose name matches without regard to case and whose sandbox does not
// conflict. Zero can stand for no match because the list starts at 40976. `level` is written only
// on a match, so protocolLevel presets it to 0.
size_t LocalConnectionBlock::find(const std::string& name, int sandbox, int* level) const {
    size_t found = 0;
    forEachEntry(data_.data(), kListOffset, kSize, [&](const Entry& e) {
        if (!equalNoCase(e.name, name) || sandboxesConflict(sandbox, e.sandbox))
            return false;
        found = e.at;
        if (level)
            *level = e.level;
        return true;
    });
    return found;
}

// Gives the offset of the list's closing zero, where the next entry is written; for an empty list
// that is kListOffset itself.
size_t LocalConnectionBlock::listEnd() const {
    size_t end = kListOffset;
    forEachEntry(data_.data(), kListOffset, kSize, [&](const Entry& e) {
        end = e.end;
        return false;
    });
    return end;
}

int LocalConnectionBlock::protocolLevel(const std::string& name, int sandbox) const {
    int level = 0;
    find(name, sandbox, &level);
    return level;
}

bool LocalConnectionBlock::addListener(const std::string& name, int sandbox, char level) {
    // A name counts as taken only among sandboxes that can see each other, so a local-with-file
    // listener and a remote one may hold the same name at once. A zero byte inside the name would
    // split the entry in two.
    if (name.empty() || name.find('\0') != std::string::npos || find(name, sandbox))
        return false;
    std::string entry = name + '\0' + "::" + level + '\0' + "::" + char('1' + sandbox) + '\0';
    size_t end = listEnd();
    // One byte more than the entry is needed for the closing zero, which is written out below
    // because it now lies after the new entry.
    if (end + entry.size() + 1 > kSize)
        return false;
    std::memcpy(data_.data() + end, entry.data(), entry.size());
    data_[end + entry.size()] = 0;
    changed_ = true;
    return true;
}

// Removes the first match only, by the same test as find. The tail moves down over the entry and
// the freed bytes are zeroed. With two 11-byte entries the closing zero is at 40998 and `total` is
// 40999; removing the first moves 12 bytes to 40976 and clears the 11 bytes from 40988.
bool LocalConnectionBlock::removeListener(const std::string& name, int sandbox) {
    bool removed = false;
    forEachEntry(data_.data(), kListOffset, kSize, [&](const Entry& e) {
        if (!equalNoCase(e.name, name) || sandboxesConflict(sandbox, e.sandbox))
            return false;
        size_t total = listEnd() + 1; // with the closing zero
        std::memmove(data_.data() + e.at, data_.data() + e.end, total - e.end);
        std::memset(data_.data() + total - (e.end - e.at), 0, e.end - e.at);
        removed = true;
        changed_ = true;
        // Stops the walk, whose offset no longer fits the list after the move.
        return true;
    });
    return removed;
}

std::vector<std::string> LocalConnectionBlock::listeners(const char* prefix, const char* suffix) const {
    std::vector<std::string> out;
    forEachEntry(data_.data(), kListOffset, kSize, [&](const Entry& e) {
        const std::string& n = e.name;
        // Names with a colon as first or second character are left out of the result.
        if (n.empty() || n[0] == ':' || (n.size() > 1 && n[1] == ':'))
            return false;
        // A null prefix or suffix matches everything. The two are tested independently and may
        // overlap in a short name: "ab" matches prefix "ab" with suffix "ab".
        size_t pl = prefix ? std::strlen(prefix) : 0, sl = suffix ? std::strlen(suffix) : 0;
        if (n.size() >= pl && n.size() >= sl && strncasecmp(n.c_str(), prefix ? prefix : "", pl) == 0 &&
            strcasecmp(n.c_str() + n.size() - sl, suffix ? suffix : "") == 0)
            out.push_back(n);
        return false;
    });
    return out;
}

// The length comes from the block, so it is bounded before bytes are copied, and parsing works on
// the copy. The first value must be a string of at most 1023 bytes. Nothing is written to `name`
// on failure.
bool LocalConnectionBlock::readTargetName(std::string& name) const {
    uint32_t length = word(12);
    if (length <= 1 || length > kMaxMessage)
        return false;
    std::string bytes(reinterpret_cast<const char*>(data_.data() + kMessageOffset), length);
    size_t pos = 0;
    LcValue v;
    if (uint8_t(bytes[0]) != 2 && uint8_t(bytes[0]) != 12)
        return false;
    if (!readAmf0(bytes, pos, v) || v.text.size() + 1 > 1024)
        return false;
    name = v.text;
    return true;
}

bool LocalConnectionBlock::slotTaken() const { return word(12) != 0; }

bool LocalConnectionBlock::message(std::string& bytes) const {
    uint32_t length = word(12);
    if (length == 0 || length > kMaxMessage)
        return false;
    bytes.assign(reinterpret_cast<const char*>(data_.data() + kMessageOffset), length);
    return true;
}

void LocalConnectionBlock::clearMessage() {
    setWord(8, 0);
    setWord(12, 0);
}

int LocalConnectionBlock::writeMessage(const std::string& bytes, int senderVersion, int level, int senderSandbox,
                                       uint32_t clock) {
    if (word(12) != 0)
        return 0;
    if (bytes.empty() || bytes.size() > kMaxMessage)
        return 2;
    // The message is put in the slot first, so that its target is read back with the same parser
    // and limits that the receiving side applies.
    setWord(8, clock);
    setWord(12, uint32_t(bytes.size()));
    std::memcpy(data_.data() + kMessageOffset, bytes.data(), bytes.size());
    std::string target;
    int found = readTargetName(target) ? protocolLevel(target, senderSandbox) : 0;
    // `level` is the one the bytes were built for at send time, and the listener may have changed
    // since. If it was 3 and the listener now has 4, a version 8 sender still gets 1, while
    // versions 9 and 10 get 2 with the slot left full, and version 11 gets 2 with the slot
    // cleared.
    if (found > 0 && (senderVersion < 9 || found == level))
        return 1;
    if (found > 0 && (senderVersion == 9 || senderVersion == 10))
        return 2; // left in the slot for its listener to expire
    clearMessage();
    return 2;
}

void LocalConnectionBlock::expireMessage(uint32_t clock) {
    // Unsigned subtraction keeps the age right across a wrap of the clock: a stamp of 0xFFFFFFF0
    // and a clock of 0x20 give 48, which is not expired. Stamps and `clock` must come from the
    // same clock, since a clock even one unit behind the stamp gives a huge age.
    if (word(12) == 0 || clock - word(8) <= kExpiry)
        return;
    std::string target;
    // A target that left its message for over five seconds is taken for gone, and all entries of
    // its name are removed. The loop is needed because each call removes one.
    if (readTargetName(target))
        while (removeListener(target, kSandboxLocalTrusted)) {
        }
    clearMessage();
}

// ---- Channels ----------------------------------------------------------------

// One block as this process sees it: the attachment to the user's shared
// object (none when the system has none to give: then the block serves this
// process alone) and the private copy the channels work on. The lock is
// recursive (nested operations of one thread do not wait on themselves);
// the outermost hold takes the other processes' lock, copies the block in,
// and copies it back out when it changed.
struct LocalConnectionChannel::Shared {
    std::recursive_mutex mutex;
    int depth = 0;
    std::unique_ptr<SharedLocalBlock> system;
    LocalConnectionBlock block;

    bool lock() {
        mutex.lock();
        // Copying in happens at the outermost hold only; a nested copy would overwrite changes not
        // yet written back. `depth` is guarded by the mutex, so it is raised after locking, and
        // both are undone when the system lock fails.
        if (depth++ == 0 && system) {
            if (!system->lock()) {
                depth--;
                mutex.unlock();
                return false;
            }
            std::memcpy(block.bytes(), system->memory(), LocalConnectionBlock::kSize);
            // The private copy now equals the shared memory, so an older change mark must not
            // cause a write back.
            block.takeChanged();
        }
        return true;
    }
    void unlock() {
        if (--depth == 0 && system) {
            // The copy goes back before the system lock is released, otherwise another process
            // could take the lock and read the old contents.
            if (block.takeChanged())
                std::memcpy(system->memory(), block.bytes(), LocalConnectionBlock::kSize);
            system->unlock();
        }
        mutex.unlock();
    }
};

namespace {

uint32_t perUserKey() {
    uint32_t c = ~(uint32_t(getuid()) * 32767u);
    c ^= c >> 10;
    c *= 9;
    c ^= c >> 6;
    c *= 16389;
    // Folding the high half into the low half gives 0 just when c is 0, and then 1 is returned, so
    // the key is never the 0 value. Processes of one user meet only if they compute the same key,
    // so a change here separates them from processes that use the old arithmetic.
    return c == (c >> 16) ? 1 : c ^ (c >> 16);
}

// A hold on a block's lock for one scope; false when the lock did not come.
class Hold {
public:
    // A caller must test the hold before touching the block, since taking the lock can fail; the
    // destructor then releases nothing.
    explicit Hold(LocalConnectionChannel::Shared& s) : s_(s), held_(s.lock()) {}
    ~Hold() {
        if (held_)
            s_.unlock();
    }
    explicit operator bool() const { return held_; }

private:
    LocalConnectionChannel::Shared& s_;
    bool held_;
};

// Channels with the same block name share one Shared, and so one recursive mutex. The registry
// holds weak pointers, so the attachment ends with its last channel. The registry lock is kept
// through the open, so two threads cannot attach the same name twice.
std::shared_ptr<LocalConnectionChannel::Shared> attach(uint32_t key) {
    static std::mutex registryLock;
    static std::map<std::string, std::weak_ptr<LocalConnectionChannel::Shared>> registry;
    std::lock_guard<std::mutex> g(registryLock);
    std::string name = SharedLocalBlock::userBlockName(key);
    if (auto s = registry[name].lock())
        return s;
    auto s = std::make_shared<LocalConnectionChannel::Shared>();
    // The first party sets the block up (both header words 1, the slot and
    // the list empty); the others take it as they find it.
    s->system = SharedLocalBlock::open(name, LocalConnectionBlock::kSize, s->block.bytes());
    if (!s->system) {
        // Movies of this process still meet; those of other processes not.
        static bool told = false;
        if (!std::exchange(told, true))
            std::fprintf(stderr, "LocalConnection: no shared block %s (missing, not this user's own or open to "
                                 "others): connections stay inside this process\n", name.c_str());
    }
    registry[name] = s;
    return s;
}

bool isReservedMethod(const std::string& m) {
    static const char* const kReserved[] = {"connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain",
                                            "onStatus"};
    for (const char* r : kReserved)
        if (strcasecmp(m.c_str(), r) == 0)
            return true;
    return false;
}

bool usesExactDomains(const ContentSecurity& who) { return who.swfVersion >= 7; }
bool isSecure(const ContentSecurity& who) { return strncasecmp(who.url.c_str(), "https:", 6) == 0; }

} // namespace

LocalConnectionChannel::LocalConnectionChannel(bool perUser) : shared_(attach(perUser ? perUserKey() : 0x53414E44)) {
    // The header is checked on a copy taken under the lock. If the lock does not come or the first
    // word is not 1, block_ stays null, and connect, send, pump and withBlock then do nothing and
    // report failure where they return a value.
    Hold h(*shared_);
    if (h && shared_->block.valid())
        block_ = &shared_->block;
}

LocalConnectionChannel::~LocalConnectionChannel() {
    Hold h(*shared_);
    // Names still registered are taken out of the shared list, where they would otherwise keep
    // refusing new connections of that name. Messages still queued are dropped without a status.
    if (h && block_)
        for (const Listener& l : listeners_)
            block_->removeListener(l.name, l.who.sandbox);
}

bool LocalConnectionChannel::withBlock(const std::function<void(LocalConnectionBlock&)>& f) {
    Hold h(*shared_);
    if (!h || !block_)
        return false;
    f(*block_);
    // `f` may write through bytes(), which sets no change mark; without this the outermost unlock
    // could skip the copy back.
    block_->markChanged();
    return true;
}

uint32_t LocalConnectionChannel::systemClock() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds and nanoseconds are converted separately: 10.5 seconds give 600 + 30 = 630. The
    // result is cut to 32 bits and so wraps; expireMessage allows for that.
    return uint32_t(uint64_t(t.tv_sec) * 60 + uint64_t(t.tv_nsec) * 60 / 1000000000);
}

std::string LocalConnectionChannel::contentDomain(const ContentSecurity& who, bool exact) {
    UrlResolution u;
    if (who.url.empty() || !u.resolve(who.url) || u.kind() == UrlResolution::kFile ||
        u.kind() == UrlResolution::kAppStorage || u.kind() == UrlResolution::kApp)
        return "localhost";
    return extractUrlDomain(who.url, exact);
}

std::string LocalConnectionChannel::fullName(const std::string& name, const ContentSecurity& who, bool forSend) {
    if (name.empty() || name.find('\0') != std::string::npos)
        return "";
    // A leading underscore is tested before the colon, so "_a:b" passes unchanged even for a
    // connect. Other names get the domain in front, so "chat" from local content becomes
    // "localhost:chat", and a name with a colon is accepted only for sending, as already complete.
    if (name[0] == '_')
        return name;
    if (name.find(':') != std::string::npos)
        return forSend ? name : "";
    std::string domain = contentDomain(who, false);
    return domain.empty() ? "" : domain + ":" + name;
}

std::string LocalConnectionChannel::listenerName(LocalConnectionClient* client) const {
    for (const Listener& l : listeners_)
        if (l.client == client)
            return l.name;
    return "";
}

bool LocalConnectionChannel::connect(LocalConnectionClient* client, const ContentSecurity& who, const std::string& name) {
    if (!block_ || !client || !listenerName(client).empty())
        return false;
    std::string full = fullName(name, who, false);
    if (full.empty())
        return false;
    Hold h(*shared_);
    if (!h || !block_->addListener(full, who.sandbox))
        return false;
    // The newest listener goes first, and pump takes the first whose name matches. It is added
    // only after the block has accepted the name, so the two lists do not drift apart on a
    // refusal.
    listeners_.insert(listeners_.begin(), Listener{client, who, full});
    return true;
}

bool LocalConnectionChannel::close(LocalConnectionClient* client) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.client == client; });
    if (it == listeners_.end())
        return false;
    {
        Hold h(*shared_);
        if (h && block_)
            block_->removeListener(it->name, it->who.sandbox);
    }
    // The listener is dropped even when the lock did not come, so pump cannot choose a closed
    // client.
    listeners_.erase(it);
    return true;
}

// Listeners and queued messages hold plain pointers to the client, so this has to run before the
// client is destroyed.
void LocalConnectionChannel::forget(LocalConnectionClient* client) {
    close(client);
    for (Outgoing& o : queue_)
        if (o.sender == client)
            o.sender = nullptr;
}

// True means queued; whether the message reached the slot is told later through onStatus from
// pump.
bool LocalConnectionChannel::send(LocalConnectionClient* sender, const ContentSecurity& who, const std::string& name,
                                  const std::string& method, const std::vector<LcValue>& args) {
    if (!block_ || method.empty() || isReservedMethod(method))
        return false;
    std::string full = fullName(name, who, true);
    std::string superdomain = contentDomain(who, false);
    if (full.empty() || superdomain.empty())
        return false;
    int level = 0; // no lock: built as for no listener, which the write then checks
    {
        Hold h(*shared_);
        if (h)
            level = block_->protocolLevel(full, who.sandbox);
    }
    // The order is target, domain, two booleans from level 2, sandbox and version from level 3
    // (plus a path for local-with-file), a number from level 4, then method and arguments. No
    // level is written: deliver works it out from the value types, so a change here needs the same
    // change there.
    std::string m;
    writeAmf0(m, LcValue::str(full));
    writeAmf0(m, LcValue::str(level < 2 ? superdomain : contentDomain(who, true)));
    if (level >= 2) {
        writeAmf0(m, LcValue::boolean_(usesExactDomains(who)));
        writeAmf0(m, LcValue::boolean_(isSecure(who)));
    }
    if (level >= 3) {
        writeAmf0(m, LcValue::num(who.sandbox));
        writeAmf0(m, LcValue::num(who.swfVersion));
        if (who.sandbox == kSandboxLocalWithFile) {
            UrlResolution u;
            writeAmf0(m, LcValue::str(u.resolve(who.url) ? u.path() : who.url));
        }
    }
    if (level >= 4)
        writeAmf0(m, LcValue::num(0));
    writeAmf0(m, LcValue::str(method));
    // Arguments go last one first, so (1, 2, 3) is written as 3, 2, 1; deliver turns them round
    // again.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        writeAmf0(m, *it);
    if (m.size() > LocalConnectionBlock::kMaxMessage)
        return false;
    queue_.push_back(Outgoing{sender, who, level, std::move(m)});
    return true;
}

// Handles at most one incoming and one outgoing message per call. The lock is released before
// deliver and onStatus, so other processes do not wait while client code runs.
void LocalConnectionChannel::pump(uint32_t clock) {
    if (!block_ || (listeners_.empty() && queue_.empty()))
        return;
    std::string taken;
    Listener* to = nullptr;
    {
        Hold h(*shared_);
        if (!h)
            return; // another party holds the block too long: next frame
        // Expiry comes first, so a message that is too old is dropped and not delivered.
        block_->expireMessage(clock);
        std::string target;
        bool named = block_->readTargetName(target);
        if (!named && block_->slotTaken()) {
            // What another party left in the slot is no message anyone can
            // read (a length outside 1 to 40960, no name first): dropped.
            block_->clearMessage();
        } else if (named) {
            for (Listener& l : listeners_)
                if (equalNoCase(l.name, target)) {
                    to = &l;
                    break;
                }
            // The slot is emptied before delivery, so it is free for the write below and for other
            // parties. A message for a name not listed here stays for its own listener.
            if (to && block_->message(taken))
                block_->clearMessage();
            else
                to = nullptr;
        }
    }
    if (to) {
        Listener copy = *to; // the listener may close from inside its method
        deliver(copy, taken);
    }
    if (queue_.empty())
        return;
    int result;
    {
        Hold h(*shared_);
        if (!h)
            return;
        const Outgoing& o = queue_.front();
        result = block_->writeMessage(o.bytes, o.who.swfVersion, o.level, o.who.sandbox, clock);
    }
    // Zero means the slot is busy: the message stays at the front for the next pump, which keeps
    // the queue in order.
    if (result != 0) {
        LocalConnectionClient* sender = queue_.front().sender;
        // Removed before onStatus, because the client may send or close from inside it and change
        // the queue.
        queue_.erase(queue_.begin());
        if (sender)
            sender->onStatus(result == 1 ? "status" : "error");
    }
}

void LocalConnectionChannel::deliver(Listener& to, const std::string& bytes) {
    size_t pos = 0;
    LcValue v;
    if (!readAmf0(bytes, pos, v) || v.kind != LcValue::kString)
        return;
    if (!readAmf0(bytes, pos, v) || v.kind != LcValue::kString)
        return;
    std::string domain = v.text;
    int form;
    bool senderExact = false, secure = true;
    int senderSandbox = kSandboxLocalWithFile;
    std::string method;
    if (!readAmf0(bytes, pos, v))
        return;
    // The type of the third value tells the layout: a string is already the method (form 6), a
    // boolean starts the longer ones. After the two booleans a string means form 7 and a number
    // form 8, and an extra number before the method makes it form 9. Levels 1 to 4 thus arrive as
    // forms 6 to 9.
    if (v.kind == LcValue::kString) {
        form = 6;
        method = v.text;
    } else {
        if (v.kind != LcValue::kBoolean)
            return;
        senderExact = v.boolean;
        if (!readAmf0(bytes, pos, v) || v.kind != LcValue::kBoolean)
            return;
        secure = v.boolean;
        if (!readAmf0(bytes, pos, v))
            return;
        if (v.kind == LcValue::kString) {
            form = 7;
            method = v.text;
        } else {
            if (v.kind != LcValue::kNumber)
                return;
            form = 8;
            senderSandbox = int(v.number);
            if (domain.compare(0, 4, "app#") == 0)
                senderSandbox = kSandboxApplication;
            if (!readAmf0(bytes, pos, v) || v.kind != LcValue::kNumber)
                return;
            if (senderSandbox == kSandboxLocalWithFile &&
                (!readAmf0(bytes, pos, v) || v.kind != LcValue::kString))
                return;
            if (!readAmf0(bytes, pos, v))
                return;
            if (v.kind != LcValue::kString) {
                if (v.kind != LcValue::kNumber || !readAmf0(bytes, pos, v) || v.kind != LcValue::kString)
                    return;
                form = 9;
            }
            method = v.text;
        }
    }
    // Permission.
    bool receiverExact = usesExactDomains(to.who);
    bool eitherExact = senderExact || receiverExact;
    // Form 6 carries no secure flag and keeps the default of true, so it does not count as
    // insecure here.
    bool insecure = eitherExact && isSecure(to.who) && !secure && !(to.who.swfVersion <= 7 && domain == "localhost");
    std::string check = insecure && receiverExact ? "allowInsecureDomain" : "allowDomain";
    // From form 7 the sender gives its exact domain. When neither side compares exactly, it is
    // shortened to match the inexact domain used further down; the added scheme and slash make it
    // a URL that can be parsed.
    if (!eitherExact && form >= 7 && domain != "localhost")
        domain = extractUrlDomain("http://" + domain + "/", false);
    int receiverSandbox = to.who.sandbox;
    std::optional<bool> answer = to.client->allowDomain(check, domain);
    bool allowed;
    if (answer) {
        // The client's own answer replaces the default rules below, but a yes does not join
        // sandboxes that must stay apart when the message states its sandbox.
        allowed = *answer;
        if (allowed && form >= 8) {
            int s = senderSandbox, r = receiverSandbox;
            if ((s == kSandboxLocalWithFile && (r == kSandboxLocalWithNetwork || r == kSandboxRemote)) ||
                (s == kSandboxLocalWithNetwork && r == kSandboxLocalWithFile) ||
                (s == kSandboxRemote && r == kSandboxLocalWithFile))
                allowed = false;
        }
    } else if (form < 8 && domain == "localhost") {
        allowed = true;
    } else {
        if (form < 8)
            senderSandbox = kSandboxRemote;
        // The order matters: an insecure sender is refused before the trusted case can allow it.
        // Form 6 is refused for an exact receiver because it carries only the shortened domain.
        // Two remote movies pass only if their domains are equal, so with version 9 on both sides
        // the whole hosts must match.
        if (insecure || (form == 6 && eitherExact))
            allowed = false;
        else if (senderSandbox == kSandboxLocalTrusted && form >= 8)
            allowed = true;
        else if (senderSandbox != receiverSandbox)
            allowed = false;
        else if (senderSandbox != kSandboxRemote)
            allowed = true;
        else
            allowed = equalNoCase(domain, contentDomain(to.who, eitherExact));
    }
    if (!allowed)
        return;
    std::vector<LcValue> args;
    // Reads to the end of the message or to the first value that readAmf0 cannot read; those read
    // before it are still passed on.
    while (readAmf0(bytes, pos, v))
        args.push_back(v);
    std::reverse(args.begin(), args.end()); // written last argument first
    to.client->call(method, args);
}

} // namespace coreplayer
