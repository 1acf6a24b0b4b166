/*
 * Lays out the text of an edit field and answers questions about where its characters, lines and
 * images are. The text is a list of lines whose characters hold indices into shared tables of
 * character and paragraph formats, and `relayout` rebreaks those lines paragraph by paragraph
 * through `wrapLine` and `findBreak`. Metrics, character places and the text width are worked out
 * on demand and cached, so a change to fonts, flags, scale or area first drops the caches, then
 * breaks the lines again, then clamps the scroll position. Layout runs in twips for embedded fonts
 * and in scaled device units otherwise, with `toDevice` and `toPixels` converting at the edges.
 * Geometry, scrolling, auto-sizing and hit tests build on `getCharX` and `getLineMetrics`.
 */
#include "text/RichEdit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "text/TextStrings.h"
#include "text/TextStyleSheet.h"

namespace coreplayer {

static bool isLineEnd(char16_t c) { return c == 10 || c == 13; }

RichEdit::RichEdit(EDevice& device, int swfVersion) : device_(device), swfVersion_(swfVersion)
{
    // The same format goes into `savedDefault_`, so both start out equal until `setDefaultFormat`
    // replaces them.
    current_.reset("Times New Roman", -240, 0, 0xff000000u, swfVersion_);
    savedDefault_ = current_;
    // Without script code to ask, content of SWF 12 on may have sizes above
    // 127 points; the script glue says so for its own code.
    allowLargeSizes_ = swfVersion_ >= 12;
    // A field without text still has one empty line: `locate` reads `lines_.back()` and `relayout`
    // clamps to `lineCount() - 1`, and neither works on an empty list.
    insertLine(0);
}

RichEdit::~RichEdit() = default;

// Compares the flags before and after, so setting a flag that is already set costs no layout. The
// order matters for `kEmbedFonts`, which changes the unit the layout runs in: metrics are dropped
// and the text area is recomputed in the new unit before the lines are broken again. The explicit
// `relayout` is needed as well, because `setTextArea` returns early when the area comes out the
// same.
void RichEdit::setFlag(uint32_t f, bool on)
{
    uint32_t before = flags_;
    flags_ = on ? flags_ | f : flags_ & ~f;
    if (before == flags_)
        return;
    if (f & (kEmbedFonts | kPassword)) {
        invalidateMetrics();
        updateTextArea();
    }
    if (f & (kWordWrap | kMultiline | kEmbedFonts | kPassword)) {
        invalidateLayoutCaches();
        relayout(0, 0);
        clampScroll();
    }
}

void RichEdit::setPasswordMask(char16_t c)
{
    if (c == passwordMask_)
        return;
    // The mask is stored even while `kPassword` is off, so that it is in place when the flag is
    // set later. Lines are measured with the mask instead of their own characters, hence the new
    // layout when the flag is on.
    passwordMask_ = c;
    if (hasFlag(kPassword)) {
        invalidateLayoutCaches();
        relayout(0, 0);
        clampScroll();
    }
}

void RichEdit::setAutoSize(int mode)
{
    // A mode outside `kAutoNone` to `kAutoRight` turns auto-sizing off. Clearing
    // `autoSizeMeasured_` makes `applyAutoSize` measure again instead of returning the present
    // bounds.
    autoSize_ = mode >= kAutoNone && mode <= kAutoRight ? mode : kAutoNone;
    autoSizeMeasured_ = false;
    if (autoSize_ != kAutoNone)
        applyAutoSize();
}

// Replaces the format for new text and the saved default together. A null `p` leaves both
// paragraph formats as they were. Characters already in the field keep their table entries.
void RichEdit::setDefaultFormat(const ECharFormat& f, const EParaFormat* p)
{
    current_ = f;
    savedDefault_ = f;
    if (p) {
        currentPara_ = *p;
        savedDefaultPara_ = *p;
    }
    savedDefaultValid_ = true;
}

const ECharFormat* RichEdit::getCharFormat(int index) const
{
    // An index out of range gives null, and callers here fall back to `current_` or skip the
    // character. The pointer leads into the table itself, so don't hold it across a call that may
    // add a format.
    return index >= 0 && index < int(charFormats_.size()) ? &charFormats_[size_t(index)] : nullptr;
}

const EParaFormat* RichEdit::getParaFormat(int index) const
{
    return index >= 0 && index < int(paraFormats_.size()) ? &paraFormats_[size_t(index)] : nullptr;
}

// `kMetricsValid` is masked out because `ensureMetrics` sets it on entries already in the table;
// with it in the hash, a format would stop being found once it had been measured. The colour is
// part of the hash, so recolouring entries makes their stored hashes stale.
static size_t formatHash(const ECharFormat& f)
{
    std::hash<std::string> h;
    size_t v = h(f.font.nameFor(6)) ^ (h(f.font.nameFor(5)) << 1) ^ (h(f.url) << 2) ^ (h(f.target) << 3) ^
               (h(f.imageHtml) << 4);
    v ^= std::hash<uint64_t>()((uint64_t(uint32_t(f.size)) << 32) ^ f.color) * 31;
    v ^= std::hash<uint64_t>()((uint64_t(uint32_t(f.flags & ~ECharFormat::kMetricsValid)) << 32) ^
                               uint32_t(f.letterSpacing)) * 131;
    return v;
}

// Returns the index of an equal format or appends a new one. A size mismatch between index and
// table is the sign that the index must be rebuilt, which is why the end of this method adds to
// both. Equal hashes are only candidates and `equals` decides. A full table of 0xffff entries
// gives -1, so the highest index handed out is 0xfffe; callers must handle the -1.
int RichEdit::addCharFormat(const ECharFormat& f)
{
    // The table is looked up by hash: HTML with many formats would
    // otherwise compare each inserted piece with every entry.
    if (charIndex_.size() != charFormats_.size()) {
        charIndex_.clear();
        for (size_t i = 0; i < charFormats_.size(); ++i)
            charIndex_.emplace(formatHash(charFormats_[i]), int(i));
    }
    size_t hash = formatHash(f);
    auto range = charIndex_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (charFormats_[size_t(it->second)].equals(f))
            return it->second;
    // Characters hold 16-bit indices.
    if (charFormats_.size() >= 0xffff)
        return -1;
    charFormats_.push_back(f);
    charIndex_.emplace(hash, int(charFormats_.size() - 1));
    return int(charFormats_.size() - 1);
}

int RichEdit::addParaFormat(const EParaFormat& f)
{
    // A plain search in order, with the same results as `addCharFormat`: an existing index, a new
    // one, or -1 when 0xffff entries are in use.
    for (size_t i = 0; i < paraFormats_.size(); ++i)
        if (paraFormats_[i].equals(f))
            return int(i);
    if (paraFormats_.size() >= 0xffff)
        return -1;
    paraFormats_.push_back(f);
    return int(paraFormats_.size() - 1);
}

// Recolours the table entries in place, so characters keep their indices and no layout is needed,
// colour having no effect on measures. The hash index is emptied because the hashes include the
// colour; `addCharFormat` then sees the differing sizes and rebuilds it. Entries that differed
// only in colour are now equal but remain separate.
void RichEdit::setTextColor(uint32_t color)
{
    current_.color = color;
    for (ECharFormat& f : charFormats_)
        f.color = color;
    charIndex_.clear();
}

// ---- geometry ---------------------------------------------------------

int32_t RichEdit::toDevice(int32_t v) const
{
    // With embedded fonts the layout unit is the twip itself, so nothing is scaled. Otherwise the
    // result is rounded to whole units: at a `scale_` of 0.05, 240 twips become 12. Each value is
    // rounded by itself, so a sum of converted parts may differ from the converted sum.
    if (v == 0 || hasFlag(kEmbedFonts))
        return v;
    return int32_t(std::lround(double(v) * scale_));
}

// The way back from layout units to pixels, at 20 twips a pixel. With a `scale_` of 0.1, 24 units
// are 240 twips and so 12 pixels; with embedded fonts 240 units give the same 12.
double RichEdit::toPixels(double v) const
{
    if (hasFlag(kEmbedFonts) || scale_ <= 0)
        return v / 20.0;
    return v / scale_ / 20.0;
}

void RichEdit::setBounds(const SRECT& twips)
{
    if (twips.xmin == bounds_.xmin && twips.xmax == bounds_.xmax && twips.ymin == bounds_.ymin &&
        twips.ymax == bounds_.ymax)
        return;
    bounds_ = twips;
    // The auto-size result belonged to the old bounds. It is marked stale here but not recomputed;
    // the next `applyAutoSize` does that.
    autoSizeMeasured_ = false;
    updateTextArea();
}

bool RichEdit::setDeviceScale(double unitsPerTwip)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    // False tells the caller that nothing changed.
    if (!(unitsPerTwip > 0) || unitsPerTwip == scale_)
        return false;
    scale_ = unitsPerTwip;
    invalidateMetrics();
    updateTextArea();
    // `updateTextArea` alone may not break the lines again: for embedded fonts, or when rounding
    // gives the same edges, the area is unchanged and `setTextArea` returns early. The advances
    // may still have changed with the scale.
    relayout(0, 0);
    clampScroll();
    return true;
}

// The text area is the bounds less 40 twips, or two pixels, on each side, in layout units. Bounds
// from 0 to 2000 give 40 to 1960, and at a `scale_` of 0.05 a device area from 2 to 98. Bounds
// under 80 twips in either direction would turn inside out, so they give an empty area instead.
void RichEdit::updateTextArea()
{
    SRECT area;
    SRECT inset{bounds_.xmin + 40, bounds_.xmax - 40, bounds_.ymin + 40, bounds_.ymax - 40};
    if (inset.xmin > inset.xmax || inset.ymin > inset.ymax) {
        SRECT::setEmpty(area);
    } else if (hasFlag(kEmbedFonts)) {
        area = inset;
    } else {
        area = SRECT{int32_t(std::lround(inset.xmin * scale_)), int32_t(std::lround(inset.xmax * scale_)),
                     int32_t(std::lround(inset.ymin * scale_)), int32_t(std::lround(inset.ymax * scale_))};
    }
    setTextArea(area);
}

