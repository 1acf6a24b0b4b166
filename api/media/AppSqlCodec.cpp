/*
 * Adds page encryption to SQLite as a VFS laid over the default one, using AES-128 for a keystream
 * and for a check value per page. sqlCodecHoldKey or sqlCodecSetKey enters a key under the file's
 * path and xOpen looks it up there, so the key must be in the table before the database is opened.
 * xRead and xWrite then turn whole pages between stored and plain form. A database and its
 * rollback journal share one DbCodec with the key and the page geometry, so a re-key, which
 * changes that object, reaches open files at once.
 */
#include "api/media/AppSqlCodec.h"

#include "api/media/AppAes.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include "api/media/SqliteLib.h"
#include <vector>

namespace coreplayer {

namespace {

// Check value (a CBC-MAC under the first counter block) and keystream.
void checkValue(const Aes128& aes, const uint8_t* page, uint32_t usable, const uint8_t counter[16], uint8_t out[16]) {
    // Starts from the encrypted counter and chains each 16-byte block into the next. usable must
    // be a multiple of 16, or the last block would read past it; encrypted() checks this.
    // 4096-byte pages with 32 reserved give 4064 bytes, or 254 blocks.
    uint8_t x[16];
    aes.encryptBlock(counter, x);
    for (uint32_t i = 0; i < usable; i += 16) {
        uint8_t b[16];
        for (int k = 0; k < 16; k++) b[k] = uint8_t(page[i + k] ^ x[k]);
        aes.encryptBlock(b, x);
    }
    std::memcpy(out, x, 16);
}

// XOR makes the same call encrypt and decrypt. The first block uses the counter as given. A
// skipped byte uses up its keystream byte, so the bytes after it keep their place.
void applyKeystream(const Aes128& aes, uint8_t* data, uint32_t n, const uint8_t counterIn[16], uint32_t pageNumber) {
    uint8_t counter[16], block[16];
    std::memcpy(counter, counterIn, 16);
    for (uint32_t k = 0; 16 * k < n; k++) {
        aes.encryptBlock(counter, block);
        for (uint32_t i = 0; i < 16 && 16 * k + i < n; i++) {
            uint32_t at = 16 * k + i;
            // Page 1 keeps its geometry (bytes 16 to 23) readable.
            if (pageNumber == 1 && at >= 16 && at < 24) continue;
            data[at] ^= block[i];
        }
        // Bytes 4 and 5 count blocks, low byte first. The largest page, 65536 bytes with 32
        // reserved, needs 65520 / 16 = 4095 blocks, so no third byte is needed for the carry.
        if (++counter[4] == 0) ++counter[5];
    }
}

struct DbCodec {
    uint8_t key[16]; // pages are written under this key
    // While the file is re-keyed in place: the other key, under which the
    // journal's page copies are written; pages and page copies are read
    // under whichever of the two keys their check value accepts.
    uint8_t other[16];
    bool rekeying = false;
    // Pages written to the database since the re-key began, counted for rekeyFault.
    uint64_t rekeyWrites = 0;
    uint32_t pageSize = 0;
    uint32_t reserved = 0;
    // Set once a page size of at least 512 has been seen; the geometry is not read again after
    // that.
    bool known = false;
    // The reserved tail has to hold the check value and the counter, 16 bytes each. 4096 with 32
    // reserved passes; with 40 reserved, 4056 % 16 is 8 and the file does not. Files that fail
    // this are read and written as they are, even when a key is held.
    bool encrypted() const { return known && reserved >= 32 && reserved < pageSize && (pageSize - reserved) % 16 == 0; }
    ~DbCodec() {
        // Writes through a volatile pointer, so the compiler keeps the clearing although the
        // object is about to go.
        volatile uint8_t* p = key;
        volatile uint8_t* q = other;
        for (int i = 0; i < 16; i++) {
            p[i] = 0;
            q[i] = 0;
        }
    }
    // While re-keying this is the key the file had before, so after a crash midway the journal can
    // be rolled back by someone who opens the file with that key.
    const uint8_t* journalKey() const { return rekeying ? other : key; }
    // Decrypts a page under the key, or under the other one while
    // re-keying; false (the page zeroed) when neither accepts it.
    bool decrypt(uint8_t* page, uint32_t number) const {
        uint32_t usable = pageSize - reserved;
        if (!rekeying) return sqlCodecDecryptPage(key, page, pageSize, usable, number);
        // A failed attempt zeroes the page, so the stored bytes are kept for the try under the
        // second key.
        std::vector<uint8_t> copy(page, page + pageSize);
        if (sqlCodecDecryptPage(key, page, pageSize, usable, number)) return true;
        std::memcpy(page, copy.data(), pageSize);
        return sqlCodecDecryptPage(other, page, pageSize, usable, number);
    }
};

// The keys by file, with the count of connections (and attachments) that
// hold each: a file's key is forgotten when the last of them lets it go,
// never while another connection still writes the file and its journal.
struct HeldKey {
    std::shared_ptr<DbCodec> codec;
    int holders = 0;
};
std::mutex gKeysMutex;
std::map<std::string, HeldKey>& keys() {
    static std::map<std::string, HeldKey> table;
    return table;
}

// Repeats or cuts the key to 16 bytes: with 5 bytes given, byte 5 of the result is the first one
// again, and with 20 given the last four go unused. length must not be 0, since it is a divisor;
// the callers check that first.
std::shared_ptr<DbCodec> derived(const uint8_t* key, size_t length) {
    auto c = std::make_shared<DbCodec>();
    // Shorter keys repeat.
    for (int i = 0; i < 16; i++) c->key[i] = key[size_t(i) % std::min<size_t>(length, 16)];
    return c;
}

// The file's path with its folder's links resolved, as the engine names it.
std::string canonicalPath(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return path;
    std::string out = resolved;
    return (out == "/" ? "" : out) + "/" + name;
}

// Finds the codec for a file being opened. A journal is looked up under its database's name, so
// "x.db-journal" shares the codec of "x.db". Files opened as anything but a main database or its
// journal get null and stay plain.
std::shared_ptr<DbCodec> codecFor(const char* name, int flags) {
    if (!name) return nullptr;
    std::string path = name;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        const std::string suffix = "-journal";
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            path.resize(path.size() - suffix.size());
    } else if (!(flags & SQLITE_OPEN_MAIN_DB)) {
        return nullptr;
    }
    path = canonicalPath(path);
    std::lock_guard<std::mutex> lock(gKeysMutex);
    auto it = keys().find(path);
    return it == keys().end() ? nullptr : it->second.codec;
}

// The tests' stand-ins for a re-key that cannot finish: with
// QEL_TEST_SQL_REKEY_KILL set to n the process is killed before the n-th
// page it writes while re-keying; with QEL_TEST_SQL_REKEY_FAIL set to n
// that one write fails (true).
bool rekeyFault(DbCodec& c) {
    auto setting = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::atol(v) : 0L;
    };
    // Read from the environment once per process. The kill comes before the page is written; the
    // failure hits one write only, so with n = 3 the fourth write goes through again and a
    // rollback can proceed.
    static const long kill = setting("QEL_TEST_SQL_REKEY_KILL");
    static const long fail = setting("QEL_TEST_SQL_REKEY_FAIL");
    ++c.rekeyWrites;
    if (kill > 0 && c.rekeyWrites >= uint64_t(kill)) ::raise(SIGKILL);
    return fail > 0 && c.rekeyWrites == uint64_t(fail);
}

