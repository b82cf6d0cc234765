// HashPassword and Decrypt against a bare EVP_PBE_scrypt with the same cost: the class should add
// next to nothing to the 16 MiB derivation that dominates both.
#include "cryptclass.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace
{

const QString kPassword = QStringLiteral("Contraseña Ñandú 1");

void bareScrypt(benchmark::State& state, size_t length)
{
    const QByteArray password = kPassword.toUtf8();
    unsigned char salt[16];
    unsigned char out[64];
    for (auto _ : state) {
        RAND_bytes(salt, sizeof salt);
        if (EVP_PBE_scrypt(password.constData(), size_t(password.size()), salt, sizeof salt, 16384, 8, 1,
                           32 * 1024 * 1024, out, length) != 1)
            state.SkipWithError("EVP_PBE_scrypt failed");
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareScrypt64(benchmark::State& state)
{
    bareScrypt(state, 64);
}

void BM_HashPassword(benchmark::State& state)
{
    TCryptClass crypt;
    for (auto _ : state)
        benchmark::DoNotOptimize(crypt.HashPassword(kPassword));
}

// A derivation that starts a new task: the previous one returned to the event loop, which gave
// the 16 MiB work area back, so this one faults it in again (as the first one of a process does).
void BM_HashPasswordNewTask(benchmark::State& state)
{
    TCryptClass crypt;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypt.HashPassword(kPassword));
        QCoreApplication::processEvents();
    }
    // The other benchmarks run within one task: the area resident again, its release pending.
    crypt.HashPassword(kPassword);
}

void BM_BareScrypt48(benchmark::State& state)
{
    bareScrypt(state, 48);
}

void BM_Decrypt(benchmark::State& state)
{
    TCryptClass crypt;
    const QString text = crypt.Encrypt(QStringLiteral("a1b2c3d4-e5f6-4789-abcd-ef0123456789"), kPassword);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypt.Decrypt(text, kPassword));
}

// A DRBG of its own per salt: what that costs next to the derivation.
void BM_GenerateSalt(benchmark::State& state)
{
    TCryptClass crypt;
    for (auto _ : state)
        benchmark::DoNotOptimize(crypt.GenerateSalt());
}

} // namespace

BENCHMARK(BM_BareScrypt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashPasswordNewTask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareScrypt48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateSalt)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The program's setting: an application object, whose event loop gives the work area back.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
