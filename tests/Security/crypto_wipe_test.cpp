// Keys, passwords and key-dependent state held by the cipher and hash classes are
// overwritten before their memory goes back: every heap block freed while a check is
// armed is scanned for the secret, and objects built in a buffer of the test's own
// are inspected after their destructor has run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Security/AES.h"
#include "Security/AES256.h"
#include "Security/CryptSalt.h"
#include "Security/MD5.h"
#include "Security/RC4.h"
#include "Security/RC4Microsoft.h"
#include "Security/mySHA256.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

struct FreedScan {
    bool armed = false;
    unsigned char pattern[64];
    size_t length = 0;
    int hits = 0;
};

FreedScan scan;

bool contains(const void* block, size_t size, const unsigned char* pattern, size_t length)
{
    if (length == 0 || size < length) return false;
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t k = 0; k + length <= size; ++k)
        if (std::memcmp(p + k, pattern, length) == 0) return true;
    return false;
}

} // namespace

// The global allocation functions are replaced by malloc and free with a look at
// each block on its way out. Vectors free through the sized form, which tells how
// many bytes to scan. (Kept out of line so that the compiler pairs new with delete,
// not malloc with delete.)
namespace {
__attribute__((noinline)) void* takeBlock(std::size_t n)
{
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void giveBack(void* p)
{
    std::free(p);
}
} // namespace

void* operator new(std::size_t n)
{
    void* p = takeBlock(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept
{
    giveBack(p);
}
void operator delete(void* p, std::size_t n) noexcept
{
    if (p && scan.armed && contains(p, n, scan.pattern, scan.length)) ++scan.hits;
    giveBack(p);
}

namespace {

// Counts freed blocks holding the secret while body runs.
template <typename Body>
int freedWithSecret(const Bytes& secret, Body body)
{
    std::memcpy(scan.pattern, secret.data(), secret.size());
    scan.length = secret.size();
    scan.hits = 0;
    scan.armed = true;
    body();
    scan.armed = false;
    return scan.hits;
}

TEST(CryptoWipe, ScannerSeesAnUnwipedBlock)
{
    const Bytes secret = pseudoRandom(16, 42);
    EXPECT_EQ(1, freedWithSecret(secret, [&] { Bytes copy(secret); }));
}

TEST(CryptoWipe, AesKeysAreWiped)
{
    Bytes key16 = pseudoRandom(16, 1), key32 = pseudoRandom(32, 2);
    EXPECT_EQ(0, freedWithSecret(key16, [&] {
        AES aes(key16);
        Bytes in = pseudoRandom(40, 3), out;
        aes.update(in, 0, 40, out);
    }));
    EXPECT_EQ(0, freedWithSecret(key32, [&] {
        AES256 aes(key32, AES256::CBC, true, true);
        Bytes in = pseudoRandom(40, 3), out;
        aes.update(in, 0, 40, out);
        AES256 ecb(key32, AES256::ECB, false, false);
        Bytes perms = pseudoRandom(16, 4);
        ecb.update(perms, 0, 16, out);
    }));
}

TEST(CryptoWipe, Rc4KeyCopiesAndStateAreWiped)
{
    Bytes key = pseudoRandom(16, 5);
    // The by-value key parameters of prepArc4Key are wiped too.
    EXPECT_EQ(0, freedWithSecret(key, [&] {
        RC4 a;
        a.prepArc4Key(key);
        a.prepArc4Key(key, 0, 16);
        RC4Microsoft b;
        b.prepArc4Key(key);
        b.prepArc4Key(key, 0, 16);
        Bytes buf = pseudoRandom(10, 6);
        b.E_Arc4(buf);
    }));
    Bytes permutation;
    {
        RC4 probe;
        probe.prepArc4Key(key);
        permutation.assign(probe.context.perm, probe.context.perm + 32);
    }
    EXPECT_EQ(0, freedWithSecret(permutation, [&] {
        RC4 a;
        a.prepArc4Key(key);
    }));
}

TEST(CryptoWipe, HashedPasswordsAreWiped)
{
    const Bytes password = text("correct horse battery");
    EXPECT_EQ(0, freedWithSecret(password, [&] {
        mySHA256 sha;
        Bytes p = password;
        sha.Update(p);
        std::fill(p.begin(), p.end(), 0); // the test's own copy
    }));
}

// Objects whose secrets live inside them: built in a buffer, destroyed, inspected.
template <typename T, typename Use>
bool leavesSecretBehind(const Bytes& secret, Use use)
{
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = new (storage) T();
    use(*object);
    object->~T();
    return contains(storage, sizeof storage, secret.data(), secret.size());
}

TEST(CryptoWipe, InlineContextsAreWiped)
{
    const Bytes password = text("0123456789abcdef0123");
    EXPECT_FALSE(leavesSecretBehind<MD5>(password, [&](MD5& m) {
        Bytes p = password;
        m.Update(p); // 20 bytes stay in the context's block buffer
    }));
    EXPECT_FALSE(leavesSecretBehind<mySHA256>(password, [&](mySHA256& m) {
        Bytes p = password;
        m.Update(p);
    }));
    // The RC4 permutation (RC4Microsoft keeps it inline).
    Bytes key = pseudoRandom(16, 8);
    RC4Microsoft probe;
    probe.prepArc4Key(key);
    const Bytes perm(probe.context.perm, probe.context.perm + 32);
    EXPECT_FALSE(leavesSecretBehind<RC4Microsoft>(perm, [&](RC4Microsoft& r) { r.prepArc4Key(key); }));
    // The generator state of CryptSalt (it decides every later salt and key).
    Bytes seedBlock;
    EXPECT_FALSE(leavesSecretBehind<CryptSalt>(
        seedBlock, [&](CryptSalt& s) { seedBlock.assign(s.context.state, s.context.state + 16); }));
    ASSERT_EQ(16u, seedBlock.size());
    // Control: an object that does not wipe is caught.
    struct Plain {
        unsigned char bytes[32];
    };
    EXPECT_TRUE(leavesSecretBehind<Plain>(password, [&](Plain& p) {
        volatile unsigned char* bytes = p.bytes; // stores the optimiser must keep
        for (size_t k = 0; k < 20; ++k)
            bytes[k] = password[k];
    }));
}

} // namespace
