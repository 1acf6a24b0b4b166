// The script text field's natives over the text field model of its node,
// and the registration that gives script-made and timeline text fields the
// TextField class.
#include "api/media/TextNatives.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayBinding.h"
#include "player/movie/DisplayList.h"
#include "api/display/DisplayObjects.h"
#include "api/display/LoaderNatives.h"
#include "api/media/TextInput.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/EditText.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticText.h"
#include "player/movie/SObject.h"
#include "text/DeviceFonts.h"
#include "text/Saffron.h"
#include "text/TextStrings.h"
#include "text/TextStyleSheet.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"

using namespace skarvel;
using coreplayer::ECharFormat;
using coreplayer::EditTextField;
using coreplayer::EParaFormat;
using coreplayer::RichEdit;
using coreplayer::SObject;

namespace {

// Sizes above 127 points are the running code's from SWF 12 on (HTML, style
// sheets and formats alike); older code has them capped.
bool allowsLargeSizes(AvmCore* core)
{
    return coreplayer::runningSwfVersion(core) >= 12;
}

// Numeric natives answer NaN when the atom leads to no text field, or when the selector or line
// they are asked for does not exist, so a real 0 stays distinguishable.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Caught by equality in player_textFlag and player_textSetFlag before the field's flag word is
// reached, so it has to arrive alone: combined with another bit it would be handled as an ordinary
// flag.
constexpr int32_t kCondenseWhite = 0x40000000;
// Not a flag of the field either: its always-show-selection setting.
constexpr int32_t kAlwaysShowSelection = 0x20000000;

// Null when the object has no node or the node is not an editable text field; callers test this
// before anything else. The pointer reaches into the node's own text state, so it is borrowed and
// must not outlive that state.
RichEdit* fieldOf(Atom field)
{
    SObject* node = coreplayer::nodeOf(field);
    if (!node)
        return nullptr;
    EditTextField* f = coreplayer::editTextField(*node);
    return f ? &f->edit : nullptr;
}

// Natives that alter the field end here. The edit has to be complete first, since the bounds and
// the scroll state are taken from the model as it stands at this call.
void changed(MethodEnv* env, Atom field)
{
    SObject* node = coreplayer::nodeOf(field);
    if (!node)
        return;
    node->markChanged(SObject::kChanged);
    // The setters work on the RichEdit alone, so the node's bounds are brought up to date before
    // the scroll state is looked at.
    coreplayer::syncEditTextBounds(*node);
    // A change of the scroll position or range is heard as a scroll event.
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core()))
        coreplayer::noteTextScroll(*core, *node);
}

// A null string becomes an empty one, so a caller that must tell the two apart has to test the
// pointer itself, as player_textSetString does for the restrict set. The length is passed
// explicitly, which keeps zero characters inside the text.
std::string utf8(String* s)
{
    if (!s)
        return std::string();
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

std::u16string utf16(String* s) { return coreplayer::decodeText(utf8(s), 10); }

String* toScript(MethodEnv* env, const std::string& text)
{
    return env->core()->newStringUTF8(text.data(), int32_t(text.size()));
}

// Truncates toward zero and pins to the int32 range, because casting a double outside that range
// is undefined. 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647 and NaN gives 0.
int32_t clampInt(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(v))));
}

// Builds the node behind a script-made field and returns it as a raw pointer; the field model
// belongs to the node through textState. The version and context are those of the code running
// now, so this has to run while the creating script is still on the stack.
SObject* makeTextFieldNode(coreplayer::PlayerAvmCore& core, coreplayer::DisplayObjectObject*)
{
    auto* node = new SObject();
    node->flags |= SObject::kVisible;
    // This kind is the key under which the registration below ties the node to the TextField
    // class.
    node->characterKind = SObject::kEditText;
    // The field follows the rules of the movie whose code made it.
    auto made = std::make_unique<EditTextField>(coreplayer::runningSwfVersion(&core));
    // Kept because player_textSetString later reads markup under this context's sandbox, whichever
    // code does the assigning.
    made->makerContext = core.runningContext();
    // Its embedded fonts are that movie's, before the field is anywhere on
    // the display list.
    if (coreplayer::ScriptPlayer* movie = coreplayer::movieOfContext(core, made->makerContext))
        made->embedded.setMovie(movie);
    // The move leaves made empty, so the field is fetched again through the node for the steps
    // that follow.
    node->textState = std::move(made);
    EditTextField* f = coreplayer::editTextField(*node);
    // A field made by script: dynamic, 100 by 100 pixels, HTML allowed.
    f->edit.setFlag(RichEdit::kReadOnly, true);
    f->edit.setFlag(RichEdit::kHtml, true);
    // Twips, 20 to the pixel: 2000 / 20 = 100 pixels on both axes.
    f->edit.setBounds(coreplayer::SRECT{0, 2000, 0, 2000});
    coreplayer::syncEditTextBounds(*node);
    return node;
}

// The constant exists for its initializer, which registers the classes during static
// initialization. The registries it calls must therefore work before main starts and cannot count
// on the order in which other source files are initialized.
const bool kRegistered = [] {
    coreplayer::registerScriptNodeMaker("tevix.text.TextField", makeTextFieldNode);
    coreplayer::registerKindClass(SObject::kEditText, "tevix.text.TextField");
    // Static text gets a class for its nodes but no script maker here, unlike TextField.
    coreplayer::registerKindClass(SObject::kStaticText, "tevix.text.StaticText");
    return true;
}();

}  // namespace

