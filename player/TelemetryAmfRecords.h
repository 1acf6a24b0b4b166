#pragma once
// Records of the reader of the telemetry connection's messages (AMF3): the
// traits of an object's class, an XML value, and the objects made while one
// message is turned into script values. Nothing reads telemetry messages
// yet (the connection has no sink); the records are what the reader builds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {

class TelemetryAmfTraits {
public:
    // `capacity`: the number of sealed member names the traits announced.
    TelemetryAmfTraits(std::string className, int32_t capacity, bool dynamic);
    virtual ~TelemetryAmfTraits() = default;
    const std::string& className() const { return className_; }
    int32_t count() const { return int32_t(names_.size()); }
    int32_t capacity() const { return capacity_; }
    // Null for an index outside 0 .. count - 1.
    const std::string* nameAt(int32_t index) const;
    bool isDynamic() const { return dynamic_; }
    // Stored only while fewer than `capacity` names are; false otherwise.
    bool appendName(std::string name);
    // A subclass bound to a registered class answers it.
    virtual bool registered() const { return false; }

private:
    std::string className_;
    int32_t capacity_;
    bool dynamic_;
    std::vector<std::string> names_;
};

struct TelemetryAmfXml {
    std::string text;
    // Marker 7 (an XML document) rather than 11 (XML).
    bool document = false;
    static constexpr uint8_t kXmlDocumentMarker = 7, kXmlMarker = 11;
    static bool isXmlMarker(uint8_t marker) { return marker == kXmlDocumentMarker || marker == kXmlMarker; }
    TelemetryAmfXml(std::string t, uint8_t marker) : text(std::move(t)), document(marker == kXmlDocumentMarker) {}
};

// The objects made while one message is converted: the reader releases each
// when the conversion ends, whether it finished or failed.
class TelemetryConversion {
public:
    explicit TelemetryConversion(std::function<void(void*)> release) : release_(std::move(release)) {}
    ~TelemetryConversion();
    TelemetryConversion(const TelemetryConversion&) = delete;
    TelemetryConversion& operator=(const TelemetryConversion&) = delete;
    void made(void* object) { objects_.push_back(object); }
    size_t size() const { return objects_.size(); }

private:
    std::function<void(void*)> release_;
    std::vector<void*> objects_;
};

} // namespace coreplayer
