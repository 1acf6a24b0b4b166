#pragma once
// A URL stream whose bytes go into a file the user chose (a file reference's
// download): the destination is written as the data arrives, the final URL
// is put to the player's permission check while data keeps flowing, and the
// file is committed only when the whole transfer succeeded and was allowed.
#include "net/URLStream.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace coreplayer {

// The file reference's record: what the download reports.
class DownloadRecord {
public:
    static constexpr int kSecurityViolation = -6;
    static constexpr int kIoFailure = -7;
    virtual ~DownloadRecord() = default;
    virtual void downloadOpened() = 0;
    virtual void downloadProgress(uint64_t loaded, uint64_t total) = 0;
    virtual void downloadCompleted() = 0;
    virtual void downloadFailed(int detail) = 0;
    // A cancelled download reports no failure.
    virtual bool cancelled() const { return false; }
};

class DownloadWriter {
public:
    virtual ~DownloadWriter() = default;
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
    virtual void close() = 0;
};

// The destination the dialog produced.
class DownloadTarget {
public:
    virtual ~DownloadTarget() = default;
    virtual std::unique_ptr<DownloadWriter> openWriter() = 0;
    virtual bool commit(const std::string& finalUrl, const std::string& requesterUrl) = 0;
    // Removes what a download that did not finish left behind.
    virtual void abort() = 0;
};

// A file on disk: the bytes go to "<path>.part", renamed over the path on
// commit, so an existing file is replaced only by a whole download.
class FileDownloadTarget : public DownloadTarget {
public:
    explicit FileDownloadTarget(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<DownloadWriter> openWriter() override;
    bool commit(const std::string& finalUrl, const std::string& requesterUrl) override;
    void abort() override;
    std::string partialPath() const { return path_ + ".part"; }

private:
    std::string path_;
};

class DownloadStream : public URLStream {
public:
    // The permission check of a URL; the answer comes later through
    // answerPermission(). Without one every URL is allowed.
    using PermissionAsk = std::function<void(const std::string& url)>;

    DownloadStream(DownloadRecord* record, std::unique_ptr<DownloadTarget> target,
                   std::string requesterUrl = {}, PermissionAsk ask = {});
    ~DownloadStream() override;

    // Prepares the request and asks for its URL (or starts at once).
    bool begin(URLStreamRequest request);
    void answerPermission(bool allowed);
    // Stops the download without a failure notice (the record cancelled it).
    void cancel();

    bool onOpen() override;
    void onResponse(int64_t expectedLength) override;
    bool acceptUrl(const std::string& url) override;
    void onData(const uint8_t* bytes, size_t length) override;
    void onComplete() override;
    void onFail() override;

    uint64_t bytesWritten() const { return bytesWritten_; }
    uint64_t bytesTotal() const { return bytesTotal_; }
    bool permissionPending() const { return permissionPending_; }
    bool done() const { return requestFinished_; }

    static constexpr uint64_t kProgressAfter = 11; // bytes written before progress shows

private:
    void finish();

    DownloadRecord* record_;
    std::unique_ptr<DownloadTarget> target_;
    std::unique_ptr<DownloadWriter> writer_;
    std::string requesterUrl_;
    PermissionAsk ask_;
    std::string finalUrl_;
    uint64_t bytesWritten_ = 0;
    uint64_t bytesTotal_ = 0;
    bool permissionPending_ = false;
    bool firstCheck_ = false;     // the answer awaited is the one that starts
    bool completeWaiting_ = false; // the transfer ended while an answer was awaited
    bool requestFinished_ = false;
    bool committed_ = false;
};

} // namespace coreplayer