namespace {

// The root movie's renderer settings; a core without a root movie (script
// run without content) keeps them in a record of its own.
coreplayer::MovieTextRendering* rootRendering(MethodEnv* env)
{
    // The cast gives null for a core that is not the player's, and the null then passes through
    // host and root down to the fallback record.
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core());
    coreplayer::MovieHost* host = core ? core->settings().host : nullptr;
    if (coreplayer::ScriptPlayer* root = host ? host->findLevel(0) : nullptr)
        return &root->textRendering;
    // One record for the whole process, shared by the cores that find no root movie. Nothing here
    // copies it into a root movie that appears later.
    static coreplayer::MovieTextRendering withoutMovie;
    return &withoutMovie;
}

// The renderer's settings changed: every field drawn with them draws again,
// so the stage's next render calculation walks the tree even when nothing
// else changed.
void rendererChanged(MethodEnv* env, coreplayer::MovieTextRendering& r)
{
    // player_textRendererSetNumber calls this just for values that differ, so writing the same
    // setting again costs no redraw; a table write counts as a change every time.
    ++r.generation;
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core()))
        coreplayer::DisplayBinding::of(*core).eventList().noteChanged();
}

// Serves selectors 19 to 22. player_textNumber has already checked the range, so the default case
// stands for 22, the sharpness.
double renderSetting(Atom field, int32_t what)
{
    SObject* node = coreplayer::nodeOf(field);
    EditTextField* f = node ? coreplayer::editTextField(*node) : nullptr;
    if (!f)
        return kNaN;
    const coreplayer::TextRenderSettings& s = f->renderSettings(node->character);
    switch (what) {
    case 19: return s.antiAliasType;
    // Computed by the renderer from all the settings instead of read from gridFitType, so the
    // value last set need not be the one read back.
    case 20: return coreplayer::Saffron::get().effectiveGridFitType(s);
    case 21: return s.thickness;
    default: return s.sharpness;
    }
}

// Counterpart of renderSetting with the same selectors. Values out of range are brought to a
// usable one instead of being refused, and the field is marked changed in all cases.
void setRenderSetting(MethodEnv* env, Atom field, int32_t what, double value)
{
    SObject* node = coreplayer::nodeOf(field);
    EditTextField* f = node ? coreplayer::editTextField(*node) : nullptr;
    if (!f)
        return;
    coreplayer::TextRenderSettings& s = f->renderSettings(node->character);
    // std::clamp hands NaN straight through, so it is turned into 0 before it can reach the stored
    // floats.
    const double v = std::isnan(value) ? 0 : value;
    switch (what) {
    case 19: s.antiAliasType = v == 1 ? 1 : 0; break;
    // Exact comparison, no rounding: 1 and 2 are kept, while 1.5 or 3 becomes 0.
    case 20: s.gridFitType = v == 1 ? 1 : v == 2 ? 2 : 0; break;
    // A thickness of 300 is stored as 200; the sharpness below has the wider range of -400 to 400.
    case 21: s.thickness = float(std::clamp(v, -200.0, 200.0)); break;
    default: s.sharpness = float(std::clamp(v, -400.0, 400.0)); break;
    }
    // The field lays out again (its advances do not change, but its lines
    // are measured anew as a new setting asks) and is drawn again.
    if (what <= 20)
        f->edit.deviceChanged();
    changed(env, field);
}

}  // namespace

// Selector 0 reads the anti-alias switch; any other selector reads the maximum level.
double player_textRendererNumber(MethodEnv* env, int32_t what)
{
    const coreplayer::MovieTextRendering& r = *rootRendering(env);
    return what == 0 ? r.antiAliasSwitch : r.maxLevel;
}

void player_textRendererSetNumber(MethodEnv* env, int32_t what, double value)
{
    coreplayer::MovieTextRendering& r = *rootRendering(env);
    if (what == 0) {
        // Three states are stored: 1, 999, and 0 for everything else, NaN included.
        const int32_t v = value == 1 ? 1 : value == 999 ? 999 : 0;
        if (v != r.antiAliasSwitch) {
            r.antiAliasSwitch = v;
            rendererChanged(env, r);
        }
        return;
    }
    // Only 3, 4 and 7 are levels; the value is kept for content.
    if ((value == 3 || value == 4 || value == 7) && int32_t(value) != r.maxLevel) {
        r.maxLevel = int32_t(value);
        rendererChanged(env, r);
    }
}

