// A broken PKCS#11 module: it dies as soon as it is asked for its functions, of the signal
// CRASH_SIGNAL (a segmentation fault, which the Java runtime catches and reports, or an abort,
// which it does not), or, built with EXIT_STATUS, ends the whole process with that status.
#include <csignal>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) unsigned long C_GetFunctionList(void**)
{
#ifdef EXIT_STATUS
    std::exit(EXIT_STATUS);
#else
    std::raise(CRASH_SIGNAL);
#endif
    return 0;
}