// SQLite allocates this as raw memory and runs no constructor, hence the plain pointer to a
// heap-held shared_ptr, which xClose deletes. base must stay first, since SQLite's sqlite3_file
// pointer is cast to this type. The default VFS's file object follows directly behind.
struct CodecFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::shared_ptr<DbCodec>* codec; // null: plain
    bool journal;
};

sqlite3_vfs* gDefault = nullptr;

uint32_t geometryFromHeader(const uint8_t* h, uint32_t& reserved) {
    // The page size is stored high byte first: 0x10 0x00 is 4096. 65536 does not fit in two bytes
    // and is stored as 1.
    uint32_t p = uint32_t(h[16]) << 8 | h[17];
    if (p == 1) p = 65536;
    reserved = h[20];
    return p;
}

// Reads the header past the codec, which works on encrypted files because page 1 keeps those bytes
// readable. A journal has no such header and uses what its database taught the shared codec. On a
// new, empty file the read comes up short and the geometry stays unknown until the first write.
void learnGeometry(CodecFile* f) {
    DbCodec& c = **f->codec;
    if (c.known || f->journal) return;
    uint8_t h[100];
    if (f->real->pMethods->xRead(f->real, h, 100, 0) == SQLITE_OK) {
        c.pageSize = geometryFromHeader(h, c.reserved);
        c.known = c.pageSize >= 512;
    }
}