// Fills the table of one font and style from a flat script array holding three numbers to a row:
// font size, inside cutoff, outside cutoff. The light flag applies to all rows of the call.
void player_textRendererSetTable(MethodEnv* env, String* fontName, int32_t style, bool light, ScriptObject* rows)
{
    if (!fontName)
        return;
    coreplayer::MovieTextRendering& r = *rootRendering(env);
    // A style outside 0 to 3 goes to the nearest end, so 7 addresses the table of style 3.
    coreplayer::CSMTable& table = r.tables.reset(utf8(fontName), std::clamp(style, 0, 3));
    // A null array counts as length 0: the loop adds no rows, but the change is still announced.
    const uint32_t n = rows ? rows->getLengthProperty() : 0;
    AvmCore* core = env->core();
    auto number = [&](uint32_t i) { return float(core->number(rows->getUintProperty(i))); };
    // Testing i + 2 drops an incomplete last row: with 8 numbers the passes start at 0 and 3, and
    // the two left over are ignored. The 4096-row cap bounds the work when the script's array
    // claims a huge length.
    for (uint32_t i = 0; i + 2 < n && table.rows.size() < 4096; i += 3) {
        coreplayer::CSMSettingsRow row;
        row.fontSize = number(i);
        row.insideCutoff = number(i + 1);
        row.outsideCutoff = number(i + 2);
        row.colorType = light ? 1 : 0;
        table.rows.push_back(row);
    }
    // Every field's drawing digest holds the generation, so text is drawn
    // again with the new table.
    rendererChanged(env, r);
}

// Reads one number of the field by selector. Positions and sizes leave the model's twips here and
// become pixels; colours lose their alpha byte.
double player_textNumber(MethodEnv*, Atom field, int32_t what)
{
    if (what >= 19 && what <= 22)
        return renderSetting(field, what);
    RichEdit* e = fieldOf(field);
    if (!e)
        return kNaN;
    // Auto-sizing can move the field's bounds, so it is settled before any selector reads sizes,
    // lines or scroll limits.
    e->applyAutoSize();
    const int32_t begin = e->shownSelectionBegin(), end = e->shownSelectionEnd();
    // The ends may be in either order. For a selection from 8 back to 3, selector 13 gives 3, the
    // end as it stands, while 14 and 15 give the sorted 3 and 8.
    int32_t lo = std::min(begin, end), hi = std::max(begin, end);
    switch (what) {
    case 0: return e->length();
    case 1: return e->lineCount();
    // The model counts scroll lines from 0 and script from 1, hence the + 1 here and the v - 1 in
    // player_textSetNumber. The bottom line below is passed on without an offset.
    case 2: return e->scrollV() + 1;
    case 3: return e->getMaxScrollV() + 1;
    case 4: return e->bottomScrollV();
    case 5: return std::trunc(e->toPixels(e->scrollH()));
    case 6: return std::trunc(e->toPixels(e->getMaxScrollH()));
    case 7: return std::trunc(e->toPixels(e->getTextWidth()));
    case 8: return std::trunc(e->toPixels(e->getTextHeight()));
    case 9: return e->currentFormat().color & 0xffffff;
    case 10: return e->borderColor() & 0xffffff;
    case 11: return e->backgroundColor() & 0xffffff;
    case 12: return e->maxChars();
    case 13: return end;
    case 14: return lo;
    case 15: return hi;
    case 16: return e->autoSize();
    // Divided as a double, so parts of a pixel survive: 2010 twips read as 100.5.
    case 17: return (e->bounds().xmax - e->bounds().xmin) / 20.0;
    case 18: return (e->bounds().ymax - e->bounds().ymin) / 20.0;
    default: return kNaN;
    }
}

// Accepts a subset of the selectors player_textNumber reads. The others leave through the default
// case, before the field is marked changed.
void player_textSetNumber(MethodEnv* env, Atom field, int32_t what, double value)
{
    if (what >= 19 && what <= 22)
        return setRenderSetting(env, field, what, value);
    RichEdit* e = fieldOf(field);
    if (!e)
        return;
    int32_t v = clampInt(value);
    // The low 24 bits with full alpha put in front: 0x12345678 is stored as 0xff345678.
    uint32_t color = 0xff000000u | (uint32_t(v) & 0xffffff);
    switch (what) {
    case 2: e->setScrollV(v - 1); break;
    // Text in device fonts is laid out in scaled units, so the offset takes the device scale as
    // well; embedded fonts use plain twips. With a scale of 2, 10 pixels become 400 for device
    // fonts and 200 for embedded ones.
    case 5: e->setScrollH(int32_t(std::lround(v * 20 * (e->hasFlag(RichEdit::kEmbedFonts) ? 1 : e->deviceScale()))), true); break;
    case 9: e->setTextColor(color); break;
    case 10: e->setBorderColor(color); break;
    case 11: e->setBackgroundColor(color); break;
    case 12: e->setMaxChars(v); break;
    case 16: e->setAutoSize(v); break;
    case 17: case 18: {
        coreplayer::SRECT b = e->bounds();
        // Works from the double, not from v, so that parts of a pixel are kept: 100.26 gives 2005
        // twips and reads back as 100.25. Negative sizes become 0.
        int32_t twips = int32_t(std::fmax(0, std::fmin(0x3fffffff, std::trunc(value * 20))));
        // The left or top edge stays where it is; just the opposite edge moves.
        if (what == 17)
            b.xmax = b.xmin + twips;
        else
            b.ymax = b.ymin + twips;
        e->setBounds(b);
        break;
    }
    // Returns instead of breaking, so a selector that set nothing triggers no redraw or scroll
    // check.
    default: return;
    }
    changed(env, field);
}

