// Test seam, wrapped around dlopen at link time: a system without the terminfo library, as minimal
// board images may be, so the program keeps to the kernel's own line.
#include <cstring>
#include <dlfcn.h>

extern "C" void *__real_dlopen(const char *file, int mode);

extern "C" void *__wrap_dlopen(const char *file, int mode)
{
    if (file != nullptr && strstr(file, "libtinfo") != nullptr) return nullptr;
    return __real_dlopen(file, mode);
}