// Takes the new area in layout units and decides how much work it causes. `wrapAtLastLayout_` is
// compared too, because a change of word wrap needs new lines even if the area is the same.
void RichEdit::setTextArea(const SRECT& area)
{
    bool wrap = hasFlag(kWordWrap);
    bool same = area.xmin == area_.xmin && area.xmax == area_.xmax && area.ymin == area_.ymin &&
                area.ymax == area_.ymax;
    if (same && wrap == wrapAtLastLayout_)
        return;
    bool sizeChanged = (area.xmax - area.xmin) != (area_.xmax - area_.xmin) ||
                       (area.ymax - area.ymin) != (area_.ymax - area_.ymin) || SRECT::isEmpty(area) != SRECT::isEmpty(area_);
    // From SWF 8 on, an area that only moved keeps its line breaks; up to SWF 7 a move breaks the
    // lines again too.
    bool relay = sizeChanged || wrap != wrapAtLastLayout_ || swfVersion_ <= 7;
    area_ = area;
    wrapAtLastLayout_ = wrap;
    if (relay) {
        invalidateLayoutCaches();
        relayout(0, 0);
    } else {
        // Breaks and heights stand, but the measured places go: default tab stops lie at multiples
        // of a step counted from x 0, not from the area's edge, so a move can change the width of
        // a tab.
        for (auto& l : lines_)
            l->xs.clear();
    }
    clampScroll();
}

void RichEdit::invalidateMetrics()
{
    current_.invalidateMetrics();
    for (ECharFormat& f : charFormats_)
        f.invalidateMetrics();
    invalidateLayoutCaches();
}

void RichEdit::deviceChanged()
{
    invalidateMetrics();
    updateTextArea();
    relayout(0, 0);
    clampScroll();
}

void RichEdit::invalidateLayoutCaches()
{
    for (auto& l : lines_)
        l->invalidate();
    autoSizeMeasured_ = false;
    // -1 marks the width as unknown; `getTextWidth` takes any value from 0 up as valid.
    cachedTextWidth_ = -1;
}

// Metrics are cached in the format entry itself, which is why constness is cast away. A call that
// has to measure also changes the format selected on the device, so code that goes on to measure
// characters must select its own format again afterwards.
void RichEdit::ensureMetrics(const ECharFormat& f) const
{
    if (f.flags & ECharFormat::kMetricsValid)
        return;
    ECharFormat& m = const_cast<ECharFormat&>(f);
    device_.selectFormat(f, swfVersion_, hasFlag(kEmbedFonts) ? 1.0 : scale_);
    device_.getFontMetrics(m.ascent, m.descent, m.nominalSize);
    m.flags |= ECharFormat::kMetricsValid;
}

// Computes a line's metrics once and keeps them in the line until it is invalidated. An index out
// of range gives zeros, so callers can sum heights without checking.
LineMetrics RichEdit::getLineMetrics(int32_t index)
{
    if (index < 0 || index >= lineCount())
        return {0, 0, 0, 0};
    ELine& l = *lines_[size_t(index)];
    if (!l.metricsValid) {
        const LineMetrics m = rangeMetrics(l, 0, l.length(), lineParaFormat(index));
        l.ascent = m.ascent;
        l.descent = m.descent;
        l.leading = m.leading;
        l.height = m.height;
        l.metricsValid = true;
    }
    return {l.ascent, l.descent, l.leading, l.height};
}

// The metrics the characters [begin, end) of a line have as a line of
// their own in a paragraph of format p (an empty one: the current format's).
LineMetrics RichEdit::rangeMetrics(const ELine& l, int32_t begin, int32_t end, const EParaFormat& p) const
{
    // The line takes the largest ascent and the largest descent separately, possibly from
    // different formats. With ascents 180 and 240, descents 60 and 50 and a leading of 40, the
    // height is 240 + 60 + 40 = 340. Neighbours with the same format index are skipped, so the
    // cost follows the number of format changes.
    ensureMetrics(current_);
    LineMetrics m{0, 0, toDevice(p.leading), 0};
    if (begin >= end) {
        m.ascent = current_.ascent;
        m.descent = current_.descent;
    } else {
        int last = -1;
        for (int32_t k = begin; k < end; ++k) {
            const EChar& c = l.chars[size_t(k)];
            if (c.charFormat == last)
                continue;
            last = c.charFormat;
            const ECharFormat* f = getCharFormat(c.charFormat);
            if (!f)
                continue;
            ensureMetrics(*f);
            m.ascent = std::max(m.ascent, f->ascent);
            m.descent = std::max(m.descent, f->descent);
        }
    }
    m.height = m.ascent + m.descent + m.leading;
    // A strongly negative leading can make the sum negative. From SWF 8 on such a line has height
    // 0, so tops never move upward; earlier versions keep the negative height.
    if (swfVersion_ >= 8 && m.height < 0)
        m.height = 0;
    return m;
}

// The first character of a line decides for the whole line. A line without characters uses the
// format for new text.
const EParaFormat& RichEdit::lineParaFormat(int32_t line) const
{
    const ELine& l = *lines_[size_t(line)];
    if (!l.chars.empty()) {
        const EParaFormat* p = getParaFormat(l.chars[0].paraFormat);
        if (p)
            return *p;
    }
    return currentPara_;
}

// The answer depends on the line before, so a change to the end of one line can move the start of
// the next. That is why `wrapLine` also drops cached places of the line after the ones it changed.
bool RichEdit::lineStartsParagraph(int32_t line) const
{
    return line == 0 || lines_[size_t(line - 1)]->endsWithLineEnd();
}

// Indents without the left margin, for `applyAutoSize`. The first-line indent counts just for a
// line that begins a paragraph, while block indent and bullet room (720 twips) apply to its
// continuation lines too.
int32_t RichEdit::indentSum(int32_t line) const
{
    const EParaFormat& p = lineParaFormat(line);
    int32_t sum = toDevice(p.blockIndent);
    if (lineStartsParagraph(line))
        sum += toDevice(p.indent);
    if (p.bullet)
        sum += toDevice(720);
    return sum;
}

// These four read an empty area as 0 on each side, so widths and heights derived from it are 0
// whatever the rectangle holds.
static int32_t areaLeft(const SRECT& a) { return SRECT::isEmpty(a) ? 0 : a.xmin; }
static int32_t areaRight(const SRECT& a) { return SRECT::isEmpty(a) ? 0 : a.xmax; }
static int32_t areaTop(const SRECT& a) { return SRECT::isEmpty(a) ? 0 : a.ymin; }
static int32_t areaBottom(const SRECT& a) { return SRECT::isEmpty(a) ? 0 : a.ymax; }

// An image at the left sets a minimum for the line's start and is not added to the margins. With
// the area at 0, a margin of 20 and image room of 60, the line starts at 60, not 80. The right
// edge caps the result.
double RichEdit::lineStartX(int32_t line)
{
    double x = startX(lineParaFormat(line), lineStartsParagraph(line));
    const ELine& l = *lines_[size_t(line)];
    if (l.imageLeft > 0)
        x = std::min<double>(std::max<double>(x, areaLeft(area_) + l.imageLeft), areaRight(area_));
    return x;
}

double RichEdit::startX(const EParaFormat& p, bool startsParagraph) const
{
    int32_t indent = toDevice(p.blockIndent) + (startsParagraph ? toDevice(p.indent) : 0) + (p.bullet ? toDevice(720) : 0);
    int32_t left = areaLeft(area_), right = areaRight(area_);
    int32_t width = std::max(0, right - left);
    int32_t margin = std::min(toDevice(p.leftMargin), width);
    int32_t offset = indent + margin;
    // A hanging indent may exceed the margin: an indent of -200 with a margin of 100 sums to -100.
    // From SWF 8 on the line then starts at the area's left edge; in earlier versions it starts
    // 100 units to the left of it.
    if (swfVersion_ >= 8 && offset < 0)
        return left;
    return std::min<double>(left + offset, right);
}

double RichEdit::nextTab(int32_t line, double x, const ECharFormat& f) { return nextTabFor(lineParaFormat(line), x, f); }

// Finds the first stop strictly to the right of x, so a tab standing exactly on a stop goes to the
// next one. Stops given by the paragraph count from the left margin, and past the last of them x
// comes back unchanged, a tab without width. Without stops the step is four times the nominal
// size: for size 12 the step is 48, so x 50 and x 48 both go to 96.
double RichEdit::nextTabFor(const EParaFormat& p, double x, const ECharFormat& f) const
{
    if (!p.tabStops.empty()) {
        double base = areaLeft(area_) + toDevice(p.leftMargin);
        for (int32_t stop : p.tabStops) {
            // The product is formed in 64 bits and capped, since a large stop times 20 could
            // overflow 32 bits.
            double pos = base + toDevice(int32_t(std::min<int64_t>(int64_t(stop) * 20, INT32_MAX)));
            if (pos > x)
                return pos;
        }
        return x;
    }
    ensureMetrics(f);
    double step = 4.0 * f.nominalSize;
    if (step <= 0)
        return x;
    return (std::floor(x / step) + 1) * step;
}