String* player_textString(MethodEnv* env, Atom field, int32_t what)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return nullptr;
    switch (what) {
    case 0: return toScript(env, e->getText());
    case 1: return toScript(env, e->getHtmlText());
    case 2: {
        // Null means no restriction. A restrict set that was set to the empty string is a
        // different state and comes back as an empty string.
        if (!e->restrictSet() && e->restrict().empty())
            return nullptr;
        std::string out;
        coreplayer::appendEncoded(out, e->restrict().data(), e->restrict().size(), 10);
        return toScript(env, out);
    }
    case 3: {
        // Selector 3 reads the characters from 0 to the field's length directly from the model,
        // where selector 0 goes through getText.
        std::u16string raw = e->getTextRange16(0, e->length(), nullptr);
        std::string out;
        coreplayer::appendEncoded(out, raw.data(), raw.size(), 10);
        return toScript(env, out);
    }
    default: return nullptr;
    }
}

// Selectors 0 and 1 replace the content, as plain text or as HTML; 2 replaces the restrict set.
// The image and size permissions have to be in place before setText, as it is the call that reads
// the markup.
void player_textSetString(MethodEnv* env, Atom field, int32_t what, String* value)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return;
    bool change = false;
    if (what == 0 || what == 1) {
        // The text is read in the rights of the field's own movie.
        if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core())) {
            SObject* node = coreplayer::nodeOf(field);
            EditTextField* f = node ? coreplayer::editTextField(*node) : nullptr;
            // A negative maker context means none was recorded, and the context of the field's
            // node is used instead.
            const int32_t context = f && f->makerContext >= 0 ? f->makerContext : core->contextOfNode(node);
            int sandbox = core->securityAt(context).identity.sandbox;
            // Images in markup are turned off for the application and runtime sandboxes and on for
            // the rest. It is set on each assignment, so the setting always fits the text about to
            // be read.
            e->setImagesAllowed(sandbox != coreplayer::kSandboxApplication && sandbox != coreplayer::kSandboxRuntime);
            // The script field makes the objects of its images.
            e->setImageObjects(true);
        }
        e->setAllowLargeSizes(allowsLargeSizes(env->core()));
        // setText reports whether anything changed; when it did not, the node is left unmarked and
        // no scroll check runs.
        change = e->setText(utf8(value), what == 1);
    }
    else if (what == 2) {
        // Null and empty both decode to empty text, so the null is passed on separately;
        // player_textString relies on that difference when it reads the set back.
        e->setRestrict(utf16(value), value == nullptr);
        return;
    }
    if (change)
        changed(env, field);
}

bool player_textFlag(MethodEnv*, Atom field, int32_t bit)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return false;
    // The two special values are compared first because they are settings with accessors of their
    // own, not bits hasFlag would know.
    if (bit == kCondenseWhite)
        return e->condenseWhite();
    if (bit == kAlwaysShowSelection)
        return e->alwaysShowSelection();
    return e->hasFlag(uint32_t(bit));
}

void player_textSetFlag(MethodEnv* env, Atom field, int32_t bit, bool on)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return;
    if (bit == kCondenseWhite)
        e->setCondenseWhite(on);
    else if (bit == kAlwaysShowSelection)
        e->setAlwaysShowSelection(on);
    else
        e->setFlag(uint32_t(bit), on);
    // Runs even when the flag already had this value.
    changed(env, field);
}

// Line, paragraph and character queries by selector. Both arguments are turned into integers for
// the index queries, while the point queries 10 and 11 use the original doubles.
double player_textQuery(MethodEnv* env, Atom field, int32_t op, double a, double b)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return kNaN;
    int32_t ia = clampInt(a), ib = clampInt(b);
    double box[4];
    switch (op) {
    case 0: return e->getLineOffset(ia);
    // Alone among these selectors, 5 alters the field.
    case 1: return e->getLineLength(ia);
    case 2: return e->getLineIndexOfChar(ia);
    case 3: return e->getFirstCharInParagraph(ia);
    case 4: return e->getParagraphLength(ia);
    case 5:
        // Kept for the field's next focus too.
        e->setSelection(ia, ib);
        // Comes after setSelection, because what is remembered is the selection as it now stands.
        e->rememberSelection();
        changed(env, field);
        return 0;
    case 6: case 7: case 8: case 9:
        // The four selectors run the same query and pick one value, 6 giving box[0] and 9 giving
        // box[3]. The array has no initial values, so it may be read just after a successful
        // query.
        if (!e->queryCharBoundaries(ia, box))
            return kNaN;
        return box[op - 6];
    case 10: return e->queryCharIndexAtPoint(a, b);
    case 11: return e->queryLineIndexAtPoint(a, b);
    case 12: case 13: case 14: case 15: {
        // Line numbers start at 0 here, and one outside the text is answered before the metrics
        // are fetched.
        if (ia < 0 || ia >= e->lineCount())
            return kNaN;
        coreplayer::LineMetrics m = e->getLineMetrics(ia);
        if (op == 14) {
            // A negative leading reads negative from SWF 10 on, as its
            // magnitude before.
            const double magnitude = e->toPixels(std::abs(m.leading));
            return m.leading < 0 && e->getSwfVersion() >= 10 ? -magnitude : magnitude;
        }
        int32_t v = op == 12 ? m.ascent : op == 13 ? m.descent : m.height;
        return e->toPixels(v);
    }
    case 16: case 17: {
        if (ia < 0 || ia >= e->lineCount())
            return kNaN;
        double end = 0;
        // x is where the line's first character sits after alignment,
        // the text area's gutter included.
        double x = e->getCharX(ia, 0, &end, false);
        // One call to getCharX yields both edges: selector 16 is the line's width, end - x, and 17
        // its start. With x at 40 and end at 1040, the width is 1000 units before conversion to
        // pixels.
        return op == 16 ? e->toPixels(end - x) : e->toPixels(x);
    }
    default: return kNaN;
    }
}

