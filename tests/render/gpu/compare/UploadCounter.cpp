// Preloaded into qel by the GPU upload tests: counts the texture uploads
// that carry pixels (glTexSubImage2D, and glTexImage2D with data) made
// through the GL functions qel looks up, and writes the counts to standard
// error at exit ("uploads N").
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using TexImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using TexSubImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using ProcAddress = void* (*)(const char*);
using Lookup = void* (*)(void*, const char*);

// Each pointer is set by the lookup that hands out its counting wrapper, so a wrapper obtained
// that way has a real function to call.
TexImage realTexImage = nullptr;
TexSubImage realTexSubImage = nullptr;
ProcAddress realProcAddress = nullptr;
// Atomic, so increments from several threads are not lost.
std::atomic<long> uploads{0};

void countedTexImage(unsigned target, int level, int internal, int w, int h, int border, unsigned format,
                     unsigned type, const void* data)
{
    // Null data only allocates storage: a null glTexImage2D followed by one glTexSubImage2D counts
    // 1.
    if (data)
        ++uploads;
    realTexImage(target, level, internal, w, h, border, format, type, data);
}

void countedTexSubImage(unsigned target, int level, int x, int y, int w, int h, unsigned format, unsigned type,
                        const void* data)
{
    ++uploads;
    realTexSubImage(target, level, x, y, w, h, format, type, data);
}

void report() { std::fprintf(stderr, "uploads %ld\n", uploads.load()); }

// Stores the real function before returning its counter; other names, and a failed lookup's null,
// pass through unchanged, so callers can still detect a missing function.
void* wrap(const char* name, void* p)
{
    if (!p || !name)
        return p;
    if (!std::strcmp(name, "glTexImage2D")) {
        realTexImage = reinterpret_cast<TexImage>(p);
        return reinterpret_cast<void*>(&countedTexImage);
    }
    if (!std::strcmp(name, "glTexSubImage2D")) {
        realTexSubImage = reinterpret_cast<TexSubImage>(p);
        return reinterpret_cast<void*>(&countedTexSubImage);
    }
    return p;
}

void* countedProcAddress(const char* name) { return wrap(name, realProcAddress(name)); }

Lookup realLookup()
{
    // The initialiser runs once, at the first lookup, so report is registered a single time.
    static Lookup real = [] {
        // Found with dlvsym because calling dlsym here would re-enter the override below; the
        // second symbol version is tried when the first is absent.
        auto l = reinterpret_cast<Lookup>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
        if (!l)
            l = reinterpret_cast<Lookup>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
        std::atexit(report);
        return l;
    }();
    return real;
}

} // namespace

extern "C" void* dlsym(void* handle, const char* name) noexcept
{
    void* p = realLookup()(handle, name);
    // Handled here because functions fetched through eglGetProcAddress do not pass through dlsym;
    // its replacement sends their names to wrap as well.
    if (name && p && !std::strcmp(name, "eglGetProcAddress")) {
        realProcAddress = reinterpret_cast<ProcAddress>(p);
        return reinterpret_cast<void*>(&countedProcAddress);
    }
    return wrap(name, p);
}
