// One side of bench/crypto.sh: runs one of the library's ciphers or hashes over a
// file, read in 16 KiB blocks as `openssl enc` and `openssl dgst` read it, and prints
// the seconds it took (reading included, as on the openssl side).
//
// Usage: crypto_bench ALGORITHM FILE
//   ALGORITHM: aes-128-cbc aes-256-cbc rc4 md5 sha256
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Security/Crypto/kworCrypto.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: crypto_bench ALGORITHM FILE\n");
        return 2;
    }
    const std::string algorithm = argv[1];
    const size_t BLOCK = 16384;
    std::vector<unsigned char> in(BLOCK), out(BLOCK + 16);
    unsigned char key[32], iv[16], digest[32];
    for (int k = 0; k < 32; ++k)
        key[k] = (unsigned char)(k * 17 + 1);
    std::memset(iv, 0x24, sizeof iv);

    KWOR_ENC_CONTEXT cipher;
    KWOR_HASH_CONTEXT hash;
    bool isHash = false;
    if (algorithm == "aes-128-cbc")
        kworEncInit(&cipher, 0x02110010, key, iv);
    else if (algorithm == "aes-256-cbc")
        kworEncInit(&cipher, 0x02110020, key, iv);
    else if (algorithm == "rc4")
        kworEncInit(&cipher, 0x01000010, key, nullptr);
    else if (algorithm == "md5" || algorithm == "sha256") {
        kworHashInit(&hash, algorithm == "md5" ? KWOR_HASH_MD5 : KWOR_HASH_SHA256);
        isHash = true;
    } else {
        std::fprintf(stderr, "crypto_bench: unknown algorithm %s\n", algorithm.c_str());
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const int fd = open(argv[2], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[2]);
        return 2;
    }
    ssize_t n;
    unsigned long long sink = 0;
    while ((n = read(fd, in.data(), BLOCK)) > 0) {
        if (isHash) {
            kworHashUpdate(&hash, in.data(), (uint32_t)n);
        } else {
            uint32_t produced = (uint32_t)out.size();
            kworEncUpdate(&cipher, in.data(), (uint32_t)n, out.data(), &produced);
            sink += out[0];
        }
    }
    close(fd);
    if (isHash) kworHashFinal(&hash, digest);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %llu\n", seconds, sink + digest[0]);
    return 0;
}