int xClose(sqlite3_file* file) {
    CodecFile* f = reinterpret_cast<CodecFile*>(file);
    int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    delete f->codec;
    f->codec = nullptr;
    return rc;
}

int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    CodecFile* f = reinterpret_cast<CodecFile*>(file);
    if (!f->codec) return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    learnGeometry(f);
    DbCodec& c = **f->codec;
    if (!c.encrypted()) return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    uint32_t P = c.pageSize, usable = P - c.reserved;
    if (f->journal) {
        int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
        // A page copy in the journal (its record's data, four bytes in).
        // One that no key accepts is an error, not a page of zeros: a
        // rollback would otherwise write zeros over the file's pages, or
        // take the copy for the journal's torn end and keep a half-made
        // transaction (a hot journal read under a wrong key).
        if (rc == SQLITE_OK && uint32_t(amount) == P && (offset % 8) == 4 &&
            !c.decrypt(static_cast<uint8_t*>(buffer), 0))
            return SQLITE_IOERR_READ;
        (void)usable;
        return rc;
    }
    // A page can only be checked and decrypted whole, so even a small read fetches the full page.
    // 16 bytes at offset 24 read page 1 from offset 0 and copy out bytes 24 to 39.
    std::vector<uint8_t> page(P);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    sqlite3_int64 end = offset + amount;
    int result = SQLITE_OK;
    for (sqlite3_int64 at = offset; at < end;) {
        sqlite3_int64 pageStart = at - at % P;
        int rc = f->real->pMethods->xRead(f->real, page.data(), int(P), pageStart);
        // A page the file does not hold in full is copied out without decryption, and the short
        // read is reported once the loop is done.
        if (rc == SQLITE_IOERR_SHORT_READ) {
            result = rc;
        } else if (rc != SQLITE_OK) {
            return rc;
        } else {
            // The result is not looked at: a page that no key accepts reaches the caller as zeros
            // with SQLITE_OK, unlike a journal copy, which gives an error.
            c.decrypt(page.data(), uint32_t(pageStart / P) + 1);
        }
        sqlite3_int64 stop = std::min<sqlite3_int64>(end, pageStart + P);
        std::memcpy(out + (at - offset), page.data() + (at - pageStart), size_t(stop - at));
        at = stop;
    }
    return result;
}

int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    CodecFile* f = reinterpret_cast<CodecFile*>(file);
    if (!f->codec) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    DbCodec& c = **f->codec;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // For a new database the header in this first write is the only source of the geometry, and it
    // is needed now to encrypt that same page.
    if (!f->journal && !c.known && offset == 0 && amount >= 100) {
        c.pageSize = geometryFromHeader(in, c.reserved);
        c.known = c.pageSize >= 512;
    }
    learnGeometry(f);
    if (!c.encrypted()) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    uint32_t P = c.pageSize, usable = P - c.reserved;
    std::vector<uint8_t> out(P);
    uint8_t counter[16];
    if (f->journal) {
        // The journal's header, page numbers and checksums are written as they are.
        if (uint32_t(amount) != P || (offset % 8) != 4) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
        sqlite().randomness(16, counter);
        sqlCodecEncryptPage(c.journalKey(), in, out.data(), P, usable, 0, counter);
        return f->real->pMethods->xWrite(f->real, out.data(), amount, offset);
    }
    sqlite3_int64 end = offset + amount;
    std::vector<uint8_t> plain(P);
    for (sqlite3_int64 at = offset; at < end;) {
        sqlite3_int64 pageStart = at - at % P;
        sqlite3_int64 stop = std::min<sqlite3_int64>(end, pageStart + P);
        uint32_t number = uint32_t(pageStart / P) + 1;
        if (at != pageStart || stop != pageStart + P) {
            // Part of a page: the rest comes from the file.
            int rc = xRead(file, plain.data(), int(P), pageStart);
            if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
        }
        std::memcpy(plain.data() + (at - pageStart), in + (at - offset), size_t(stop - at));
        // A fresh random counter for each page write, kept in the page itself, so the same content
        // written twice is stored as different bytes.
        sqlite().randomness(16, counter);
        sqlCodecEncryptPage(c.key, plain.data(), out.data(), P, usable, number, counter);
        if (c.rekeying && rekeyFault(c)) return SQLITE_IOERR_WRITE;
        int rc = f->real->pMethods->xWrite(f->real, out.data(), int(P), pageStart);
        if (rc != SQLITE_OK) return rc;
        at = stop;
    }
    return SQLITE_OK;
}