// Null for a line outside the text, which keeps it apart from a line that exists and is empty.
String* player_textLineText(MethodEnv* env, Atom field, int32_t line)
{
    RichEdit* e = fieldOf(field);
    if (!e || line < 0 || line >= e->lineCount())
        return nullptr;
    std::u16string text = e->getLineText(line);
    std::string out;
    coreplayer::appendEncoded(out, text.data(), text.size(), 10);
    return toScript(env, out);
}

void player_textReplace(MethodEnv* env, Atom field, int32_t begin, int32_t end, String* text)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return;
    // A null text arrives as an empty string, so the range is replaced with nothing.
    e->replaceText(begin, end, utf16(text));
    changed(env, field);
}

namespace {

// The order is the layout of the value arrays exchanged with script in player_textGetFormat,
// player_textSetFormat and player_textSetStyles, so both sides must change together. Bold, italic
// and underline must stay adjacent, as loops address them as kBold + i. kFormatValues comes last
// and so equals the slot count, 18.
enum FormatIndex {
    kFont, kSize, kColor, kBold, kItalic, kUnderline, kUrl, kTarget, kAlign, kLeftMargin, kRightMargin, kIndent,
    kLeading, kBlockIndent, kBullet, kKerning, kLetterSpacing, kTabStops, kFormatValues
};

}  // namespace

// Returns an array laid out by FormatIndex. A slot holds a value when all characters or paragraphs
// of the range agree on it and null when they differ. A begin of -2 asks for the field's current
// format instead of a range.
ScriptObject* player_textGetFormat(MethodEnv* env, Atom field, int32_t begin, int32_t end)
{
    AvmCore* core = env->core();
    ScriptObject* out = env->toplevel()->newArray(0);
    // Filled with null first, so the early returns below already hand back a complete array, and
    // later code writes just the slots that agree.
    for (uint32_t i = 0; i < kFormatValues; ++i)
        out->setUintProperty(i, nullObjectAtom);
    RichEdit* e = fieldOf(field);
    if (!e)
        return out;
    // Pointers into the field's format tables, not copies; the field must not be edited while they
    // are in use.
    std::vector<const ECharFormat*> chars;
    std::vector<const EParaFormat*> paras;
    if (begin == -2) {
        chars.push_back(&e->currentFormat());
        paras.push_back(&e->currentParaFormat());
    } else {
        // Counts characters across all lines, and the range is half open. With lines of 5 and 4
        // characters, begin 4 and end 6 pick the last of the first line and the first of the
        // second.
        int32_t index = 0;
        for (int32_t l = 0; l < e->lineCount(); ++l)
            for (const coreplayer::EChar& c : e->line(l).chars) {
                if (index >= begin && index < end) {
                    if (const ECharFormat* f = e->getCharFormat(c.charFormat))
                        chars.push_back(f);
                    if (const EParaFormat* p = e->getParaFormat(c.paraFormat))
                        paras.push_back(p);
                }
                ++index;
            }
    }
    // An empty range, or one past the text, leaves nothing to compare, so all slots stay null. The
    // check also protects chars[0] below.
    if (chars.empty())
        return out;
    auto same = [&](auto get) {
        for (const ECharFormat* f : chars)
            if (get(*f) != get(*chars[0]))
                return false;
        return true;
    };
    // False for an empty list, whereas same needs no such test after the check above.
    auto samePara = [&](auto get) {
        for (const EParaFormat* p : paras)
            if (get(*p) != get(*paras[0]))
                return false;
        return !paras.empty();
    };
    const ECharFormat& f = *chars[0];
    auto str = [&](const std::string& t) { return toScript(env, t)->toAtom(); };
    if (same([](const ECharFormat& x) { return x.font.nameFor(10); }))
        out->setUintProperty(kFont, str(f.font.nameFor(10)));
    // Compared in twips but reported in whole points: 240 and 241 both display as 12, yet a range
    // mixing them yields null.
    if (same([](const ECharFormat& x) { return x.twips(); }))
        out->setUintProperty(kSize, core->intToAtom(f.twips() / 20));
    if (same([](const ECharFormat& x) { return x.color & 0xffffff; }))
        out->setUintProperty(kColor, core->intToAtom(int32_t(f.color & 0xffffff)));
    const int32_t bits[] = {ECharFormat::kBold, ECharFormat::kItalic, ECharFormat::kUnderline};
    for (int i = 0; i < 3; ++i)
        if (same([&](const ECharFormat& x) { return (x.flags & bits[i]) != 0; }))
            out->setUintProperty(uint32_t(kBold + i), booleanToAtom(f.flags & bits[i]));
    if (same([](const ECharFormat& x) { return x.url; }))
        out->setUintProperty(kUrl, str(f.url));
    if (same([](const ECharFormat& x) { return x.target; }))
        out->setUintProperty(kTarget, str(f.target));
    if (same([](const ECharFormat& x) { return (x.flags & ECharFormat::kKerning) != 0; }))
        out->setUintProperty(kKerning, booleanToAtom(f.flags & ECharFormat::kKerning));
    // Kept in twips and returned with its fraction: 30 becomes 1.5.
    if (same([](const ECharFormat& x) { return x.letterSpacing; }))
        out->setUintProperty(kLetterSpacing, core->doubleToAtom(f.letterSpacing / 20.0));
    if (!paras.empty()) {
        const EParaFormat& p = *paras[0];
        if (samePara([](const EParaFormat& x) { return x.align; }))
            out->setUintProperty(kAlign, str(coreplayer::alignKeyword(p.align)));
        // Margins, indents and leading are compared in twips and reported in whole pixels.
        auto px = [&](uint32_t index, auto get) {
            if (samePara(get))
                out->setUintProperty(index, core->intToAtom(get(p) / 20));
        };
        px(kLeftMargin, [](const EParaFormat& x) { return x.leftMargin; });
        px(kRightMargin, [](const EParaFormat& x) { return x.rightMargin; });
        px(kIndent, [](const EParaFormat& x) { return x.indent; });
        px(kLeading, [](const EParaFormat& x) { return x.leading; });
        px(kBlockIndent, [](const EParaFormat& x) { return x.blockIndent; });
        if (samePara([](const EParaFormat& x) { return x.bullet; }))
            out->setUintProperty(kBullet, booleanToAtom(p.bullet));
        // Tab stops are stored in the unit script gave them, without the factor of 20 that
        // player_textSetFormat applies to the margins, so they are not divided here.
        if (samePara([](const EParaFormat& x) { return x.tabStops; })) {
            ScriptObject* stops = env->toplevel()->newArray(0);
            for (uint32_t i = 0; i < p.tabStops.size(); ++i)
                stops->setUintProperty(i, core->intToAtom(p.tabStops[i]));
            out->setUintProperty(kTabStops, stops->toAtom());
        }
    }
    return out;
}