// Gives the place of each character relative to the line's start, with `length() + 1` entries, so
// that entry k + 1 less entry k is the width of character k. Even an empty line gets one entry, so
// an empty `xs` can stand for "not measured". The result is a reference to the line's cache and
// goes stale with the next edit or invalidation.
const std::vector<double>& RichEdit::lineXs(int32_t index)
{
    ELine& l = *lines_[size_t(index)];
    if (!l.xs.empty())
        return l.xs;
    double start = lineStartX(index);
    int32_t n = l.length();
    if (l.endsWithLineEnd())
        --n;
    // What an edit left of the last measure: the characters before the edit
    // keep their places (the last of them is measured again, its advance may
    // depend on the character after it).
    int32_t i = 0;
    const bool deviceText = !hasFlag(kEmbedFonts);
    // Kept places are used when there are at least two and they don't reach past the text to be
    // measured. Device text also needs the matching remainders, for without them the unrounded
    // width at the restart point could not be restored. With 6 kept places, measuring resumes at
    // index 5.
    if (l.xsKept.size() > 1 && int32_t(l.xsKept.size()) <= n &&
        (!deviceText || l.xsDrawnKept.size() == l.xsKept.size())) {
        i = int32_t(l.xsKept.size()) - 1;
        l.xs.swap(l.xsKept);
        l.xs.resize(size_t(l.length()) + 1, 0.0);
        l.xsDrawn.swap(l.xsDrawnKept);
    } else {
        l.xs.assign(size_t(l.length()) + 1, 0.0);
        l.xsDrawn.clear();
        l.xsHadTab = false;
    }
    if (deviceText)
        l.xsDrawn.resize(size_t(l.length()) + 1, 0.0);
    else
        l.xsDrawn.clear();
    l.xsKept.clear();
    l.xsDrawnKept.clear();
    // Device text: a run's places and its width are whole device units
    // from its start (which is one), each glyph drawn at its advances.
    auto place = [deviceText](double pending) { return deviceText ? wholeDeviceUnits(pending) : pending; };
    bool password = hasFlag(kPassword);
    // Measuring again from a kept place inside a run: the run's own start.
    int32_t runStart = i;
    // Walks back by the same rule that delimits runs below: one format and no tab, unless a
    // password mask hides the tab. Rounding is applied to the width since the run's start, so
    // resuming with the kept place as a new start could give other places than a full measure.
    while (runStart > 0 && runStart < n && l.chars[size_t(runStart - 1)].charFormat == l.chars[size_t(i)].charFormat &&
           (l.chars[size_t(runStart - 1)].code != 9 || password))
        --runStart;
    double x = start + (runStart < i ? l.xs[size_t(runStart)] : i > 0 ? l.xs[size_t(i)] : 0.0);
    std::u16string run;
    while (i < n) {
        const EChar& c = l.chars[size_t(i)];
        const ECharFormat* f = getCharFormat(c.charFormat);
        if (!f)
            f = &current_;
        // A tab moves x to a stop instead of being measured, and the next run starts after it. In
        // a password field the tab is drawn as the mask, so it is measured like any character.
        if (c.code == 9 && !password) {
            l.xsHadTab = true;
            l.xs[size_t(i)] = x - start;
            x = nextTab(index, x, *f);
            runStart = ++i;
            continue;
        }
        // A run of one format, measured character by character so that every
        // position is known.
        int32_t j = i;
        while (j < n && l.chars[size_t(j)].charFormat == c.charFormat && (l.chars[size_t(j)].code != 9 || password))
            ++j;
        run.clear();
        for (int32_t k = i; k < j; ++k)
            run.push_back(password ? passwordMask_ : l.chars[size_t(k)].code);
        device_.selectFormat(*f, swfVersion_, hasFlag(kEmbedFonts) ? 1.0 : scale_);
        // x stays at the run's start; pending is the width so far.
        double pending = runStart < i ? l.xs[size_t(i)] - l.xs[size_t(runStart)] +
                                            (deviceText ? l.xsDrawn[size_t(i)] : 0.0)
                                      : 0.0;
        std::vector<double> adv(run.size());
        // The advances are asked for the whole run at once, along with the width already behind
        // it, so that a resumed run continues from its exact, unrounded width.
        device_.measureAdvances(run.data(), int(run.size()), adv.data(), pending);
        for (int32_t k = i; k < j; ++k) {
            // The unrounded width is carried on and each place is derived from it, so rounding
            // errors don't add up along the run. What rounding took off goes into `xsDrawn`: if a
            // width of 10.25 is placed at 10, the entry is 0.25. `xs` plus `xsDrawn` restores the
            // exact width when measuring resumes.
            const double at = place(pending);
            l.xs[size_t(k)] = x + at - start;
            if (deviceText)
                l.xsDrawn[size_t(k)] = pending - at;
            pending += adv[size_t(k - i)];
        }
        x += place(pending);
        i = j;
        runStart = j;
    }
    // The line end and the position after it share the place where the text ends. A line end thus
    // has width 0, which `getCharBoundaries` relies on to give it no box.
    for (int32_t k = n; k <= l.length(); ++k)
        l.xs[size_t(k)] = x - start;
    return l.xs;
}

double RichEdit::glyphOffset(int32_t line, int32_t index)
{
    if (line < 0 || line >= lineCount())
        return 0;
    // Called for its side effect: it fills `xsDrawn`. For embedded fonts that list is empty, so
    // the offset is 0.
    lineXs(line);
    const std::vector<double>& drawn = lines_[size_t(line)]->xsDrawn;
    return index >= 0 && size_t(index) < drawn.size() ? drawn[size_t(index)] : 0.0;
}

// Gives a character's place in layout units with alignment applied but horizontal scrolling left
// out; callers add or subtract `scrollH_` themselves. An index beyond the text gives the end of
// the line, and `lineEnd`, when given, receives the end shifted by the same offset as the
// character. With `noAlign` the places are those of a left-aligned line.
double RichEdit::getCharX(int32_t line, int32_t index, double* lineEnd, bool noAlign)
{
    if (line < 0 || line >= lineCount())
        return 0;
    const ELine& l = *lines_[size_t(line)];
    const std::vector<double>& xs = lineXs(line);
    double start = lineStartX(line);
    index = std::clamp(index, 0, l.length());
    int32_t n = l.length() - (l.endsWithLineEnd() ? 1 : 0);
    double x = start + xs[size_t(std::min(index, n))];
    double end = start + xs[size_t(n)];
    const EParaFormat& p = lineParaFormat(line);
    if (!noAlign && p.align != 0) {
        double trailing = 0;
        int32_t trailingCount = 0;
        if (swfVersion_ >= 7) {
            for (int32_t k = n - 1; k >= 0; --k) {
                char16_t c = l.chars[size_t(k)].code;
                if (c != 0x20 && c != 0xa0)
                    break;
                // Spaces at the end, including no-break spaces (0xa0), are summed so that they can
                // be left out of alignment. The width is used just from SWF 8 on, in the branches
                // below.
                trailing += xs[size_t(k + 1)] - xs[size_t(k)];
                ++trailingCount;
            }
        }
        int32_t left = areaLeft(area_), right = areaRight(area_);
        double rightMargin = std::min(toDevice(p.rightMargin), std::max(0, right - left));
        // Image room at the right replaces a smaller right margin and is not added to it.
        if (l.imageRight > 0)
            rightMargin = std::max<double>(rightMargin, std::min(l.imageRight, std::max(0, right - left)));
        double remaining = std::max(0.0, right - start - rightMargin);
        double lineEndForAlign = end;
        double offset = 0;
        if (p.align == 1) {
            if (swfVersion_ >= 8)
                lineEndForAlign -= trailing;
            // The text ends one unit short of the right limit. In an area from 0 to 200 without
            // margins, a line from 0 to 150 moves by 200 - 150 - 1 = 49 and ends at 199; centred,
            // the same line moves by 25.
            offset = remaining + start - lineEndForAlign - 1;
        } else if (p.align == 2) {
            if (swfVersion_ >= 8)
                lineEndForAlign -= trailing;
            offset = std::floor((remaining + start - lineEndForAlign) / 2);
        } else if (p.align == 3 && swfVersion_ >= 8) {
            // The last line of a paragraph is not stretched, whether it ends in a line end or ends
            // the text.
            bool endsParagraph = l.endsWithLineEnd() || line == lineCount() - 1;
            if (!endsParagraph) {
                lineEndForAlign -= trailing;
                int32_t spaces = 0, before = 0;
                for (int32_t k = 0; k < n - trailingCount; ++k)
                    if (l.chars[size_t(k)].code == 0x20) {
                        ++spaces;
                        if (k < index)
                            ++before;
                    }
                double extra = remaining + start - lineEndForAlign;
                // The spare room is shared out by the number of spaces before the character. With
                // 20 units over three spaces, the text after the first space moves by 6, after the
                // second by 13 and after the third by 20. Rounding the running total, not each
                // share, makes the last word reach the limit exactly.
                if (spaces >= 1)
                    offset = before > spaces ? extra : std::floor(extra * before / spaces);
            }
        }
        // A line wider than its room would get a negative offset; it stays at its start instead
        // and runs over at the right.
        if (offset > 0) {
            x += offset;
            end += offset;
        }
    }
    if (lineEnd)
        *lineEnd = end;
    return x;
}

