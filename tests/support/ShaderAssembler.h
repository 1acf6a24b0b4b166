/*
 * Turns the listing into bytes in one pass: each line is cut at '#', its first word picks a
 * branch, and the branch appends to the shared vector through small lambdas. Declarations vary in
 * length, while every operation takes exactly eight bytes, the opcode and seven bytes of operands
 * or zeros. Byte order is mixed: register numbers, the version and the kernel name length are
 * little-endian, but load constants and metadata values are big-endian. Unknown operations, types
 * and register kinds throw, while the order of lines is taken as given.
 */
#pragma once
// Writes shader byte code from a readable listing, one declaration or
// operation a line ('#' starts a comment):
//   version 1
//   kernel Name
//   kmeta string vendor qel          (kernel metadata: type, key, values)
//   param in float4 f1 colour        (qualifier, type, register, name)
//   param in float2 f0.xy _OutCoord
//   pmeta float4 defaultValue 1 0 0 1  (metadata of the last parameter)
//   texture 0 4 src                  (index, channels, name)
//   add f2.xy, f1.zw                 (destination mask, source swizzle)
//   sample f3, f0.xy, t0   /  samplel f3, f0.xy, t0
//   load f1.x, 2.5    load i0.x, 3
//   mvmul f2.xyz, f4 m3              (matrix size as m2, m3 or m4)
//   if i0.x / else / endif
//   raw 0x01 0x02 ...                (bytes as given, for bad byte code)
// Registers are fN (float) or iN (int). A source without a swizzle reads
// x, y, z, w in order, as many components as the destination writes.
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qeltest {

inline std::vector<uint8_t> assembleShader(const std::string& listing)
{
    std::vector<uint8_t> out;
    auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
    auto u16 = [&](uint32_t v) { u8(v & 0xFF); u8(v >> 8 & 0xFF); };
    auto be32 = [&](uint32_t v) { u8(v >> 24); u8(v >> 16 & 0xFF); u8(v >> 8 & 0xFF); u8(v & 0xFF); };
    auto cstr = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); u8(0); };
    auto fbits = [](float f) { uint32_t b; std::memcpy(&b, &f, 4); return b; };

    // These numbers also index kCount in writeValues, which treats 12 as text and 8 and above as
    // 16-bit values, so the tables must change together. An unknown name makes at() throw
    // std::out_of_range.
    static const std::map<std::string, int> kTypes = {
        {"float", 1}, {"float2", 2}, {"float3", 3}, {"float4", 4}, {"matrix2x2", 5}, {"matrix3x3", 6},
        {"matrix4x4", 7}, {"int", 8}, {"int2", 9}, {"int3", 10}, {"int4", 11}, {"string", 12}, {"bool", 13},
        {"bool2", 14}, {"bool3", 15}, {"bool4", 16}};
    // An entry added here gets the general two-register form at the end of the function unless its
    // name has a branch of its own.
    static const std::map<std::string, int> kOps = {
        {"nop", 0x00}, {"add", 0x01}, {"sub", 0x02}, {"mul", 0x03}, {"rcp", 0x04}, {"div", 0x05},
        {"atan2", 0x06}, {"pow", 0x07}, {"mod", 0x08}, {"min", 0x09}, {"max", 0x0A}, {"step", 0x0B},
        {"sin", 0x0C}, {"cos", 0x0D}, {"tan", 0x0E}, {"asin", 0x0F}, {"acos", 0x10}, {"atan", 0x11},
        {"exp", 0x12}, {"exp2", 0x13}, {"log", 0x14}, {"log2", 0x15}, {"sqrt", 0x16}, {"rsqrt", 0x17},
        {"abs", 0x18}, {"sign", 0x19}, {"floor", 0x1A}, {"ceil", 0x1B}, {"fract", 0x1C}, {"mov", 0x1D},
        {"ftoi", 0x1E}, {"itof", 0x1F}, {"mmmul", 0x20}, {"vmmul", 0x21}, {"mvmul", 0x22}, {"normalize", 0x23},
        {"length", 0x24}, {"distance", 0x25}, {"dot", 0x26}, {"cross", 0x27}, {"eq", 0x28}, {"ne", 0x29},
        {"lt", 0x2A}, {"le", 0x2B}, {"not", 0x2C}, {"and", 0x2D}, {"or", 0x2E}, {"xor", 0x2F},
        {"sample", 0x30}, {"samplel", 0x31}, {"load", 0x32}, {"if", 0x34}, {"else", 0x35}, {"endif", 0x36},
        {"ftob", 0x37}, {"btof", 0x38}, {"itob", 0x39}, {"btoi", 0x3A}, {"veq", 0x3B}, {"vne", 0x3C},
        {"any", 0x3D}, {"all", 0x3E}};

    // An empty comps means no suffix was written, and the caller decides what that stands for: a
    // full mask for a destination, the leading components for a source.
    struct Reg {
        uint32_t number = 0;
        std::string comps;
    };
    // Operands are split at spaces, so a separating comma is still attached and is trimmed here.
    // Integer registers share the number field and are told apart by the top bit: i3 becomes
    // 0x8003.
    auto reg = [](std::string s) {
        while (!s.empty() && (s.back() == ',' || s.back() == ' '))
            s.pop_back();
        if (s.size() < 2 || (s[0] != 'f' && s[0] != 'i'))
            throw std::runtime_error("bad register " + s);
        Reg r;
        size_t dot = s.find('.');
        r.number = uint32_t(std::stoul(s.substr(1, dot == std::string::npos ? std::string::npos : dot - 1)));
        if (s[0] == 'i')
            r.number |= 0x8000;
        if (dot != std::string::npos)
            r.comps = s.substr(dot + 1);
        return r;
    };
    auto comp = [](char c) {
        switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: throw std::runtime_error(std::string("bad component ") + c);
        }
    };
    // The x component is the highest of four bits, so "xy" gives 8 | 4 = 0xC. Letters are only
    // combined, so their order and repeats make no difference.
    auto maskOf = [&](const std::string& comps) {
        if (comps.empty())
            return 0xF;
        int m = 0;
        for (char c : comps)
            m |= 8 >> comp(c);
        return m;
    };
    // Values missing from the line are written as zeros, because v stays or becomes 0 when the
    // read fails.
    auto writeValues = [&](int type, std::istringstream& in) {
        if (type == 12) {
            // A string takes the rest of the line, inner spaces included, and not just the next
            // word.
            std::string rest;
            std::getline(in, rest);
            cstr(rest.empty() ? rest : rest.substr(rest.find_first_not_of(' ')));
            return;
        }
        // Values per type number: a matrix3x3 (6) has 9. Type 12 never gets here, so its 0 only
        // keeps the later entries in place.
        static const int kCount[] = {0, 1, 2, 3, 4, 4, 9, 16, 1, 2, 3, 4, 0, 1, 2, 3, 4};
        bool isInt = type >= 8;
        for (int i = 0; i < kCount[type]; ++i) {
            double v = 0;
            in >> v;
            if (isInt) {
                // Going through int16_t keeps negative values in two's complement, so -1 is
                // written as FF FF. Bools take this 16-bit form too.
                uint16_t x = uint16_t(int16_t(v));
                u8(x >> 8);
                u8(x & 0xFF);
            } else {
                be32(fbits(float(v)));
            }
        }
    };

    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "version") {
            uint32_t v;
            in >> v;
            // Low half first, so version 1 becomes A5 01 00 00 00.
            u8(0xA5);
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else if (word == "kernel") {
            std::string name;
            in >> name;
            u8(0xA4);
            // The kernel name has a length in front and no terminator, unlike the other names,
            // which end in a zero byte.
            u16(uint32_t(name.size()));
            out.insert(out.end(), name.begin(), name.end());
        } else if (word == "kmeta" || word == "pmeta") {
            std::string type, key;
            in >> type >> key;
            u8(word == "kmeta" ? 0xA0 : 0xA2);
            u8(uint32_t(kTypes.at(type)));
            cstr(key);
            writeValues(kTypes.at(type), in);
        } else if (word == "param") {
            std::string q, type, r, name;
            in >> q >> type >> r >> name;
            Reg g = reg(r);
            u8(0xA1);
            u8(q == "out" ? 2 : 1);
            u8(uint32_t(kTypes.at(type)));
            u16(g.number);
            // The mask fills the low four bits here, whereas operations keep theirs in the high
            // four.
            u8(uint32_t(maskOf(g.comps)));
            cstr(name);
        } else if (word == "texture") {
            uint32_t index, channels;
            std::string name;
            in >> index >> channels >> name;
            u8(0xA3);
            u8(index);
            u8(channels);
            cstr(name);
        } else if (word == "raw") {
            std::string b;
            // Base 0 lets each value be written in hex with 0x or in decimal; a leading 0 alone
            // means octal.
            while (in >> b)
                u8(uint32_t(std::stoul(b, nullptr, 0)));
        } else {
            auto op = kOps.find(word);
            if (op == kOps.end())
                throw std::runtime_error("unknown instruction " + word);
            u8(uint32_t(op->second));
            if (word == "else" || word == "endif" || word == "nop") {
                // Pads an operation without operands to the common eight bytes.
                for (int i = 0; i < 7; ++i)
                    u8(0);
                continue;
            }
            std::string a, b, c;
            in >> a;
            if (word == "if") {
                Reg s = reg(a);
                u16(0);
                u8(0);
                u16(s.number);
                // Only the first component counts; it sits in the top two bits like the first
                // swizzle entry, so i0.y gives 0x40.
                u8(uint32_t(s.comps.empty() ? 0 : comp(s.comps[0]) << 6));
                u8(0);
                continue;
            }
            in >> b >> c;
            Reg d = reg(a);
            int dmask = maskOf(d.comps);
            if (word == "load") {
                u16(d.number);
                u8(uint32_t(dmask << 4));
                // The register kind, not the spelling of the number, picks the encoding: f1.x with
                // 2.5 stores the float bits 40 20 00 00.
                be32((d.number & 0x8000) ? uint32_t(std::stol(b)) : fbits(std::stof(b)));
                continue;
            }
            Reg s = reg(b);
            int count = 0;
            for (int m = dmask; m; m >>= 1)
                count += m & 1;
            // Without a swizzle, a destination of .xy reads "xy", as it has two mask bits set.
            std::string sw = s.comps.empty() ? std::string("xyzw").substr(0, size_t(count)) : s.comps;
            int swizzle = 0;
            // Two bits per component from the top down: "zw" gives 2 << 6 | 3 << 4 = 0xB0.
            for (size_t j = 0; j < sw.size() && j < 4; ++j)
                swizzle |= comp(sw[j]) << (6 - 2 * int(j));
            // Stores the matrix dimension less one, so m3 gives 2, and 0 means no matrix operand.
            int matrix = c.size() == 2 && c[0] == 'm' ? c[1] - '1' : 0;
            int size = int(sw.size()) - 1;
            if (matrix)
                size = matrix; // the vector's size matches the matrix
            u16(d.number);
            // Packs mask, matrix and source size less one. "add f2.xy, f1.zw" gives 0xC0 | 0 | 1 =
            // 0xC1, and "mvmul f2.xyz, f4 m3" gives 0xE0 | 8 | 2 = 0xEA.
            u8(uint32_t(dmask << 4 | matrix << 2 | (size & 3)));
            u16(s.number);
            u8(uint32_t(swizzle));
            // The last byte holds the texture index, read after the letter of "t0"; other
            // operations leave it zero.
            if (word == "sample" || word == "samplel")
                u8(uint32_t(std::stoul(c.substr(1))));
            else
                u8(0);
        }
    }
    return out;
}

} // namespace qeltest
