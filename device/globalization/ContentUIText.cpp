/*
 * Turns an XML resource of menu texts into a map from identifier to UTF-8 text and answers lookups
 * from it. A lookup on an unloaded table runs load(), which finds and reads the file and hands its
 * bytes to parse(); parse() decodes them to UTF-16 for the tokenizer and converts names and values
 * back to UTF-8. The map is replaced only after a complete parse, and changing the path empties
 * it, so the next lookup loads again.
 */
#include "device/globalization/ContentUIText.h"

#include "platform/base/ResourceBundle.h"

#include "api/media/AppPlatformFile.h"
#include "avm1/XMLNatives.h"
#include "player/kit/TextConversion.h"

#include <fstream>
#include <optional>
#include <iterator>
#include <vector>

namespace qeldevice {

namespace {

// A resource larger than this is not a table of menu texts.
constexpr size_t kLargestResource = 4u << 20;

std::u16string decode(const std::string& b) {
    std::u16string out;
    auto unit = [&](size_t i, bool big) {
        return char16_t(big ? (uint8_t(b[i]) << 8) | uint8_t(b[i + 1]) : (uint8_t(b[i + 1]) << 8) | uint8_t(b[i]));
    };
    // The two marks are FE FF (big-endian) and FF FE (little-endian). They differ only in the
    // lowest bit of each byte, so the second byte must equal the first XOR 1.
    if (b.size() >= 2 && (uint8_t(b[0]) == 0xFE || uint8_t(b[0]) == 0xFF) && uint8_t(b[1]) == (uint8_t(b[0]) ^ 1)) {
        const bool big = uint8_t(b[0]) == 0xFE;
        // Stopping at i + 1 keeps the read of a pair inside the buffer; an odd last byte is
        // dropped.
        for (size_t i = 2; i + 1 < b.size(); i += 2) out += unit(i, big);
        return out;
    }
    const size_t from = b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const int32_t n = int32_t(b.size() - from);
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so n units are enough; the
    // resize below trims the rest.
    out.resize(size_t(n));
    const int32_t got = coreplayer::utf8ToUTF16Buffer(b.data() + from, n, out.data(), n);
    out.resize(size_t(got > 0 ? got : 0));
    return out;
}

std::string utf8(const std::u16string& s) {
    // One UTF-16 unit needs at most three bytes, and a surrogate pair needs four for its two
    // units, so this size suffices.
    std::string out(s.size() * 3 + 1, '\0');
    const int32_t n = coreplayer::utf16ToUTF8Buffer(s.data(), int32_t(s.size()), out.data(), int32_t(out.size()));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

} // namespace

ContentUIText& ContentUIText::instance() {
    static ContentUIText table;
    return table;
}

void ContentUIText::setResourcePath(const std::string& path) {
    path_ = path;
    loaded_ = false;
    // This also destroys the strings that earlier lookups returned references to.
    entries_.clear();
}

// Follows the nesting with a stack of open names. For <asf><str
// name="A"><val>Cut</val></str></asf>, "str" sets the name to A, and the text arrives with the
// stack at asf, str, val, so A maps to Cut. On failure, entries may already hold the items read so
// far.
bool ContentUIText::parse(const std::string& bytes, std::map<std::string, std::string>& entries) {
    const std::u16string text = decode(bytes);
    avm1::XMLTokenizer tokens(text, 10, false, false);
    avm1::XMLToken t;
    // The open elements' names; the current "str" name and whether the
    // current "val" has had its first text.
    std::vector<std::u16string> open;
    std::string name;
    bool haveName = false, valDone = false;
    int r = 0;
    while ((r = tokens.nextToken(t)) == 0) {
        const std::u16string slice = text.substr(t.start, t.length);
        if (t.kind == 1 && !t.endTag) {
            if (open.size() == 1 && open[0] == u"asf" && slice == u"str") {
                // Cleared first, so a "str" without a name attribute does not file its text under
                // the previous name.
                haveName = false;
                for (auto& [k, v] : t.attributes)
                    if (k == u"name") {
                        name = utf8(v);
                        haveName = true;
                    }
            }
            if (open.size() == 2 && slice == u"val") valDone = false;
            // An empty element has no end tag to pop it, so it is never pushed.
            if (!t.emptyElement) open.push_back(slice);
        } else if (t.kind == 1) {
            // An end tag's slice keeps its slash, hence "/val" is compared with "/" plus the
            // innermost open name.
            if (open.empty() || u"/" + open.back() != slice) return false;
            open.pop_back();
        } else if (t.kind == 3 || t.kind == 6) {
            if (open.size() == 3 && open[0] == u"asf" && open[1] == u"str" && open[2] == u"val" && haveName &&
                !valDone) {
                std::u16string value = slice;
                // Entities are decoded in kind 3 only; kind 6 text is stored as it stands.
                if (t.kind == 3 && t.hasAmpersand) avm1::decodeXMLEntities(value, 10, false);
                entries[name] = utf8(value);
                valDone = true;
            }
        }
    }
    // Only -1 counts as the normal end of input; any other nonzero result, or an element left
    // open, fails the parse.
    return r == -1 && open.empty();
}

void ContentUIText::load() {
    // By default the resource of the user's preferred language (its
    // language folder, else the plain one, else the English one).
    std::string path = path_;
    if (path.empty()) {
        std::optional<std::string> found =
            ResourceBundle(coreplayer::AppStorage::shared().resourceDir).pathForResource("ContentUIText", "xml");
        if (!found) return;
        path = *found;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kLargestResource) return;
    std::map<std::string, std::string> entries;
    // Parsing goes into a local map, so a failure halfway leaves no partial entries in the table.
    if (!parse(bytes, entries)) return;
    entries_.swap(entries);
    loaded_ = true;
}

const std::string& ContentUIText::lookup(const std::string& id) {
    static const std::string empty;
    if (!loaded_) load();
    // find() does not insert, so unknown identifiers leave the map unchanged; the static empty
    // string gives them a reference that outlives the call.
    auto it = entries_.find(id);
    return it == entries_.end() ? empty : it->second;
}

} // namespace qeldevice