// A binary search for the first character whose truncated place is not left of x, so it needs
// places that don't decrease along the line. x is a place in the unscrolled line. A point past the
// text gives the line's length, which is a valid caret offset but not a character.
int32_t RichEdit::xToCharIndex(int32_t line, double x, bool noAlign)
{
    if (line < 0 || line >= lineCount())
        return 0;
    int32_t lo = 0, hi = lines_[size_t(line)]->length();
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        double mx = std::trunc(getCharX(line, mid, nullptr, noAlign));
        if (mx == x)
            return mid;
        if (mx < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// In a read-only field, or one with a style sheet, the empty line after a final line end does not
// count for height and scrolling. In an editable field it does, since the caret can stand there.
int32_t RichEdit::countedLines() const
{
    int32_t count = lineCount();
    if ((hasFlag(kReadOnly) || styleSheet_) && count > 1 && lines_.back()->chars.empty())
        --count;
    return count;
}

int32_t RichEdit::getMaxScrollV()
{
    if (lineCount() < 2)
        return 0;
    int32_t count = countedLines();
    int32_t areaHeight = areaBottom(area_) - areaTop(area_);
    int64_t sum = 0;
    int32_t top = count;
    for (int32_t i = count - 1; i >= 0; --i) {
        LineMetrics m = getLineMetrics(i);
        int64_t need = sum + m.ascent + m.descent + (swfVersion_ >= 8 && m.leading > 0 ? m.leading : 0);
        if (need > areaHeight)
            break;
        sum += m.height;
        top = i;
    }
    // Not even the last line fits, so it alone becomes the lowest scroll position.
    if (top >= count)
        top = count - 1;
    return std::clamp(top, 0, lineCount() - 1);
}

// Compares positions and ranges with those last reported and remembers the new ones, so each
// change is reported once. Asking uses the report up.
bool RichEdit::takeScrollMoved()
{
    const int32_t now[4] = {scrollV(), getMaxScrollV(), scrollH(), getMaxScrollH()};
    if (std::equal(now, now + 4, scrollTold_))
        return false;
    std::copy(now, now + 4, scrollTold_);
    return true;
}

void RichEdit::setScrollV(int32_t v)
{
    // Zero is valid for any text, and handling it first saves measuring the lines for the maximum.
    scrollV_ = v == 0 ? 0 : std::max(0, std::min(v, getMaxScrollV()));
}

// The range is how far the widest line ends beyond the right edge. An editable field gets extra
// room of a quarter of the width, at least 16 units: with an area 200 wide and a line ending at
// 260 the range is 60 read-only and 260 + 50 - 200 = 110 editable.
int32_t RichEdit::getMaxScrollH()
{
    if (hasFlag(kWordWrap))
        return 0;
    int32_t left = areaLeft(area_), right = areaRight(area_);
    double w = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        getCharX(i, 0, &end, false);
        w = std::max(w, end - left);
    }
    if (!isTextEditBlocked())
        w += std::max(16, (right - left) / 4);
    return std::max(0, int32_t(left + w - right));
}

// Once a script has set the position, the flag stays set, and later calls, such as the one from
// `clampScroll`, no longer force 0. This matters for `kNoSelect` fields; with word wrap the range
// itself is 0.
void RichEdit::setScrollH(int32_t x, bool byScript)
{
    if (byScript)
        flags_ |= kScrollHByScript;
    if (x == 0 || ((hasFlag(kWordWrap) || hasFlag(kNoSelect)) && !hasFlag(kScrollHByScript)))
        scrollH_ = 0;
    else
        scrollH_ = std::max(0, std::min(x, getMaxScrollH()));
}

void RichEdit::clampScroll()
{
    if (scrollV_ != 0)
        setScrollV(scrollV_);
    setScrollH(scrollH_);
}

// Counts the whole lines shown from the top one on. A line fits when its ascent and descent do, so
// its leading may hang below the area. The result is at least 1, even when nothing fits, which
// keeps the arithmetic in `scrollToCaret` moving.
int32_t RichEdit::getVisibleLineCount()
{
    int32_t count = 0;
    int64_t y = areaTop(area_);
    for (int32_t i = scrollV_; i < lineCount(); ++i) {
        LineMetrics m = getLineMetrics(i);
        if (y + m.ascent + m.descent > areaBottom(area_))
            break;
        y += m.height;
        ++count;
    }
    return std::max(1, count);
}

// Scrolls by the least number of lines that shows the caret, then sideways if lines don't wrap.
// The vertical position is set first and holds even when the method returns early from the
// horizontal part. A caret outside the text changes nothing.
void RichEdit::scrollToCaret()
{
    int32_t line = caretLine(selEnd_);
    if (line < 0)
        return;
    int32_t visible = getVisibleLineCount();
    if (line < scrollV_)
        scrollV_ = line;
    else if (line >= scrollV_ + visible)
        scrollV_ = std::clamp(line - visible + 1, 0, getMaxScrollV());
    if (hasFlag(kWordWrap))
        return;
    int32_t left = areaLeft(area_), right = areaRight(area_);
    int32_t width = right - left;
    if (getTextWidth() < width) {
        setScrollH(0);
        return;
    }
    // Sideways scrolling goes in steps of a quarter of the width, so typing at the edge does not
    // scroll at every character. With a width of 200 the step is 50: a caret 10 units left of the
    // area scrolls back 50, and one 14 units past the limit scrolls on by 50.
    int32_t step = std::max(16, width / 4);
    bool rightAligned = currentPara_.align == 1;
    int32_t limit = rightAligned ? right - 1 : (autoSize_ != kAutoNone && swfVersion_ >= 9 ? right : right - 4);
    int32_t offset = selEnd_ - getLineOffset(line);
    double c = getCharX(line, offset, nullptr, false) - scrollH_;
    int32_t h = scrollH_;
    if (c < left) {
        h -= rightAligned ? int32_t(left - c) : int32_t((left + step - c - 1) / step) * step;
    } else if (c >= limit) {
        int32_t by = int32_t(c - limit);
        if (!rightAligned)
            by = (by + step - 1) / step * step;
        h += by;
    } else if (rightAligned) {
        // Right-aligned text is not scrolled in steps: the caret is brought back to the right
        // limit, here by a negative amount. `setScrollH` raises a result below 0 to 0.
        h += int32_t(c - limit);
    }
    setScrollH(h);
}

int32_t RichEdit::getTextWidth()
{
    if (cachedTextWidth_ >= 0)
        return cachedTextWidth_;
    double w = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        double first = getCharX(i, 0, &end, false);
        // Before SWF 7 the width runs from the area's left edge and so includes indents and
        // margins; later it runs from the line's first character.
        w = std::max(w, end - (swfVersion_ < 7 ? areaLeft(area_) : first));
    }
    cachedTextWidth_ = int32_t(w);
    return cachedTextWidth_;
}

int32_t RichEdit::getTextHeight()
{
    int32_t count = countedLines();
    int64_t h = 0;
    int32_t lastLeading = 0;
    if (charFormats_.size() == 1 && paraFormats_.size() == 1) {
        LineMetrics m = getLineMetrics(0);
        h = int64_t(m.height) * count;
        lastLeading = m.leading;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            LineMetrics m = getLineMetrics(i);
            h += m.height;
            lastLeading = m.leading;
        }
    }
    // The leading of the last line separates it from nothing, so from SWF 8 on it is taken off
    // when there is more than one line.
    if (swfVersion_ >= 8 && count > 1)
        h -= lastLeading;
    return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

// Fits the bounds to the text and returns them, doing the work once until `autoSizeMeasured_` is
// cleared. The text is measured in layout units, converted to twips and widened by 80, the two
// 40-twip insets that `updateTextArea` takes off again: text 1000 wide gives bounds of 1080 and a
// text area of 1000. Any scroll position is reset, since the text now fits.
const SRECT& RichEdit::applyAutoSize()
{
    if (autoSize_ == kAutoNone || autoSizeMeasured_)
        return bounds_;
    int64_t width = getTextWidth();
    if (swfVersion_ >= 8) {
        int32_t extra = 0;
        for (int32_t i = 0; i < lineCount(); ++i) {
            const EParaFormat& p = lineParaFormat(i);
            int32_t a = indentSum(i), b = toDevice(p.leftMargin), c = toDevice(p.rightMargin);
            // From SWF 8 on the widest combination of indents and margins over the lines is added.
            // If a line's indents and left margin sum to less than 0, just its right margin
            // counts.
            extra = std::max(extra, a + b < 0 ? c : a + b + c);
        }
        width += extra;
    }
    if (!isTextEditBlocked()) {
        ensureMetrics(current_);
        width += current_.nominalSize / 2;
    }
    int64_t height = getTextHeight();
    if (!hasFlag(kEmbedFonts) && scale_ > 0) {
        width = std::llround(double(width) / scale_);
        height = std::llround(double(height) / scale_);
    }
    width = std::clamp<int64_t>(width + 80, 0, 0x3fffffff);
    height = std::clamp<int64_t>(height + 80, 0, 0x3fffffff);
    SRECT b = bounds_;
    // The mode says which edge stays. With bounds from 0 to 1000 and a width of 600, `kAutoRight`
    // gives 400 to 1000, `kAutoCenter` 200 to 800, and otherwise the left edge holds with 0 to
    // 600. With word wrap the width is an input to the layout and stays; just the bottom edge
    // follows the text.
    if (!hasFlag(kWordWrap)) {
        if (autoSize_ == kAutoRight) {
            b.xmin = int32_t(b.xmax - width);
        } else if (autoSize_ == kAutoCenter) {
            int64_t mid = (int64_t(b.xmin) + b.xmax) / 2;
            b.xmin = int32_t(mid - width / 2);
            b.xmax = int32_t(b.xmin + width);
        } else {
            b.xmax = int32_t(b.xmin + width);
        }
    }
    b.ymax = int32_t(b.ymin + std::max<int64_t>(height, imageBottom()));
    if (swfVersion_ >= 11 && !hasFlag(kWordWrap) && !images_.empty()) {
        // Wide enough for every image's box.
        int64_t box = 0;
        for (const ImageTag& image : images_)
            box = std::max<int64_t>(box, (int64_t(image.width) + 2 * int64_t(image.hspace)) * 20);
        box = std::min<int64_t>(box, 0x3fffffff);
        if (autoSize_ == kAutoRight)
            b.xmin = int32_t(std::min<int64_t>(b.xmin, int64_t(b.xmax) - box));
        else
            b.xmax = int32_t(std::max<int64_t>(b.xmax, int64_t(b.xmin) + box));
    }
    if (b.xmin != bounds_.xmin || b.xmax != bounds_.xmax || b.ymin != bounds_.ymin || b.ymax != bounds_.ymax) {
        boundsChanged_ = true;
        bounds_ = b;
        updateTextArea();
    }
    scrollV_ = 0;
    scrollH_ = 0;
    // This must come after `updateTextArea`, which may run `relayout` and so clear the flag; set
    // earlier, it would be lost and the next call would measure again.
    autoSizeMeasured_ = true;
    return bounds_;
}

