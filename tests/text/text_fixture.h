#pragma once
// A text field measured with the installed DejaVu Sans, in pixels (the scale
// of a field made at run time), and the font's own advance table for
// expectations computed by hand.
#include <memory>
#include <string>

#include "text/DeviceFonts.h"
#include "text/RichEdit.h"

namespace texttest {

using namespace coreplayer;

// DejaVu Sans advances in its 2048-unit em (its hmtx table).
inline double dejavuAdvance(char c, double px)
{
    struct { char c; int units; } table[] = {
        {'a', 1255}, {'b', 1300}, {'c', 1126}, {'d', 1300}, {'e', 1260}, {'f', 721}, {'g', 1300},
        {'h', 1298}, {'i', 569}, {'x', 1212}, {' ', 651}, {'-', 739}, {'*', 1024}, {'W', 2025}};
    for (auto& e : table)
        if (e.c == c)
            return e.units * px / 2048.0;
    return -1e9;
}

inline double dejavuWidth(const std::string& s, double px)
{
    double w = 0;
    for (char c : s)
        w += dejavuAdvance(c, px);
    return w;
}

struct Field {
    DeviceFontDevice device;
    std::unique_ptr<RichEdit> edit;

    // widthPx and heightPx are the text area's size (the bounds add 2 px
    // gutters each side).
    explicit Field(int version = 10, double widthPx = 200, double heightPx = 100, int sizePx = 20)
    {
        edit = std::make_unique<RichEdit>(device, version);
        ECharFormat f;
        f.reset("DejaVu Sans", -sizePx * 20, 0, 0xff000000u, version);
        edit->setDefaultFormat(f);
        setArea(widthPx, heightPx);
    }
    void setArea(double widthPx, double heightPx)
    {
        edit->setBounds(SRECT{0, int32_t(widthPx * 20) + 80, 0, int32_t(heightPx * 20) + 80});
    }
    std::string lines() const
    {
        std::string out;
        for (int i = 0; i < edit->lineCount(); ++i) {
            if (i)
                out += "|";
            for (char16_t c : edit->getLineText(i))
                out += c == 10 ? '^' : c == 13 ? '~' : char(c);
        }
        return out;
    }
};

}  // namespace texttest
