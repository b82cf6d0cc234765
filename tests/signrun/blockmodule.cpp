// A PKCS#11 module that never answers: its first function called (C_Initialize) notes the
// process's id in "pkcs11-blocked" in the current directory, then waits for ever, as a token
// waiting on a PIN pad nobody touches.
#include <cstdio>
#include <unistd.h>

namespace
{

unsigned long Block()
{
    if (FILE* note = std::fopen("pkcs11-blocked", "w")) {
        std::fprintf(note, "%ld\n", long(getpid()));
        std::fclose(note);
    }
    for (;;)
        pause();
    return 0;
}

// The layout of a CK_FUNCTION_LIST: a version, then the functions, C_Initialize first; every
// one of them blocks.
struct FunctionList {
    unsigned char major = 2, minor = 40;
    unsigned long (*functions[68])();
};

FunctionList MakeList()
{
    FunctionList list;
    for (auto& f : list.functions)
        f = &Block;
    return list;
}

FunctionList g_list = MakeList();

} // namespace

extern "C" __attribute__((visibility("default"))) unsigned long C_GetFunctionList(void** list)
{
    *list = &g_list;
    return 0;
}