// ---- line storage -----------------------------------------------------

void RichEdit::insertLine(int32_t at)
{
    // An empty line leaves `length_` as it is.
    at = std::clamp(at, 0, lineCount());
    lines_.insert(lines_.begin() + at, std::make_unique<ELine>());
}

// Removes an inclusive range, limited to the lines that exist. The character count is reduced
// before the lines go, as their lengths can't be read afterwards.
void RichEdit::deleteLines(int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    if (first > last)
        return;
    for (int32_t i = first; i <= last; ++i)
        length_ -= lines_[size_t(i)]->length();
    lines_.erase(lines_.begin() + first, lines_.begin() + last + 1);
}

// Adds characters to one line without breaking it again; the layout is brought up to date by a
// later `relayout`. `chars` must not point into the same line, whose storage may move during the
// insertion. `invalidateFrom` drops less than a full invalidation, so that `lineXs` can resume
// near the edit.
void RichEdit::insertChars(int32_t line, int32_t at, const EChar* chars, int32_t n)
{
    ELine& l = *lines_[size_t(line)];
    at = std::clamp(at, 0, l.length());
    l.chars.insert(l.chars.begin() + at, chars, chars + n);
    length_ += n;
    l.invalidateFrom(at);
}

// Moves the characters from `at` on to a new line below; `at` must lie between 0 and the line's
// length. `l` stays valid across `insertLine`, because the list holds pointers and the line
// objects don't move. `length_` is unchanged, as no character is added or lost.
void RichEdit::splitLine(int32_t line, int32_t at)
{
    ELine& l = *lines_[size_t(line)];
    insertLine(line + 1);
    ELine& next = *lines_[size_t(line + 1)];
    next.chars.assign(l.chars.begin() + at, l.chars.end());
    l.chars.resize(size_t(at));
    l.invalidate();
}

RichEdit::Position RichEdit::locate(int32_t index) const
{
    int32_t start = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        int32_t len = lines_[size_t(i)]->length();
        if (index < start + len)
            return {i, std::max(0, index - start)};
        start += len;
    }
    return {lineCount() - 1, lines_.back()->length()};
}

const EChar* RichEdit::echarAt(int32_t index) const
{
    if (index < 0 || index >= length_)
        return nullptr;
    Position p = locate(index);
    return &lines_[size_t(p.line)]->chars[size_t(p.offset)];
}

char16_t RichEdit::charAt(int32_t index) const
{
    const EChar* c = echarAt(index);
    return c ? c->code : 0;
}

// ---- wrapping -----------------------------------------------------------

void RichEdit::relayout(int32_t firstLine, int32_t keepTail)
{
    // Breaks the lines again from `firstLine` on, leaving the last `keepTail` lines alone. Each
    // `wrapLine` returns the last line of the paragraph it finished and the loop goes on after it;
    // `lineCount()` is read anew each time, because wrapping adds and removes lines.
    const bool flow = !images_.empty();
    if (flow) {
        // Where an image sits depends on every line above it: the flow
        // starts again from the top.
        firstLine = 0;
        keepTail = 0;
        flowChars_ = flowHeight_ = 0;
        imageMarginsLeft_ = true;
        for (ImageTag& image : images_)
            image.placed = false;
        // The images in the order of their placeholders: the lines place
        // them as they pass; those beside the lines being made are active.
        flowOrder_.resize(images_.size());
        for (size_t i = 0; i < images_.size(); ++i)
            flowOrder_[i] = uint32_t(i);
        // The sort is stable, so images with the same placeholder position keep their order in
        // `images_` and are stacked in that order.
        std::stable_sort(flowOrder_.begin(), flowOrder_.end(),
                         [&](uint32_t a, uint32_t b) { return images_[a].anchor < images_[b].anchor; });
        flowNext_ = 0;
        flowActive_.clear();
        // An image whose placeholder starts the text sits at the top of
        // line 0 (also one whose leading text went, or one pasted there).
        for (; flowNext_ < flowOrder_.size() && images_[flowOrder_[flowNext_]].anchor <= 0; ++flowNext_)
            placeImage(images_[flowOrder_[flowNext_]], 0, nullptr);
    }
    firstLine = std::clamp(firstLine, 0, lineCount() - 1);
    for (int32_t i = firstLine; i < lineCount() - keepTail; ++i)
        i = wrapLine(i, 0);
    if (flow) {
        placeImagesAfterText();
    } else if (imageMarginsLeft_) {
        // Lines may still carry room for images that are gone. The flag lets this clean-up run
        // once after the last image went, instead of on each layout of a plain field.
        imageMarginsLeft_ = false;
        for (auto& line : lines_)
            if (line->imageLeft || line->imageRight) {
                line->imageLeft = line->imageRight = 0;
                line->xs.clear();
                line->xsKept.clear();
            }
    }
    autoSizeMeasured_ = false;
    cachedTextWidth_ = -1;
}

// The box is the image with its spacing on both sides, taken from pixels to twips. A width of 100
// with an `hspace` of 8 gives 116 pixels, or 2320 twips. The cap leaves headroom so that a box can
// be added to a position in 32 bits.
int32_t ImageTag::boxWidth(const RichEdit& e) const
{
    return e.toDevice(int32_t(std::clamp<int64_t>((int64_t(width) + 2 * int64_t(hspace)) * 20, 0, 0x3fffffff)));
}

int32_t ImageTag::boxHeight(const RichEdit& e) const
{
    return e.toDevice(int32_t(std::clamp<int64_t>((int64_t(height) + 2 * int64_t(vspace)) * 20, 0, 0x3fffffff)));
}

// The room images take beside a line whose top is at `top` (the tops a
// layout asks about only grow, so an image the lines have passed is done).
void RichEdit::imageMarginsAt(int32_t top, int32_t& left, int32_t& right)
{
    left = right = 0;
    for (size_t k = 0; k < flowActive_.size();) {
        const ImageTag& image = images_[flowActive_[k]];
        // An image whose box ends at or above this top is dropped from the active list by moving
        // the last entry into its slot. `k` is not advanced, as the moved entry has yet to be
        // looked at.
        if (top >= image.y + image.boxHeight(*this)) {
            flowActive_[k] = flowActive_.back();
            flowActive_.pop_back();
            continue;
        }
        ++k;
        if (top < image.y)
            continue;
        // Room is measured from the area's edge and so includes the paragraph margin saved with
        // the image. Of several images on one side the widest counts.
        const int32_t offset = image.alignRight ? image.rightOffset : image.leftOffset;
        const int32_t room = toDevice(int32_t(std::clamp<int64_t>(
            (int64_t(image.width) + 2 * int64_t(image.hspace) + offset) * 20, 0, 0x3fffffff)));
        (image.alignRight ? right : left) = std::max(image.alignRight ? right : left, room);
    }
}

// Places an image at y (under the images already on its side), with the
// margins of its paragraph (looked up when not given).
void RichEdit::placeImage(ImageTag& image, int32_t y, const EParaFormat* para)
{
    // From SWF 9 on an image starts below the active images on its own side; before that, images
    // placed at the same height may share it.
    if (swfVersion_ >= 9) {
        // An image no longer beside the lines ends above y already.
        for (uint32_t k : flowActive_) {
            const ImageTag& other = images_[k];
            if (&other != &image && other.alignRight == image.alignRight)
                y = std::max(y, other.y + other.boxHeight(*this));
        }
    }
    image.y = y;
    image.placed = true;
    if (!para) {
        const EChar* c = echarAt(image.anchor);
        para = c ? getParaFormat(c->paraFormat) : nullptr;
    }
    if (!para)
        para = &currentPara_;
    image.leftOffset = para->leftMargin / 20;
    image.rightOffset = para->rightMargin / 20;
    // An image without height takes no room beside the text and is not made active. The list holds
    // positions in `images_`, so `image` must be an element of that array, and the array must not
    // be reordered during a layout.
    if (image.height > 0)
        flowActive_.push_back(uint32_t(&image - images_.data()));
}

// Images anchored in a line that just ended go under it (the line is
// [begin, end) of the text, its characters those of `line` from `first`).
void RichEdit::placeImagesInLine(const ELine& line, int32_t first, int32_t begin, int32_t end, int32_t nextTop)
{
    // The order is sorted by placeholder, so the first one beyond this line ends the search, and
    // `flowNext_` continues there for the next line. The range excludes `begin` and includes
    // `end`: of the lines [0, 10) and [10, 20), a placeholder at 10 is placed under the first.
    for (; flowNext_ < flowOrder_.size(); ++flowNext_) {
        ImageTag& image = images_[flowOrder_[flowNext_]];
        if (image.anchor > end)
            break;
        if (image.placed || image.anchor <= begin)
            continue;
        const int32_t at = image.anchor - first;
        const EParaFormat* para =
            at >= 0 && at < line.length() ? getParaFormat(line.chars[size_t(at)].paraFormat) : nullptr;
        placeImage(image, nextTop, para);
    }
}

// Whatever the lines did not place goes below all of them.
void RichEdit::placeImagesAfterText()
{
    if (images_.empty())
        return;
    // The sum of all line heights is the top below the text. It is taken after wrapping, when the
    // lines are final.
    int32_t total = 0;
    for (int32_t i = 0; i < lineCount(); ++i)
        total += getLineMetrics(i).height;
    for (ImageTag& image : images_)
        if (!image.placed)
            placeImage(image, total, nullptr);
}

