// A camera service of one device (instance 3, index "0") for tests: it keeps
// the lookups, the keys and the setters' calls as text, shows `f` as the
// figures, hands out one feed and returns the events a test queues.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avm1/CameraService.h"

namespace qeltest {

class FakeCameras final : public coreplayer::CameraService {
public:
    coreplayer::CameraFigures f;
    std::string calls;
    std::vector<std::string> asked; // the names looked up ("default" for none)
    std::vector<const void*> keys;  // the player keys of the lookups
    std::vector<int32_t> wanted;    // the last process's activity listeners
    std::vector<coreplayer::CameraEvent> pending;
    int32_t processed = 0;
    std::shared_ptr<coreplayer::VideoFeed> feed = std::make_shared<coreplayer::VideoFeed>();

    FakeCameras() {
        f.name = "Fake Camera";
        f.index = "0";
    }
    bool isSupported() override { return true; }
    std::vector<std::string> names() override { return {"Fake Camera"}; }
    int32_t getCamera(const void* player, const std::string* name, std::string& defaultCamera) override {
        asked.push_back(name ? *name : "default");
        keys.push_back(player);
        if (name && *name != "0") return 0;
        if (!name && defaultCamera.empty()) defaultCamera = "Fake Camera";
        return 3;
    }
    std::vector<std::string> domains; // the security domains of the lookups
    int32_t getCameraFor(const void* player, const std::string* name, std::string& defaultCamera,
                         const std::string& domain) override {
        domains.push_back(domain);
        return getCamera(player, name, defaultCamera);
    }
    bool figures(const void*, int32_t id, coreplayer::CameraFigures& out) override {
        out = f;
        return id == 3;
    }
    void setMode(const void*, int32_t, int32_t w, int32_t h, double fps, bool favorArea) override {
        calls += "mode " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(fps) + " " +
                 (favorArea ? "1" : "0") + ";";
    }
    void setQuality(const void*, int32_t, int32_t b, int32_t q) override {
        calls += "quality " + std::to_string(b) + " " + std::to_string(q) + ";";
    }
    void setMotionLevel(const void*, int32_t, int32_t level, int32_t timeout) override {
        calls += "motion " + std::to_string(level) + " " + std::to_string(timeout) + ";";
    }
    void setKeyFrameInterval(const void*, int32_t, int32_t n) override { calls += "keys " + std::to_string(n) + ";"; }
    void setLoopback(const void*, int32_t, bool on) override { calls += std::string("loopback ") + (on ? "1" : "0") + ";"; }
    std::shared_ptr<coreplayer::VideoFeed> videoFeed(const void*, int32_t id) override { return id == 3 ? feed : nullptr; }
    bool currentFrame(const void*, int32_t, int32_t&, int32_t&, std::vector<uint32_t>&) override { return false; }
    void process(const void*, int side, const std::vector<int32_t>& activityWanted,
                 std::vector<coreplayer::CameraEvent>& out) override {
        ++processed;
        sides.push_back(side);
        wanted = activityWanted;
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    void releasePlayer(const void* player) override { released.push_back(player); }
    std::vector<const void*> released;
    std::vector<int> sides; // the side of each process call
};

} // namespace qeltest
