#include "render/gl/GLApi.h"

namespace coreplayer {

bool GLApi::load(void* (*lookup)(const char*, void*), void* context, std::string& missing)
{
#define QEL_GL_LOAD(name, type)                                                                                        \
    name = reinterpret_cast<type>(lookup("gl" #name, context));                                                        \
    if (!name) {                                                                                                       \
        missing = "gl" #name;                                                                                          \
        return false;                                                                                                  \
    }
    QEL_GL_FUNCTIONS(QEL_GL_LOAD)
#undef QEL_GL_LOAD
    return true;
}

} // namespace coreplayer