// Derives the factor from 2000 twips, which are 100 pixels. For embedded fonts it is 100 / 2000 =
// 0.05; at a `scale_` of 0.05 the 2000 twips are 100 units and the factor is 1. A scale so small
// that they round to 0 units falls back to 1.
double RichEdit::imagePixelsPerUnit() const
{
    const int32_t unit = toDevice(2000);
    return unit == 0 ? 1.0 : 100.0 / unit;
}

// The lowest edge of the placed images in twips below the top of the text. An image at 40 units
// with a factor of 1, a height of 50 and a `vspace` of 8 ends at (40 + 50 + 16) * 20 = 2120.
int32_t RichEdit::imageBottom() const
{
    const double k = imagePixelsPerUnit();
    int64_t bottom = 0;
    for (const ImageTag& image : images_)
        if (image.placed && image.height > 0)
            bottom = std::max<int64_t>(bottom, std::llround((image.y * k + image.height + 2.0 * image.vspace) * 20));
    return int32_t(std::min<int64_t>(bottom, 0x3fffffff));
}

// Gives an image's corner in pixels with vertical scrolling taken off. An image file that has
// neither loaded nor been given a size has no position yet, so the result is false and `x` and `y`
// are left alone.
bool RichEdit::imagePosition(const ImageTag& image, double& x, double& y)
{
    if (image.isFile && !image.loaded && !image.sizeGiven)
        return false;
    const double k = imagePixelsPerUnit();
    int64_t scrolled = 0;
    for (int32_t i = 0; i < scrollV_ && i < lineCount(); ++i)
        scrolled += getLineMetrics(i).height;
    const SRECT& b = bounds_;
    y = image.vspace + k * image.y - std::trunc(k * double(scrolled));
    if (swfVersion_ >= 9) {
        // The two-pixel inset applies when the bounds start at 0; otherwise the whole pixels of
        // `ymin` replace it. With `ymin` at 100 the shift is 2 + 5 - 2 = 5.
        y += 2;
        if (b.ymin != 0)
            y += b.ymin / 20 - 2;
    }
    if (image.alignRight) {
        x = (double(b.xmax) - b.xmin) / 20 + (swfVersion_ >= 9 ? b.xmin / 20 : -4) - image.width - image.hspace -
            image.rightOffset;
    } else {
        x = swfVersion_ >= 9 ? image.leftOffset + image.hspace + b.xmin / 20 + 2 : image.hspace + image.leftOffset;
    }
    return true;
}

// Reports whether an image with this serial was still waiting; a second report for the same image
// gives false. The text is laid out again when the image's size may have changed. A file image
// with a given size already has its box, so no layout follows.
bool RichEdit::onImageLoaded(uint32_t serial, int32_t width, int32_t height)
{
    for (ImageTag& image : images_) {
        if (image.serial != serial || image.loaded)
            continue;
        image.loaded = true;
        if (!image.isFile) {
            // A library symbol keeps a size it was given and takes the
            // rest from its object.
            if (image.width <= 0)
                image.width = std::clamp(width, 0, 0x7fffff);
            if (image.height <= 0)
                image.height = std::clamp(height, 0, 0x7fffff);
            relayout(0, 0);
        } else if (!image.sizeGiven) {
            image.width = std::clamp(width, 0, 0x7fffff);
            image.height = std::clamp(height, 0, 0x7fffff);
            relayout(0, 0);
        }
        return true;
    }
    return false;
}

// Returns the index at which the next line starts, scanning the characters from `s` to `e`; `e +
// 1` means the rest fits on this line. Take "ab cd" with characters 10 wide and a limit of 40: the
// break after the space is noted at index 2, "c" ends at 40 and fits, "d" would end at 50, so the
// result is 3. The result is greater than `s`, so the caller's loop moves forward.
int32_t RichEdit::findBreak(int32_t index, int32_t s, int32_t e, bool startsParagraph, int32_t imageLeft,
                            int32_t imageRight)
{
    const ELine& l = *lines_[size_t(index)];
    int32_t n = l.length();
    const EParaFormat& p = l.chars.empty() ? currentPara_ : lineParaFormat(index);
    int32_t left = areaLeft(area_), right = areaRight(area_);
    int32_t width = std::max(0, right - left);
    // The limit can't fall left of the left margin, even if the margins together exceed the width.
    double rightLimit = std::max<double>(left + std::min(toDevice(p.leftMargin), width),
                                         right - std::min(toDevice(p.rightMargin), width));
    double x = startX(p, startsParagraph);
    if (imageLeft > 0)
        x = std::min<double>(std::max<double>(x, left + imageLeft), right);
    if (imageRight > 0)
        rightLimit = std::max<double>(x, std::min<double>(rightLimit, right - imageRight));
    bool password = hasFlag(kPassword);
    int32_t lastFit = -1;   // last character whose end fits
    int32_t breakAt = -1;   // last break opportunity whose text fits
    bool seenText = false;
    char16_t one[1];
    int lastFormat = -1;
    const bool deviceText = !hasFlag(kEmbedFonts);
    double runX = x;     // where the run of one format starts
    double pending = 0;  // its width so far (device text: x is its whole units)
    for (int32_t k = s; k <= e; ++k) {
        const EChar& c = l.chars[size_t(k)];
        if (isLineEnd(c.code))
            return e + 1;
        const ECharFormat* f = getCharFormat(c.charFormat);
        if (!f)
            f = &current_;
        if (c.code == 9 && !password) {
            x = nextTabFor(p, x, *f);
            // Forces the format to be selected again: a tab ends the run, and `nextTabFor` may
            // have selected a format on the device to get its metrics.
            lastFormat = -1;
        } else {
            if (c.charFormat != lastFormat) {
                device_.selectFormat(*f, swfVersion_, hasFlag(kEmbedFonts) ? 1.0 : scale_);
                lastFormat = c.charFormat;
                runX = x;
                pending = 0;
            }
            one[0] = password ? passwordMask_ : c.code;
            double a = 0;
            device_.measureAdvances(one, 1, &a, pending);
            pending += a;
            // Rounds the width since the run's start, in the manner of `lineXs`, so that break
            // decisions and shown places follow the same arithmetic.
            x = runX + (deviceText ? wholeDeviceUnits(pending) : pending);
        }
        bool space = c.code == 0x20 || c.code == 0xa0;
        // Spaces are not tested against the limit and may hang over the edge; a line breaks when
        // the next visible character does not fit.
        if (!space) {
            if (x > rightLimit)
                break;
            seenText = true;
            lastFit = k;
        }
        char16_t next = k + 1 < n ? l.chars[size_t(k + 1)].code : 0;
        bool can = swfVersion_ >= 8 ? canBreakLineModern(c.code, next, language_) : canBreakLine(c.code, next, language_);
        // A break needs visible text before it, so leading spaces can't become a line by
        // themselves.
        if (can && seenText)
            breakAt = k;
        if (k == e)
            return e + 1;
    }
    // A word longer than the line is cut after as much as fits, at least one character.
    int32_t c = breakAt >= 0 ? breakAt : std::max(lastFit, s);
    // Spaces after the break stay on this line, and a line end after them.
    while (c + 1 < n && (l.chars[size_t(c + 1)].code == 0x20 || l.chars[size_t(c + 1)].code == 0xa0))
        ++c;
    // A line end that directly follows is taken along; left behind, it would make an extra empty
    // line.
    if (c + 1 < n && isLineEnd(l.chars[size_t(c + 1)].code))
        ++c;
    return c + 1;
}

