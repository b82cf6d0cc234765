// A broken PKCS#11 module: it dies as soon as it is asked for its functions, of the signal
// CRASH_SIGNAL (a segmentation fault, which the Java runtime catches and reports, or an abort,
// which it does not), or, built with EXIT_STATUS, ends the whole process with that status, or,
// built with HANG, never answers: a token that hangs.
#include <csignal>
#include <cstdlib>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) unsigned long C_GetFunctionList(void**)
{
#if defined(EXIT_STATUS)
    std::exit(EXIT_STATUS);
#elif defined(HANG)
    for (;;)
        pause();
#else
    std::raise(CRASH_SIGNAL);
#endif
    return 0;
}