// Applies an array laid out by FormatIndex to a range, or to the current format when begin is -2.
// Null or undefined slots leave the property alone, so the result of player_textGetFormat for a
// mixed range can be written back without flattening the differences.
void player_textSetFormat(MethodEnv* env, Atom field, int32_t begin, int32_t end, ScriptObject* values)
{
    RichEdit* e = fieldOf(field);
    if (!e || !values)
        return;
    AvmCore* core = env->core();
    Atom v[kFormatValues];
    // All slots are read up front; the two functions below may run for several formats and then
    // work from the same values.
    for (uint32_t i = 0; i < kFormatValues; ++i)
        v[i] = values->getUintProperty(i);
    auto set = [&](int i) { return !isNullOrUndefined(v[i]); };
    auto num = [&](int i) { return core->number(v[i]); };
    // Rounds to a whole number first and scales afterwards: 12.4 becomes 12 and then 240 twips.
    // The clamp keeps the result well inside int32.
    auto twips = [&](int i) { return int32_t(std::fmax(-0x3fffff, std::fmin(0x3fffff, std::nearbyint(num(i)) * 20))); };
    // This is the field's own version, used to set font names, whereas the size limit on the next
    // line follows the running code.
    int version = e->getSwfVersion();
    const bool large = allowsLargeSizes(core);
    std::vector<int32_t> stops;
    if (ScriptObject* list = AvmCore::atomToScriptObject(v[kTabStops])) {
        uint32_t n = std::min<uint32_t>(list->getLengthProperty(), 4096);
        for (uint32_t i = 0; i < n; ++i) {
            double d = core->number(list->getUintProperty(i));
            // Rounded and clamped but not multiplied by 20. A value that is not finite becomes 0
            // instead of being dropped, which keeps the number of stops.
            stops.push_back(std::isfinite(d) ? int32_t(std::fmax(-0x3fffff, std::fmin(0x3fffff, std::nearbyint(d)))) : 0);
        }
    }
    auto charFn = [&](ECharFormat& f) {
        if (set(kFont))
            f.setFontName(utf8(core->string(v[kFont])), version);
        // The model stores this size as negative twips: 12 points become -240. The smallest is 1
        // point (20 twips), and without large sizes the largest is 127 points (2540 twips).
        if (set(kSize))
            f.size = -std::max(20, large ? twips(kSize) : std::min(2540, twips(kSize)));
        if (set(kColor))
            f.color = 0xff000000u | (uint32_t(core->integer(v[kColor])) & 0xffffff);
        const int32_t bits[] = {ECharFormat::kBold, ECharFormat::kItalic, ECharFormat::kUnderline};
        for (int i = 0; i < 3; ++i)
            if (set(kBold + i))
                f.flags = AvmCore::boolean(v[kBold + i]) ? f.flags | bits[i] : f.flags & ~bits[i];
        if (set(kKerning))
            f.flags = AvmCore::boolean(v[kKerning]) ? f.flags | ECharFormat::kKerning : f.flags & ~ECharFormat::kKerning;
        if (set(kUrl))
            f.setUrl(utf8(core->string(v[kUrl])), true);
        if (set(kTarget))
            f.setTarget(utf8(core->string(v[kTarget])));
        // Scaled before rounding, unlike the twips helper, so fractions count: 1.5 becomes 30.
        // Values that are not finite leave the spacing untouched.
        if (set(kLetterSpacing) && std::isfinite(num(kLetterSpacing)))
            f.letterSpacing = int32_t(std::lround(std::fmax(-1e6, std::fmin(1e6, num(kLetterSpacing) * 20))));
        // Has to follow the changes above: measurements kept for the old font or size would
        // otherwise be used for the new one.
        f.invalidateMetrics();
    };
    auto paraFn = [&](EParaFormat& p) {
        if (set(kAlign))
            p.align = coreplayer::alignFromKeyword(utf8(core->string(v[kAlign])));
        if (set(kLeftMargin))
            p.leftMargin = twips(kLeftMargin);
        if (set(kRightMargin))
            p.rightMargin = twips(kRightMargin);
        if (set(kIndent))
            p.indent = twips(kIndent);
        if (set(kLeading))
            p.leading = twips(kLeading);
        if (set(kBlockIndent))
            p.blockIndent = twips(kBlockIndent);
        if (set(kBullet))
            p.bullet = AvmCore::boolean(v[kBullet]);
        // A slot that is set but holds no object leaves stops empty, which clears the paragraph's
        // tab stops.
        if (set(kTabStops))
            p.tabStops = stops;
    };
    // Changes the current format itself and does not go through the formats of existing
    // characters.
    if (begin == -2) {
        charFn(e->currentFormat());
        paraFn(e->currentParaFormat());
    } else {
        e->setRangeFormat(begin, end, charFn, paraFn);
    }
    changed(env, field);
}