// Breaks one paragraph, starting at line `index`, and returns the index of its last line. It first
// joins the lines up to the next line end, then finds the cut points, then splits the text into
// new lines. Characters just move between lines, so `length_` is not touched.
int32_t RichEdit::wrapLine(int32_t index, double)
{
    // Pull the next lines up until this one holds a whole paragraph (or the
    // part of one that follows an earlier split): in one step, so that a
    // paragraph over many lines is neither rescanned nor moved once per line.
    auto holdsLineEnd = [](const ELine& line) {
        return std::any_of(line.chars.begin(), line.chars.end(), [](const EChar& c) { return isLineEnd(c.code); });
    };
    if (!holdsLineEnd(*lines_[size_t(index)])) {
        int32_t last = index;
        while (last + 1 < lineCount() && !holdsLineEnd(*lines_[size_t(++last)])) {
        }
        if (last > index) {
            ELine& l = *lines_[size_t(index)];
            size_t total = l.chars.size();
            for (int32_t k = index + 1; k <= last; ++k)
                total += lines_[size_t(k)]->chars.size();
            l.chars.reserve(total);
            for (int32_t k = index + 1; k <= last; ++k)
                l.chars.insert(l.chars.end(), lines_[size_t(k)]->chars.begin(), lines_[size_t(k)]->chars.end());
            lines_.erase(lines_.begin() + index + 1, lines_.begin() + last + 1);
            l.invalidate();
            // A following line's first-line indent depends on this one's end.
            if (index + 1 < lineCount())
                lines_[size_t(index + 1)]->xs.clear();
        }
    }
    ELine& l = *lines_[size_t(index)];
    int32_t n = l.length();
    int32_t e = n - 1;
    // `e` is the first line end, or the last character if there is none. Text after it belongs to
    // the next paragraph and is split off below as a line of its own.
    for (int32_t k = 0; k < n; ++k)
        if (isLineEnd(l.chars[size_t(k)].code)) {
            e = k;
            break;
        }
    // Cut points of the paragraph, all found in one pass so that a long
    // paragraph is not copied once per line.
    std::vector<int32_t> cuts;
    // From SWF 8 on an empty area does not wrap; a width of 0 would otherwise put each character
    // on its own line.
    bool wrap = hasFlag(kWordWrap) && n > 0 && !(swfVersion_ >= 8 && SRECT::isEmpty(area_));
    // With images the text flows beside them: each line's room on either
    // side comes from the images beside its top, and a line holding an
    // image's placeholder places that image under it.
    const bool flow = !images_.empty();
    int32_t top = flowHeight_;
    std::vector<std::pair<int32_t, int32_t>> margins;
    auto marginsHere = [&] {
        // One entry is added for each line of the paragraph, in order. `applyMargins` relies on
        // this when it matches entry k with line `index + k`.
        int32_t ml = 0, mr = 0;
        if (flow)
            imageMarginsAt(top, ml, mr);
        margins.emplace_back(ml, mr);
    };
    auto lineDone = [&](int32_t s, int32_t c) {
        if (!flow)
            return;
        const EParaFormat* pf = s < n ? getParaFormat(l.chars[size_t(s)].paraFormat) : nullptr;
        // The height of a line is needed before the line exists, because it decides which images
        // stand beside the next one. It is therefore measured from the range of characters, with
        // the paragraph format of the first of them.
        top += rangeMetrics(l, s, std::min(c, n), pf ? *pf : currentPara_).height;
        placeImagesInLine(l, flowChars_, flowChars_ + s, flowChars_ + c, top);
    };
    marginsHere();
    int32_t lastStart = 0;
    if (wrap) {
        bool first = lineStartsParagraph(index);
        for (int32_t s = 0;;) {
            int32_t c = findBreak(index, s, e, first, margins.back().first, margins.back().second);
            // `c > e` means the rest fits; `c <= s` would mean no progress and would make the loop
            // endless.
            if (c > e || c <= s)
                break;
            cuts.push_back(c);
            lineDone(s, c);
            s = lastStart = c;
            first = false;
            marginsHere();
        }
    }
    lineDone(lastStart, e + 1);
    if (flow) {
        // Passes the position in text and height on to the next paragraph, whose `wrapLine` call
        // starts from these values.
        flowChars_ += e + 1;
        flowHeight_ = top;
    }
    // The paragraph's lines take their room beside the images (lines of
    // a field without images keep none).
    auto applyMargins = [&] {
        for (size_t k = 0; k < margins.size() && index + int32_t(k) < lineCount(); ++k) {
            ELine& line = *lines_[size_t(index) + k];
            if (line.imageLeft != margins[k].first || line.imageRight != margins[k].second) {
                line.imageLeft = margins[k].first;
                line.imageRight = margins[k].second;
                line.xs.clear();
                line.xsKept.clear();
            }
        }
    };
    // The remainder after a line end becomes the last piece. With 30 characters, a line end at 19
    // and breaks at 8 and 15, the cuts are 8, 15 and 20, and the pieces are [8, 15), [15, 20) and
    // [20, 30).
    if (e + 1 < n)
        cuts.push_back(e + 1);
    if (!cuts.empty()) {
        std::vector<std::unique_ptr<ELine>> pieces;
        pieces.reserve(cuts.size());
        for (size_t i = 0; i < cuts.size(); ++i) {
            int32_t from = cuts[i], to = i + 1 < cuts.size() ? cuts[i + 1] : n;
            auto piece = std::make_unique<ELine>();
            piece->chars.assign(l.chars.begin() + from, l.chars.begin() + to);
            pieces.push_back(std::move(piece));
        }
        // The line is shortened after the pieces have been copied out of it; the other way round
        // their text would be lost.
        l.chars.resize(size_t(cuts[0]));
        l.invalidate();
        lines_.insert(lines_.begin() + index + 1, std::make_move_iterator(pieces.begin()),
                      std::make_move_iterator(pieces.end()));
        // The lines of this paragraph are final; a remainder after its end
        // is the next paragraph, wrapped by the caller.
        int32_t last = index + int32_t(cuts.size()) - (e + 1 < n ? 1 : 0);
        // This line now follows a different one, so whether it starts a paragraph, and with it its
        // indent, may have changed.
        if (last + 1 < lineCount())
            lines_[size_t(last + 1)]->invalidate();
        // Text that ends in a line end gets an empty line after it, so that the position behind
        // the last character has a line.
        if (lines_[size_t(last)]->endsWithLineEnd() && last == lineCount() - 1)
            insertLine(last + 1);
        // The room is set once the pieces are in the list, as it is assigned by line index.
        applyMargins();
        return last;
    }
    if (l.endsWithLineEnd() && index == lineCount() - 1)
        insertLine(index + 1);
    applyMargins();
    return index;
}

// ---- break rules --------------------------------------------------------

static bool inTable(const char16_t* table, size_t n, char16_t c) { return std::binary_search(table, table + n, c); }

// Characters after which no break is allowed. This table and the three below must stay in
// ascending order, since `inTable` uses a binary search and would miss entries that are out of
// place.
static const char16_t kNoEnd[] = {0x0028, 0x005B, 0x007B, 0x00A0, 0x0F0C, 0x0F3A, 0x0F3C, 0x169B, 0x2007, 0x2011, 0x201A,
                                  0x201E, 0x202F, 0x2045, 0x207D, 0x208D, 0x2329, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
                                  0x3014, 0x3016, 0x3018, 0x301A, 0x301D, 0xFD3E, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D,
                                  0xFE3F, 0xFE41, 0xFE43, 0xFE59, 0xFE5B, 0xFE5D, 0xFEFF, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62};
// Characters before which no break is allowed, looked up for the character that would start the
// next line.
static const char16_t kNoBegin[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00A0, 0x0589, 0x0E5A, 0x0E5B, 0x0F0C,
    0x0F3B, 0x0F3D, 0x169C, 0x17D4, 0x17D6, 0x17D7, 0x17D8, 0x17D9, 0x17DA, 0x2007, 0x2011, 0x202F, 0x203C, 0x2044,
    0x2046, 0x207E, 0x208E, 0x232A, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017,
    0x3019, 0x301B, 0x301C, 0x301E, 0x301F, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
    0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7,
    0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FD, 0xFD3F, 0xFE36, 0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44,
    0xFE50, 0xFE52, 0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFEFF, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B,
    0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F};
// Characters that stay with a digit following them; `kPostfix` holds those that stay with a digit
// before them.
static const char16_t kPrefix[] = {0x0024, 0x002B, 0x002D, 0x005C, 0x00A3, 0x00A4, 0x00A5, 0x00B1, 0x09F2,
                                   0x09F3, 0x0E3F, 0x17DB, 0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A4, 0x20A5,
                                   0x20A6, 0x20A8, 0x20A9, 0x20AA, 0x20AB, 0x20AC, 0x20AD, 0x20AE, 0x20AF,
                                   0x2116, 0x2212, 0x2213, 0xFE69, 0xFF04, 0xFFE1, 0xFFE5, 0xFFE6};
static const char16_t kPostfix[] = {0x0025, 0x00A2, 0x00B0, 0x2030, 0x2031, 0x2032, 0x2033, 0x2034, 0x2035,
                                    0x2036, 0x2037, 0x20A7, 0x2103, 0x2109, 0x2126, 0xFE6A, 0xFF05, 0xFFE0};

// Decides whether a pair is judged by the tables or by spaces and hyphens. The two excluded ranges
// count as simple, so table entries from 0x1e00 to 0x22ff matter just when the other character of
// the pair is complex.
static bool isComplex(char16_t c)
{
    return c >= 0x0500 && !(c >= 0x0530 && c <= 0x05ff) && !(c >= 0x1e00 && c <= 0x22ff);
}

static bool simpleBreak(char16_t prev, char16_t next)
{
    return prev == 0x20 || prev == 0x2d || next == 0x20 || next == 0x2d;
}

// One complex character in the pair is enough for the tables to apply, and then a break is allowed
// unless a rule forbids it. 0xFF04 followed by "5" stays together through the prefix table, and
// "5" followed by 0xFF05 through the postfix table.
bool RichEdit::canBreakLineUnicode(char16_t prev, char16_t next)
{
    if (!isComplex(prev) && !isComplex(next))
        return simpleBreak(prev, next);
    if (inTable(kNoEnd, std::size(kNoEnd), prev) || inTable(kNoBegin, std::size(kNoBegin), next))
        return false;
    bool nextDigit = next >= '0' && next <= '9';
    if (nextDigit && inTable(kPrefix, std::size(kPrefix), prev))
        return false;
    if (!(prev >= '0' && prev <= '9'))
        return true;
    return !inTable(kPostfix, std::size(kPostfix), next);
}

// Without a double-byte system code page, the table rule for language 0 is
// a break after a space or a hyphen.
bool RichEdit::canBreakLine(char16_t prev, char16_t next, int language)
{
    if (language == 0)
        return prev == 0x20 || prev == 0x2d;
    if (isComplex(prev) || isComplex(next))
        return canBreakLineUnicode(prev, next);
    return simpleBreak(prev, next);
}

// Differs from `canBreakLine` in one case: a hyphen as the next character does not allow a break
// before it. For "a-b" in a language other than 0, the break comes after the hyphen and not
// between "a" and the hyphen.
bool RichEdit::canBreakLineModern(char16_t prev, char16_t next, int language)
{
    if (language == 0)
        return prev == 0x20 || prev == 0x2d;
    if (isComplex(prev) || isComplex(next))
        return canBreakLineUnicode(prev, next);
    return prev == 0x20 || prev == 0x2d || next == 0x20;
}

// The last character of the text has a break after it just before SWF 6, where the next character
// counts as 0 and the rule of language 0 applies.
bool RichEdit::canBreakAfter(int32_t index) const
{
    if (index < 0 || index >= length_)
        return false;
    char16_t prev = charAt(index);
    if (swfVersion_ < 6)
        return canBreakLine(prev, index + 1 < length_ ? charAt(index + 1) : 0, 0);
    if (index + 1 >= length_)
        return false;
    // From SWF 10 on a plain letter stands in for the next character, so the answer depends on the
    // character at `index` alone.
    return canBreakLine(prev, swfVersion_ >= 10 ? u'a' : charAt(index + 1), language_);
}