// This and the methods after it pass straight to the real file. The check value and counter live
// in the page's own reserved bytes, so sizes and offsets are the same as in a plain file.
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xTruncate(r, size);
}
int xSync(sqlite3_file* f, int flags) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xSync(r, flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xFileSize(r, size);
}
int xLock(sqlite3_file* f, int level) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xLock(r, level);
}
int xUnlock(sqlite3_file* f, int level) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xUnlock(r, level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xCheckReservedLock(r, out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xFileControl(r, op, arg);
}
int xSectorSize(sqlite3_file* f) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xSectorSize(r);
}
int xDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* r = reinterpret_cast<CodecFile*>(f)->real;
    return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1: no shared memory (no WAL) and no memory mapping, so every
// page goes through the codec.
const sqlite3_io_methods kMethods = {1,     xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                     xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    CodecFile* f = reinterpret_cast<CodecFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->codec = nullptr;
    f->journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    // Stays null until the real file is open, so after a failed open SQLite does not call xClose;
    // the codec pointer is not allocated by then either.
    f->base.pMethods = nullptr;
    int rc = gDefault->xOpen(gDefault, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // The file keeps its own reference, so the codec lives until xClose even if the key leaves the
    // table earlier.
    if (auto c = codecFor(name, flags)) f->codec = new std::shared_ptr<DbCodec>(c);
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

} // namespace

// Lays out the stored page: with 4096 and usable 4064, data fills 0 to 4063, the check value 4064
// to 4079 and the counter 4080 to 4095. The check value is taken from the plain bytes and then
// encrypted along with them; the counter stays readable because decryption starts from it. out
// must not overlap page.
void sqlCodecEncryptPage(const uint8_t key[16], const uint8_t* page, uint8_t* out, uint32_t pageSize, uint32_t usable,
                         uint32_t pageNumber, const uint8_t counter[16]) {
    Aes128 aes(key);
    std::memcpy(out, page, pageSize);
    checkValue(aes, page, usable, counter, out + usable);
    std::memcpy(out + usable + 16, counter, 16);
    applyKeystream(aes, out, usable + 16, counter, pageNumber);
}

bool sqlCodecDecryptPage(const uint8_t key[16], uint8_t* page, uint32_t pageSize, uint32_t usable,
                         uint32_t pageNumber) {
    Aes128 aes(key);
    uint8_t counter[16];
    // Copied out first; the keystream stops at usable + 16 and leaves the stored counter alone.
    std::memcpy(counter, page + usable + 16, 16);
    applyKeystream(aes, page, usable + 16, counter, pageNumber);
    uint8_t check[16];
    // Recomputed from the decrypted bytes, so a wrong key or a changed page shows up here. Bytes
    // 16 to 23 of page 1 count too, although they are stored readable.
    checkValue(aes, page, usable, counter, check);
    if (std::memcmp(check, page + usable, 16) != 0) {
        std::memset(page, 0, pageSize);
        return false;
    }
    return true;
}

const char* sqlCodecVfsName() {
    static std::once_flag once;
    static sqlite3_vfs vfs;
    std::call_once(once, [] {
        gDefault = sqlite().vfs_find(nullptr);
        // Starts as a copy of the default VFS, so everything but opening, such as deleting files
        // or telling the time, works as before.
        vfs = *gDefault;
        vfs.zName = "qel-codec";
        // Room for CodecFile and, right behind it, the default VFS's own file object, where xOpen
        // puts it.
        vfs.szOsFile = int(sizeof(CodecFile)) + gDefault->szOsFile;
        vfs.xOpen = xOpen;
        vfs.pNext = nullptr;
        // The 0 keeps the default VFS as it was: only connections that ask for this one by name go
        // through the codec.
        sqlite().vfs_register(&vfs, 0);
    });
    return "qel-codec";
}

// Replaces any entry for the path and sets its count to 1 without comparing keys, while
// sqlCodecHoldKey respects present holders. A null or empty key drops the entry. Files already
// open go on with the codec they took at xOpen.
void sqlCodecSetKey(const std::string& pathIn, const uint8_t* key, size_t length) {
    std::string path = canonicalPath(pathIn);
    std::lock_guard<std::mutex> lock(gKeysMutex);
    if (!key || length == 0) {
        keys().erase(path);
        return;
    }
    keys()[path] = HeldKey{derived(key, length), 1};
}

bool sqlCodecHoldKey(const std::string& pathIn, const uint8_t* key, size_t length) {
    if (!key || length == 0) return false;
    std::string path = canonicalPath(pathIn);
    std::shared_ptr<DbCodec> wanted = derived(key, length);
    std::lock_guard<std::mutex> lock(gKeysMutex);
    // Creates an entry with no holders when the path is new, which then gets the key below.
    HeldKey& held = keys()[path];
    if (held.holders > 0) {
        // Open elsewhere: only under the key it is open with.
        if (std::memcmp(held.codec->key, wanted->key, 16) != 0) return false;
        held.holders++;
        return true;
    }
    held = HeldKey{wanted, 1};
    return true;
}

void sqlCodecReleaseKey(const std::string& pathIn) {
    std::string path = canonicalPath(pathIn);
    std::lock_guard<std::mutex> lock(gKeysMutex);
    auto it = keys().find(path);
    // Each successful hold needs one release. With two holders the first release leaves 1 and the
    // entry stays; the second erases it. A path without an entry is ignored.
    if (it != keys().end() && --it->second.holders <= 0) keys().erase(it);
}

namespace {
std::shared_ptr<DbCodec> codecOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(gKeysMutex);
    auto it = keys().find(canonicalPath(path));
    return it == keys().end() ? nullptr : it->second.codec;
}
} // namespace