// Builds a style sheet from a flat array of three entries to a style: name, value array laid out
// by FormatIndex, display keyword. A null array takes the sheet off the field.
void player_textSetStyles(MethodEnv* env, Atom field, ScriptObject* formats)
{
    RichEdit* e = fieldOf(field);
    if (!e)
        return;
    if (!formats) {
        e->setStyleSheet(nullptr);
        changed(env, field);
        return;
    }
    AvmCore* core = env->core();
    // A new sheet is filled completely and then handed over, so the field does not see a
    // half-built one.
    auto sheet = std::make_shared<coreplayer::TextStyleSheet>();
    uint32_t n = formats->getLengthProperty();
    for (uint32_t i = 0; i + 2 < n; i += 3) {
        Atom valuesAtom = formats->getUintProperty(i + 1);
        ScriptObject* values = AvmCore::atomToScriptObject(valuesAtom);
        // A style without a value array is skipped together with its display keyword.
        if (!values)
            continue;
        Atom v[kFormatValues];
        for (uint32_t k = 0; k < kFormatValues; ++k)
            v[k] = values->getUintProperty(k);
        auto set = [&](int k) { return !isNullOrUndefined(v[k]); };
        // Whole numbers in the unit script gave, not twips as in player_textSetFormat; the style
        // sheet holds sizes in points.
        auto whole = [&](int k) { return int32_t(std::fmax(-0x3fffff, std::fmin(0x3fffff, std::nearbyint(core->number(v[k]))))); };
        // Properties whose slot is null keep the defaults of a fresh TextStyle.
        coreplayer::TextStyle st;
        if (set(kFont))
            st.font = utf8(core->string(v[kFont]));
        if (set(kSize))
            st.sizePoints = whole(kSize);
        if (set(kColor))
            st.color = uint32_t(core->integer(v[kColor])) & 0xffffff;
        if (set(kBold))
            st.bold = AvmCore::boolean(v[kBold]) != 0;
        if (set(kItalic))
            st.italic = AvmCore::boolean(v[kItalic]) != 0;
        if (set(kUnderline))
            st.underline = AvmCore::boolean(v[kUnderline]) != 0;
        if (set(kKerning))
            st.kerning = AvmCore::boolean(v[kKerning]) != 0;
        if (set(kLetterSpacing) && std::isfinite(core->number(v[kLetterSpacing])))
            st.letterSpacing = std::fmax(-1e6, std::fmin(1e6, core->number(v[kLetterSpacing])));
        if (set(kUrl))
            st.url = utf8(core->string(v[kUrl]));
        if (set(kTarget))
            st.target = utf8(core->string(v[kTarget]));
        if (set(kAlign))
            st.align = coreplayer::alignFromKeyword(utf8(core->string(v[kAlign])));
        if (set(kLeftMargin))
            st.leftMargin = whole(kLeftMargin);
        if (set(kRightMargin))
            st.rightMargin = whole(kRightMargin);
        if (set(kIndent))
            st.indent = whole(kIndent);
        if (set(kLeading))
            st.leading = whole(kLeading);
        if (set(kBlockIndent))
            st.blockIndent = whole(kBlockIndent);
        Atom display = formats->getUintProperty(i + 2);
        std::string d = isNullOrUndefined(display) ? std::string() : utf8(core->string(display));
        // The keywords must match exactly, lower case included; a missing or other word is
        // recorded as kUnknown.
        st.display = d == "block" ? coreplayer::TextStyle::kBlock
                     : d == "inline" ? coreplayer::TextStyle::kInline
                     : d == "none"   ? coreplayer::TextStyle::kNone
                                     : coreplayer::TextStyle::kUnknown;
        sheet->set(utf8(core->string(formats->getUintProperty(i))), st);
    }
    // Set ahead of the sheet, as player_textSetString sets it ahead of the text, so the limit
    // already holds when the sizes are taken in.
    e->setAllowLargeSizes(allowsLargeSizes(core));
    e->setStyleSheet(sheet);
    changed(env, field);
}

