// A broken PKCS#11 module: it dies as soon as it is asked for its functions, of the signal
// CRASH_SIGNAL (a segmentation fault, which the Java runtime catches and reports, or an abort,
// which it does not).
#include <csignal>

extern "C" __attribute__((visibility("default"))) unsigned long C_GetFunctionList(void**)
{
    std::raise(CRASH_SIGNAL);
    return 0;
}
