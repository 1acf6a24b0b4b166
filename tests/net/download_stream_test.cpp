// Downloads into files against the loopback HTTP peer: what lands on disk,
// the notices the record hears, progress, the permission answers for the
// first and the final URL, cancellation, broken transfers and destinations.
#include "net/DownloadStream.h"
#include "net_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

struct Record : DownloadRecord {
    std::vector<std::string> notices;
    uint64_t firstProgress = 0, lastProgress = 0, total = 0;
    bool isCancelled = false;
    void downloadOpened() override { notices.push_back("opened"); }
    void downloadProgress(uint64_t loaded, uint64_t t) override {
        if (!firstProgress) firstProgress = loaded;
        lastProgress = loaded;
        total = t;
    }
    void downloadCompleted() override { notices.push_back("completed"); }
    void downloadFailed(int detail) override { notices.push_back("failed " + std::to_string(detail)); }
    bool cancelled() const override { return isCancelled; }
    std::string joined() const {
        std::string out;
        for (const std::string& n : notices) out += (out.empty() ? "" : " ") + n;
        return out;
    }
};

std::string readFile(const std::string& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = bool(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string peerBytes(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += char(i % 251);
    return out;
}

// Runs a download; `answers` answers the permission asks in turn (true
// when it runs out).
std::string download(Record& record, const std::string& url, const std::string& path,
                     std::vector<bool> answers = {}, std::vector<std::string>* asked = nullptr,
                     bool cancelAfterData = false) {
    std::vector<std::string> pending;
    DownloadStream stream(&record, std::make_unique<FileDownloadTarget>(path), "", [&](const std::string& u) {
        pending.push_back(u);
        if (asked) asked->push_back(u);
    });
    URLStreamRequest request;
    request.url = url;
    stream.begin(request);
    size_t answered = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stream.done() && std::chrono::steady_clock::now() < until) {
        if (!pending.empty()) {
            pending.erase(pending.begin());
            bool allow = answered < answers.size() ? answers[answered] : true;
            ++answered;
            stream.answerPermission(allow);
            continue;
        }
        if (cancelAfterData && stream.bytesWritten() > 0) {
            record.isCancelled = true;
            stream.cancel();
            break;
        }
        stream.provider().waitAndService(20);
    }
    return record.joined();
}

TEST(DownloadStreamTest, DownloadsLandWholeOrNotAtAll) {
    std::string dir = testing::TempDir() + "download-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    struct Case {
        std::string path;        // on the peer
        std::vector<bool> answers;
        const char* notices;
        size_t fileBytes;        // the file holds the peer's first bytes; npos: no file
        int progress;            // shown once 12 bytes are written; -1: either way
    } cases[] = {
        {"/bytes/300000", {}, "opened completed", 300000, true},
        {"/bytes/12", {}, "opened completed", 12, true},
        {"/bytes/11", {}, "opened completed", 11, false},
        {"/bytes/0", {}, "opened failed -7", std::string::npos, false},
        {"/close-early", {}, "opened failed -7", std::string::npos, false},
        {"/redirect/302?to=/bytes/40", {true, false}, "opened failed -6", std::string::npos, -1},
        {"/redirect/302?to=/bytes/40", {true, true}, "opened completed", 40, true},
        {"/bytes/40", {false}, "failed -6", std::string::npos, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string file = dir + "/out.bin";
        std::remove(file.c_str());
        Record record;
        std::vector<std::string> asked;
        EXPECT_EQ(download(record, peerUrl(c.path), file, c.answers, &asked), c.notices);
        bool exists = false;
        std::string body = readFile(file, &exists);
        if (c.fileBytes == std::string::npos) {
            EXPECT_FALSE(exists);
        } else {
            ASSERT_TRUE(exists);
            EXPECT_EQ(body, peerBytes(c.fileBytes));
        }
        bool partial = false;
        readFile(file + ".part", &partial);
        EXPECT_FALSE(partial); // nothing half-written stays behind
        if (c.progress >= 0) {
            EXPECT_EQ(record.firstProgress > 0, c.progress == 1);
        }
        if (record.firstProgress) {
            EXPECT_GE(record.firstProgress, 12u);
        }
        if (c.progress == 1 && c.fileBytes != std::string::npos) {
            EXPECT_EQ(record.lastProgress, c.fileBytes);
            EXPECT_EQ(record.total, c.fileBytes);
        }
        // The first check asks for the URL itself, the final one after any redirect.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), peerUrl(c.path));
    }
    std::remove((dir + "/out.bin").c_str());
}

TEST(DownloadStreamTest, CancelledBrokenAndUnwritableDownloads) {
    std::string dir = testing::TempDir() + "download-c-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    std::string file = dir + "/kept.txt";
    {
        std::ofstream(file) << "old contents";
    }
    // Cancelled during the transfer: no failure notice, the old file stays.
    Record cancelled;
    EXPECT_EQ(download(cancelled, peerUrl("/slow?gap=0.2"), file, {}, nullptr, true), "opened");
    // A broken transfer leaves the old file as it was.
    Record broken;
    EXPECT_EQ(download(broken, peerUrl("/close-early"), file), "opened failed -7");
    bool exists = false;
    EXPECT_EQ(readFile(file, &exists), "old contents");
    readFile(file + ".part", &exists);
    EXPECT_FALSE(exists);
    // A destination that cannot be written fails the download.
    Record unwritable;
    EXPECT_EQ(download(unwritable, peerUrl("/bytes/100"), dir + "/no/such/folder/x.bin"), "opened failed -7");
    // A whole download replaces the old file.
    Record whole;
    EXPECT_EQ(download(whole, peerUrl("/bytes/1000"), file), "opened completed");
    EXPECT_EQ(readFile(file, &exists), peerBytes(1000));
    std::remove(file.c_str());
}

} // namespace