ScriptObject* player_textDeviceFonts(MethodEnv* env)
{
    ScriptObject* out = env->toplevel()->newArray(0);
    // The administrator may keep the device fonts from the calling content.
    auto& core = *static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // Null when the host is not the player itself; the restriction is then not consulted and the
    // names are listed.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core.settings().host);
    // A refusal gives an empty array, the same answer as a system without listed fonts.
    if (player && player->isDeviceFontEnumerationDisabled(core.runningSecurity().identity.sandbox))
        return out;
    uint32_t i = 0;
    // Taken by value, as the loop may shorten the name and the library's own list must stay as it
    // is.
    for (std::string name : coreplayer::DeviceFontLibrary::shared().families()) {
        if (name.empty() || name[0] == '.')
            continue;
        // A name holds at most 256 bytes, cut before a whole character.
        if (name.size() > 256) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character
            // covers bytes 255 to 257, byte 256 is a continuation, end steps back to 255 and the
            // whole character is left out.
            size_t end = 256;
            while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80)
                --end;
            name.resize(end);
        }
        // The index advances just for names that are kept, so the array has no gaps.
        out->setUintProperty(i++, toScript(env, name)->toAtom());
    }
    return out;
}

// Lists the stretches of equal character format as begin and end pairs, the end exclusive. Five
// characters with formats 3, 3, 7, 7, 7 give 0, 2, 2, 5.
ScriptObject* player_textRuns(MethodEnv* env, Atom field)
{
    AvmCore* core = env->core();
    ScriptObject* out = env->toplevel()->newArray(0);
    RichEdit* e = fieldOf(field);
    if (!e)
        return out;
    uint32_t n = 0;
    int32_t index = 0, runStart = 0;
    // -1 means no run is open yet, so the first character opens one without closing another. Index
    // and format carry over from line to line, so a run may span a line break.
    int format = -1;
    for (int32_t l = 0; l < e->lineCount(); ++l)
        for (const coreplayer::EChar& c : e->line(l).chars) {
            if (c.charFormat != format) {
                if (format >= 0) {
                    out->setUintProperty(n++, core->intToAtom(runStart));
                    out->setUintProperty(n++, core->intToAtom(index));
                }
                format = c.charFormat;
                runStart = index;
            }
            ++index;
        }
    // The loop closes a run when the next one starts, which leaves the last to be closed here.
    // Without characters no run was opened and the array stays empty.
    if (format >= 0) {
        out->setUintProperty(n++, core->intToAtom(runStart));
        out->setUintProperty(n++, core->intToAtom(index));
    }
    return out;
}

namespace {

// Hands the 16-bit units over directly, without the UTF-8 step toScript needs; the length counts
// units, not characters.
String* toScript16(MethodEnv* env, const std::u16string& text)
{
    return env->core()->newStringUTF16(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
}

}  // namespace

String* player_staticText(MethodEnv* env, Atom object)
{
    SObject* node = coreplayer::nodeOf(object);
    if (!node || node->characterKind != SObject::kStaticText || !node->character)
        return nullptr;
    coreplayer::CharacterDef& def = *node->character;
    // The version of the movie that defines the text decides, not that of the calling code. From
    // 10 on a line feed is passed as the separator; older movies pass none.
    const int version = def.player ? def.player->getSWFVersion() : 10;
    std::u16string text;
    if (!coreplayer::staticTextString(def, version >= 10 ? u"\n" : nullptr, text))
        return nullptr;
    return toScript16(env, text);
}

// ---- embedded images --------------------------------------------------

ScriptObject* player_textImages(MethodEnv* env, Atom field)
{
    RichEdit* e = fieldOf(field);
    if (!e || e->images().empty())
        return nullptr;
    AvmCore* core = env->core();
    ScriptObject* out = env->toplevel()->newArray(0);
    uint32_t n = 0;
    // Twelve values belong to one image, so the second image starts at index 12.
    auto put = [&](Atom a) { out->setUintProperty(n++, a); };
    for (const coreplayer::ImageTag& image : e->images()) {
        double x = 0, y = 0;
        // When no position can be given, the flag among the values says so; x and y are then not
        // to be taken as a place in the text.
        const bool placed = e->imagePosition(image, x, y);
        put(core->uintToAtom(image.serial));
        put(toScript(env, image.source)->toAtom());
        put(booleanToAtom(image.isFile));
        // Null marks an image without an id, as distinct from one whose id is empty.
        put(image.hasId ? toScript(env, image.id)->toAtom() : nullObjectAtom);
        put(core->intToAtom(image.width));
        put(core->intToAtom(image.height));
        put(booleanToAtom(image.sizeGiven));
        put(booleanToAtom(placed));
        put(core->doubleToAtom(x));
        put(core->doubleToAtom(y));
        put(booleanToAtom(image.checkPolicyFile));
        put(booleanToAtom(image.loaded));
    }
    return out;
}

// Reports the size of a loaded image back to the field, naming it by the serial that
// player_textImages lists first. False means there was no field or the model did not take the
// report, and nothing is redrawn.
bool player_textImageLoaded(MethodEnv* env, Atom field, int32_t serial, int32_t width, int32_t height)
{
    RichEdit* e = fieldOf(field);
    if (!e || !e->onImageLoaded(uint32_t(serial), width, height))
        return false;
    changed(env, field);
    return true;
}
