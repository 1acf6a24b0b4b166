// The database page codec's reader on damaged files: an encrypted database
// made once (three tables over several pages) is patched by the input
// (bytes flipped, the file cut) and opened through the codec with the right
// key; every read and check either succeeds or reports an error, never a
// crash, a hang or unbounded memory.
#include "api/media/AppSqlCodec.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Scratch files in memory where the system has such a folder.
std::string tempPath() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (t && *t ? t : "/tmp");
    return dir + "/qel-fuzz-codec-" + std::to_string(getpid()) + ".db";
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> makeSeed(const std::string& path) {
    std::remove(path.c_str());
    coreplayer::sqlCodecSetKey(path, kKey, 16);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, coreplayer::sqlCodecVfsName());
    int reserve = 32;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_exec(db,
                 "PRAGMA page_size = 1024; create table a (x integer primary key, y text); create index ay on a (y);"
                 "create table b (z blob); with recursive n(i) as (select 1 union all select i + 1 from n where i < 60)"
                 " insert into a (y) select printf('row %d of the fuzz seed', i) from n;"
                 "insert into b select randomblob(300) from a where x < 8;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readAll(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = tempPath();
    static const std::vector<uint8_t> seed = makeSeed(path);
    if (seed.empty()) return 0;
    std::vector<uint8_t> file = seed;
    size_t i = 0;
    if (size > 0 && (data[0] & 0x80)) {
        // Cut the file somewhere.
        size_t keep = size > 2 ? ((size_t(data[1]) << 8 | data[2]) * 7) % (file.size() + 1) : file.size() / 2;
        file.resize(keep);
        i = 3;
    }
    for (; i + 2 < size && !file.empty(); i += 3) {
        size_t at = ((size_t(data[i]) << 8 | data[i + 1]) * 31) % file.size();
        file[at] ^= data[i + 2];
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    std::remove((path + "-journal").c_str());
    coreplayer::sqlCodecSetKey(path, kKey, 16);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, coreplayer::sqlCodecVfsName()) == SQLITE_OK) {
        // No device flushes: the files are scratch.
        sqlite3_exec(db, "PRAGMA synchronous = OFF; select count(*), max(y) from a; select length(z) from b; pragma integrity_check;"
                         "update a set y = y || '!' where x % 5 = 0; delete from b where rowid = 2;",
                     nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    std::remove(path.c_str());
    // Whole pages decrypted directly, at the sizes a header may claim.
    for (uint32_t pageSize : {512u, 1024u, 4096u}) {
        if (file.size() < pageSize) continue;
        std::vector<uint8_t> page(file.begin(), file.begin() + pageSize);
        coreplayer::sqlCodecDecryptPage(kKey, page.data(), pageSize, pageSize - 32, 1);
    }
    return 0;
}