bool RichEdit::isWordBoundary(int32_t index) const
{
    char16_t c = charAt(index);
    if (isLineEnd(c) || canBreakAfter(index))
        return true;
    return c < 256 && (c == 0x20 || c == 0x2d);
}

// ---- text access ----------------------------------------------------------

std::string RichEdit::getTextRange(int32_t begin, int32_t end, const char* lineEnd) const
{
    // Line feeds survive this call and carriage returns are dropped, so a CR LF pair reads as one
    // line end. Each stretch between line ends is encoded by itself; the loop runs one step past
    // the end to write the last one. With a null `lineEnd`, "a", LF, "b" gives "a", CR, "b".
    std::u16string units = getTextRange16(begin, end, nullptr);
    std::string out;
    std::string_view le = lineEnd ? lineEnd : "\r";
    size_t start = 0;
    for (size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || units[i] == 10 || units[i] == 13) {
            appendEncoded(out, units.data() + start, i - start, swfVersion_);
            if (i < units.size() && units[i] == 10)
                out += le;
            start = i + 1;
        }
    }
    return out;
}

std::u16string RichEdit::getTextRange16(int32_t begin, int32_t end, const char16_t* lineEnd) const
{
    std::u16string out;
    begin = std::max(begin, 0);
    end = std::min(end, length_);
    int32_t pos = 0;
    for (const auto& l : lines_) {
        for (const EChar& c : l->chars) {
            // Dropped carriage returns still count in `pos`, because `begin` and `end` are text
            // indices. The result can therefore be shorter than `end - begin`.
            if (pos >= begin && pos < end && c.code != 13)
                out.push_back(c.code == 10 && lineEnd ? lineEnd[0] : c.code);
            ++pos;
        }
        if (pos >= end)
            break;
    }
    return out;
}

int32_t RichEdit::getLineIndexOfChar(int32_t index) const
{
    // The index after the last character is a caret position but no character, so it gives -1 here
    // while `caretLine` accepts it.
    return index >= length_ ? -1 : caretLine(index);
}

int32_t RichEdit::caretLine(int32_t index) const
{
    if (index < 0 || index > length_)
        return -1;
    return locate(index).line;
}

int32_t RichEdit::getLineOffset(int32_t line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    int32_t start = 0;
    for (int32_t i = 0; i < line; ++i)
        start += lines_[size_t(i)]->length();
    return start;
}

int32_t RichEdit::getLineLength(int32_t line) const
{
    return line < 0 || line >= lineCount() ? -1 : lines_[size_t(line)]->length();
}

std::u16string RichEdit::getLineText(int32_t line) const
{
    std::u16string out;
    if (line < 0 || line >= lineCount())
        return out;
    for (const EChar& c : lines_[size_t(line)]->chars)
        out.push_back(c.code);
    // The line's ending, however written, reads as one CR.
    size_t end = out.size();
    while (end > 0 && (out[end - 1] == 10 || out[end - 1] == 13))
        --end;
    if (end < out.size()) {
        out.resize(end);
        out.push_back(13);
    }
    return out;
}

// Searches back from the character before `index`, so a line end belongs to the paragraph it
// closes. In "ab", LF, "cd", index 2 gives 0 and index 3 gives 3.
int32_t RichEdit::getFirstCharInParagraph(int32_t index) const
{
    if (index < 0 || index > length_)
        return -1;
    int32_t i = std::min(index, length_) - 1;
    while (i >= 0 && !isLineEnd(charAt(i)))
        --i;
    return i + 1;
}

// The closing line end is counted. In "ab", LF, "cd" the first paragraph has length 3 and the
// second, which ends with the text, 2.
int32_t RichEdit::getParagraphLength(int32_t index) const
{
    int32_t first = getFirstCharInParagraph(index);
    if (first < 0)
        return -1;
    int32_t i = first;
    while (i < length_ && !isLineEnd(charAt(i)))
        ++i;
    return i - first + (i < length_ ? 1 : 0);
}

bool RichEdit::getCharBoundaries(int32_t index, double out[4])
{
    if (index < 0 || index >= length_)
        return false;
    Position p = locate(index);
    // A line out of view has no box: above the first visible line, or more
    // lines below it than are visible.
    if (p.line < scrollV_ || p.line - scrollV_ > getVisibleLineCount())
        return false;
    // The box's top: the heights of the lines before it, from the first
    // visible line on; fields of movies before SWF 13 count the lines
    // scrolled off the top as well.
    double y = areaTop(area_);
    for (int32_t i = swfVersion_ >= 13 ? scrollV_ : 0; i < p.line; ++i)
        y += getLineMetrics(i).height;
    double x0 = getCharX(p.line, p.offset, nullptr, false);
    double x1 = getCharX(p.line, p.offset + 1, nullptr, false);
    // Nor has a character without width (a line end).
    if (x1 == x0)
        return false;
    LineMetrics m = getLineMetrics(p.line);
    // The bounds are in twips and the places in layout units, so the corner is converted first.
    // The box is then relative to the corner of the bounds.
    double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    double oy = hasFlag(kEmbedFonts) ? bounds_.ymin : bounds_.ymin * scale_;
    // The box is the character's place in the unscrolled line, as tall as
    // the line's ascent and descent (its leading is left out).
    out[0] = toPixels(x0 - ox);
    out[1] = toPixels(y - oy);
    out[2] = toPixels(x1 - x0);
    out[3] = toPixels(m.ascent + m.descent);
    return true;
}

bool RichEdit::getShownCharBoundaries(int32_t index, double out[4])
{
    if (!getCharBoundaries(index, out))
        return false;
    out[0] -= toPixels(scrollH_);
    // Below SWF 13 the box's top includes the lines scrolled off, so their heights are taken away
    // here. From SWF 13 on `getCharBoundaries` starts at the first visible line, and subtracting
    // again would count them twice.
    if (swfVersion_ < 13) {
        double scrolled = 0;
        for (int32_t i = 0; i < scrollV_ && i < lineCount(); ++i)
            scrolled += getLineMetrics(i).height;
        out[1] -= toPixels(scrolled);
    }
    return true;
}

// The point is in pixels from the corner of the bounds and is turned into layout units.
// `lastLineBelow` changes two cases: a point in the area under the last line gives that line
// instead of -1, and a point above or below the area gives -1 at once.
int32_t RichEdit::getLineIndexAtPoint(double px, double py, bool lastLineBelow)
{
    double unit = hasFlag(kEmbedFonts) ? 20.0 : 20.0 * scale_;
    double oy = hasFlag(kEmbedFonts) ? bounds_.ymin : bounds_.ymin * scale_;
    double y = py * unit + oy;
    double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    double x = px * unit + ox;
    if (x < areaLeft(area_) || x > areaRight(area_))
        return -1;
    double top = areaTop(area_);
    if (lastLineBelow && (length_ == 0 || y < top || y > areaBottom(area_)))
        return -1;
    for (int32_t i = scrollV_; i < lineCount(); ++i) {
        int32_t h = getLineMetrics(i).height;
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return lastLineBelow ? lineCount() - 1 : -1;
}

int32_t RichEdit::getCharIndexAtPoint(double px, double py, bool lastLineBelow)
{
    int32_t line = getLineIndexAtPoint(px, py, lastLineBelow);
    if (line < 0)
        return -1;
    double unit = hasFlag(kEmbedFonts) ? 20.0 : 20.0 * scale_;
    double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    // Places from `getCharX` are unscrolled, so the scroll position is added to the point.
    double x = px * unit + ox + scrollH_;
    const ELine& l = *lines_[size_t(line)];
    for (int32_t k = 0; k < l.length(); ++k) {
        // Nothing is hit from the line end on, so a point to the right of the text gives -1.
        if (isLineEnd(l.chars[size_t(k)].code))
            break;
        double x0 = getCharX(line, k, nullptr, false), x1 = getCharX(line, k + 1, nullptr, false);
        if (x >= x0 && x < x1)
            return getLineOffset(line) + k;
    }
    return -1;
}

// Script's point queries: a field read from a DefineEditText tag (SWF 9
// on) takes the point one pixel right and one up, any other one pixel left
// and two up. Script's points are in the field's own coordinates, the
// lookups' from the bounds' corner.
int32_t RichEdit::queryCharIndexAtPoint(double px, double py)
{
    const bool tag = fromEditTextTag_ && swfVersion_ >= 9;
    // For a tag field with `xmin` at 40, a query at x 10 looks up 10 + 1 - 2 = 9 pixels from the
    // bounds' corner; for any other field it is 10 - 1 - 2 = 7.
    return getCharIndexAtPoint(px + (tag ? 1 : -1) - bounds_.xmin / 20.0, py + (tag ? -1 : -2) - bounds_.ymin / 20.0,
                               true);
}

int32_t RichEdit::queryLineIndexAtPoint(double px, double py)
{
    const bool tag = fromEditTextTag_ && swfVersion_ >= 9;
    return getLineIndexAtPoint(px + (tag ? 1 : -1) - bounds_.xmin / 20.0, py + (tag ? -1 : -2) - bounds_.ymin / 20.0,
                               true);
}

// A character's box for script: in the field's own coordinates, two pixels
// further right and down for a field read from a DefineEditText tag (SWF 9
// on).
bool RichEdit::queryCharBoundaries(int32_t index, double out[4])
{
    if (!getCharBoundaries(index, out))
        return false;
    const double shift = fromEditTextTag_ && swfVersion_ >= 9 ? 2 : 0;
    out[0] += bounds_.xmin / 20.0 + shift;
    out[1] += bounds_.ymin / 20.0 + shift;
    return true;
}

}  // namespace coreplayer
