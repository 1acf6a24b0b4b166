// The id3 object of a Sound: ID3 version 1 and 2 tags of MP3 sound data.

#include <algorithm>
#include <string>

#include "avm1/SoundNatives.h"
#include "text/TextStrings.h"

namespace avm1 {

namespace {

// A field of the version 1 block: cut at the first zero, trailing blanks gone.
std::string v1Field(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && p[i]; ++i) s += char(p[i]);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

void setText(ScriptRuntime& rt, ScriptObject* out, const char* name, const std::string& utf8Text) {
    rt.setMember(out, name, rt.string(std::string_view(utf8Text)));
}

void readVersion1(ScriptRuntime& rt, ScriptObject* out, const uint8_t* t) {
    setText(rt, out, "songname", v1Field(t + 3, 30));
    setText(rt, out, "artist", v1Field(t + 33, 30));
    setText(rt, out, "album", v1Field(t + 63, 30));
    setText(rt, out, "year", v1Field(t + 93, 4));
    if (t[125] == 0) {
        setText(rt, out, "comment", v1Field(t + 97, 28));
        setText(rt, out, "track", std::to_string(t[126]));
    } else {
        setText(rt, out, "comment", v1Field(t + 97, 30));
    }
    setText(rt, out, "genre", std::to_string(t[127]));
}

// Text of a frame in its encoding (0 Latin-1, 1 UTF-16 with byte order
// mark, 2 UTF-16 big-endian, 3 UTF-8), up to a terminator; `used` gets the
// bytes read, terminator included.
std::string frameText(int encoding, const uint8_t* p, size_t n, size_t& used) {
    std::string out;
    size_t i = 0;
    if (encoding == 1 || encoding == 2) {
        bool little = false;
        if (encoding == 1 && n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
            little = p[0] == 0xFF;
            i = 2;
        }
        for (; i + 1 < n; i += 2) {
            uint32_t u = little ? uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 : uint32_t(p[i]) << 8 | p[i + 1];
            if (u == 0) {
                i += 2;
                used = i;
                return out;
            }
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
                const uint32_t lo = little ? uint32_t(p[i + 2]) | uint32_t(p[i + 3]) << 8 : uint32_t(p[i + 2]) << 8 | p[i + 3];
                if (lo >= 0xDC00 && lo < 0xE000) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            coreplayer::appendUtf8(out, u);
        }
        used = n;
        return out;
    }
    for (; i < n; ++i) {
        if (p[i] == 0) {
            used = i + 1;
            return out;
        }
        if (encoding == 3) out += char(p[i]);
        else coreplayer::appendUtf8(out, p[i]);
    }
    used = n;
    return out;
}

uint32_t syncsafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

void readVersion2(ScriptRuntime& rt, ScriptObject* out, const uint8_t* data, size_t length) {
    if (length < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return;
    const int major = data[3];
    if (major < 3 || major > 4) return;
    const size_t tagEnd = std::min(length, size_t(10) + syncsafe(data + 6));
    size_t at = 10;
    if ((data[5] & 0x40) && at + 4 <= tagEnd) {
        // The extended header: its size without itself (2.3) or with it (2.4).
        const uint32_t ext = major == 3 ? (uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                           uint32_t(data[at + 2]) << 8 | data[at + 3]) + 4
                                        : syncsafe(data + at);
        at = ext > tagEnd - at ? tagEnd : at + ext;
    }
    static const struct { const char* id; const char* name; } named[] = {
        {"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songname"}, {"TYER", "year"},
        {"TRCK", "track"}};
    ScriptObject* comments = nullptr;
    while (at + 10 <= tagEnd) {
        const uint8_t* h = data + at;
        if (h[0] == 0) break; // padding
        const std::string id(reinterpret_cast<const char*>(h), 4);
        for (char ch : id)
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return;
        const uint32_t size = major == 4 ? syncsafe(h + 4)
                                         : uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
        if (size > tagEnd - at - 10) return;
        const uint8_t* body = h + 10;
        at += 10 + size;
        if (size == 0 || (id[0] != 'T' && id != "COMM")) continue;
        const int encoding = body[0] <= 3 ? body[0] : 0;
        size_t used = 0;
        std::string text;
        if (id == "COMM") {
            if (size < 4) continue;
            // Language, then a short description before the text.
            frameText(encoding, body + 4, size - 4, used);
            text = frameText(encoding, body + 4 + used, size - 4 - used, used);
            if (!comments) {
                comments = rt.newArray();
                rt.setMember(out, "COMM", rt.objectValue(comments));
            }
            comments->pushElement(rt.string(std::string_view(text)));
            setText(rt, out, "comment", text);
            continue;
        }
        text = frameText(encoding, body + 1, size - 1, used);
        for (const auto& n : named)
            if (id == n.id) setText(rt, out, n.name, text);
        setText(rt, out, id.c_str(), text);
    }
}

} // namespace

void fillId3Object(ScriptRuntime& rt, ScriptObject* out, const uint8_t* data, size_t length) {
    if (!out || !data) return;
    if (length >= 128) {
        const uint8_t* t = data + length - 128;
        if (t[0] == 'T' && t[1] == 'A' && t[2] == 'G') readVersion1(rt, out, t);
    }
    readVersion2(rt, out, data, length);
}

} // namespace avm1
