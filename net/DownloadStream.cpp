#include "net/DownloadStream.h"

#include <cstdio>

namespace coreplayer {

namespace {

class FileWriter : public DownloadWriter {
public:
    explicit FileWriter(std::FILE* file) : file_(file) {}
    ~FileWriter() override { close(); }
    bool write(const uint8_t* bytes, size_t length) override {
        return file_ && std::fwrite(bytes, 1, length, file_) == length;
    }
    void close() override {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_;
};

} // namespace

std::unique_ptr<DownloadWriter> FileDownloadTarget::openWriter() {
    std::FILE* file = std::fopen(partialPath().c_str(), "wb");
    if (!file) return nullptr;
    return std::make_unique<FileWriter>(file);
}

bool FileDownloadTarget::commit(const std::string&, const std::string&) {
    return std::rename(partialPath().c_str(), path_.c_str()) == 0;
}

void FileDownloadTarget::abort() { std::remove(partialPath().c_str()); }

DownloadStream::DownloadStream(DownloadRecord* record, std::unique_ptr<DownloadTarget> target,
                               std::string requesterUrl, PermissionAsk ask)
    : record_(record), target_(std::move(target)), requesterUrl_(std::move(requesterUrl)),
      ask_(std::move(ask)) {}

DownloadStream::~DownloadStream() {
    provider().close();
    if (writer_) writer_->close();
    writer_.reset();
    if (target_ && !committed_) target_->abort();
}

bool DownloadStream::begin(URLStreamRequest request) {
    finalUrl_ = request.url;
    provider().prepare(std::move(request));
    if (!ask_) return provider().start();
    firstCheck_ = true;
    permissionPending_ = true;
    ask_(finalUrl_);
    return true;
}

void DownloadStream::answerPermission(bool allowed) {
    if (!permissionPending_ || requestFinished_) return; // after a failure answers do nothing
    permissionPending_ = false;
    if (!allowed) {
        DownloadRecord* record = record_;
        record_ = nullptr; // forgotten first: the failure below tells it nothing more
        if (record) record->downloadFailed(DownloadRecord::kSecurityViolation);
        onFail();
        return;
    }
    if (firstCheck_) {
        firstCheck_ = false;
        if (!provider().start()) onFail();
        return;
    }
    if (completeWaiting_) finish();
}

void DownloadStream::cancel() {
    requestFinished_ = true;
    provider().close();
}

bool DownloadStream::onOpen() {
    if (record_) record_->downloadOpened();
    return true;
}

void DownloadStream::onResponse(int64_t expectedLength) {
    if (bytesTotal_ == 0 && expectedLength > 0) bytesTotal_ = uint64_t(expectedLength);
}

bool DownloadStream::acceptUrl(const std::string& url) {
    if (provider().closed() || requestFinished_) return true;
    finalUrl_ = url;
    if (ask_ && record_) {
        permissionPending_ = true;
        ask_(url);
    }
    return true;
}

void DownloadStream::onData(const uint8_t* bytes, size_t length) {
    if (!record_ || !target_) return;
    if (!writer_) writer_ = target_->openWriter();
    if (!writer_) return;
    if (!writer_->write(bytes, length)) {
        // A destination that lost bytes is never committed as a whole file.
        onFail();
        return;
    }
    bytesWritten_ += length;
    if (bytesWritten_ > kProgressAfter) record_->downloadProgress(bytesWritten_, bytesTotal_);
}

void DownloadStream::onComplete() {
    if (requestFinished_) return;
    if (permissionPending_) {
        completeWaiting_ = true;
        return;
    }
    finish();
}

void DownloadStream::onFail() {
    if (requestFinished_) return;
    requestFinished_ = true;
    if (record_ && !record_->cancelled()) record_->downloadFailed(DownloadRecord::kIoFailure);
    provider().close();
}

void DownloadStream::finish() {
    requestFinished_ = true;
    bool ok = false;
    if (record_ && writer_ && bytesWritten_ > 0 && target_) {
        writer_->close();
        ok = target_->commit(finalUrl_, requesterUrl_);
        committed_ = ok;
    }
    if (record_) {
        if (ok)
            record_->downloadCompleted();
        else
            record_->downloadFailed(DownloadRecord::kIoFailure);
    }
    provider().close();
}

} // namespace coreplayer
