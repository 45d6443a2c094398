// Throughput of the library's own ciphers and hashes against openssl speed -evp for
// the same algorithms, measured side by side in one run, with openssl's use of the
// AES instructions switched off (OPENSSL_ia32cap) so that both sides run AES in
// software. Both sides work on 16 KiB blocks: the ciphers stream block after block
// through one context, the hashes digest each block on its own, as openssl speed does.
//
// Usage: crypto_bench [seconds per measurement, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Security/Crypto/kworCrypto.h"

namespace {

const size_t BLOCK = 16384;
const char* const NO_AESNI = "~0x200000200000000";

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Bytes per second of fn(one block), run for about `duration` seconds.
template <typename Fn>
double measure(double duration, Fn fn)
{
    fn(); // warm up
    size_t blocks = 0;
    const double start = seconds();
    double now = start;
    while (now - start < duration) {
        for (int k = 0; k < 16; ++k)
            fn();
        blocks += 16;
        now = seconds();
    }
    return blocks * (double)BLOCK / (now - start);
}

// openssl speed -evp name: bytes per second on 16 KiB blocks, or -1.
double opensslSpeed(const char* name, bool legacy, int duration)
{
    std::string cmd = std::string("OPENSSL_ia32cap='") + NO_AESNI + "' openssl speed "
        + (legacy ? "-provider legacy -provider default " : "") + "-evp " + name + " -bytes 16384 -seconds "
        + std::to_string(duration) + " -mr 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    double rate = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        // "+F:<index>:<name>:<bytes per second for each block size>"
        if (std::strncmp(line, "+F:", 3) != 0) continue;
        const char* last = std::strrchr(line, ':');
        if (last) rate = std::atof(last + 1);
    }
    pclose(pipe);
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    const int duration = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    std::vector<unsigned char> in(BLOCK), out(BLOCK + 16);
    for (size_t k = 0; k < BLOCK; ++k)
        in[k] = (unsigned char)(k * 131 + 7);
    unsigned char key[32], iv[16], digest[32];
    for (int k = 0; k < 32; ++k)
        key[k] = (unsigned char)(k * 17 + 1);
    std::memset(iv, 0x24, sizeof iv);

    struct Row {
        const char* label;
        const char* openssl;
        bool legacy;
        double ours;
    };
    KWOR_ENC_CONTEXT aes128, aes256, rc4;
    kworEncInit(&aes128, 0x02110010, key, iv);   // AES-128, CBC
    kworEncInit(&aes256, 0x02110020, key, iv);   // AES-256, CBC
    kworEncInit(&rc4, 0x01000010, key, nullptr); // RC4, 128-bit key
    auto encrypt = [&](KWOR_ENC_CONTEXT& c) {
        uint32_t n = (uint32_t)out.size();
        kworEncUpdate(&c, in.data(), (uint32_t)BLOCK, out.data(), &n);
    };
    Row rows[] = {
        {"AES-128-CBC", "aes-128-cbc", false, measure(duration, [&] { encrypt(aes128); })},
        {"AES-256-CBC", "aes-256-cbc", false, measure(duration, [&] { encrypt(aes256); })},
        {"RC4", "rc4", true, measure(duration, [&] { encrypt(rc4); })},
        {"MD5", "md5", false,
            measure(duration, [&] { kworHashData(KWOR_HASH_MD5, in.data(), (uint32_t)BLOCK, digest); })},
        {"SHA-256", "sha256", false,
            measure(duration, [&] { kworHashData(KWOR_HASH_SHA256, in.data(), (uint32_t)BLOCK, digest); })},
    };

    std::printf("16 KiB blocks, %d s per measurement; openssl with OPENSSL_ia32cap=%s (no AES-NI)\n",
        duration, NO_AESNI);
    std::printf("%-12s %14s %14s %10s\n", "algorithm", "ours MB/s", "openssl MB/s", "ours/ossl");
    for (const Row& r : rows) {
        const double theirs = opensslSpeed(r.openssl, r.legacy, duration);
        if (theirs > 0)
            std::printf("%-12s %14.1f %14.1f %10.2f\n", r.label, r.ours / 1e6, theirs / 1e6, r.ours / theirs);
        else
            std::printf("%-12s %14.1f %14s %10s\n", r.label, r.ours / 1e6, "n/a", "-");
    }
    std::printf("(the mask turns off AES-NI and PCLMULQDQ only; openssl keeps its SSSE3/AVX code)\n");
    return 0;
}