bool sqlCodecBeginRekey(const std::string& path, const uint8_t* key, size_t length) {
    auto c = codecOf(path);
    if (!c || !key || length == 0) return false;
    // The present key is saved before it is overwritten. From here on pages are written under the
    // new key, while those not yet rewritten are still read under the saved one.
    std::memcpy(c->other, c->key, 16);
    for (int i = 0; i < 16; i++) c->key[i] = key[size_t(i) % std::min<size_t>(length, 16)];
    c->rekeying = true;
    c->rekeyWrites = 0;
    return true;
}

// Swaps the two keys, so that pages written from now on, as in a rollback, go back under the
// former key. Pages already stored under the new key remain readable, because re-keying stays on
// until sqlCodecEndRekey. A second call would swap them again.
void sqlCodecRekeyBack(const std::string& path) {
    auto c = codecOf(path);
    if (!c || !c->rekeying) return;
    uint8_t t[16];
    std::memcpy(t, c->key, 16);
    std::memcpy(c->key, c->other, 16);
    std::memcpy(c->other, t, 16);
}

// Comes after the last page is rewritten or rolled back: with the second key cleared, a page still
// stored under it would read as zeros.
void sqlCodecEndRekey(const std::string& path) {
    auto c = codecOf(path);
    if (!c) return;
    c->rekeying = false;
    volatile uint8_t* q = c->other;
    for (int i = 0; i < 16; i++) q[i] = 0;
}

// Needs no key: it applies the test of DbCodec::encrypted() to the header's readable geometry and
// decrypts nothing. A file that is missing or shorter than 100 bytes counts as not encrypted.
bool sqlCodecFileIsEncrypted(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t h[100];
    bool ok = std::fread(h, 1, 100, f) == 100;
    std::fclose(f);
    if (!ok) return false;
    uint32_t reserved = 0;
    uint32_t p = geometryFromHeader(h, reserved);
    return p >= 512 && reserved >= 32 && reserved < p && (p - reserved) % 16 == 0;
}

} // namespace coreplayer
