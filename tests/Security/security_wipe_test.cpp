// The security handler overwrites passwords, padded passwords, keys and the digests
// between them before their memory goes back: while a handler is set up, used and
// destroyed, every heap block freed is copied aside, and the copies are searched
// afterwards for each of those secrets (re-computed here once the run is over).
#include "Security/PdfCryptoSecurity.h"

#include "Security/MD5.h"
#include "Security/PasswordHash2B.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// Copies of the blocks freed while armed, kept in malloc'ed memory of their own.
struct FreedLog {
    bool armed = false;
    unsigned char** copies = nullptr;
    size_t* sizes = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

FreedLog g_freed;

void remember(const void* p, size_t n)
{
    if (!g_freed.armed || p == nullptr) return;
    if (g_freed.count == g_freed.capacity) {
        const size_t capacity = g_freed.capacity ? 2 * g_freed.capacity : 1024;
        void* copies = std::realloc(g_freed.copies, capacity * sizeof(unsigned char*));
        void* sizes = std::realloc(g_freed.sizes, capacity * sizeof(size_t));
        if (copies == nullptr || sizes == nullptr) std::abort();
        g_freed.copies = static_cast<unsigned char**>(copies);
        g_freed.sizes = static_cast<size_t*>(sizes);
        g_freed.capacity = capacity;
    }
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (copy == nullptr) std::abort();
    std::memcpy(copy, p, n);
    g_freed.copies[g_freed.count] = copy;
    g_freed.sizes[g_freed.count] = n;
    ++g_freed.count;
}

void forgetFreed()
{
    for (size_t i = 0; i < g_freed.count; ++i)
        std::free(g_freed.copies[i]);
    g_freed.count = 0;
}

__attribute__((noinline)) void* takeBlock(std::size_t n)
{
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void giveBack(void* p, std::size_t n)
{
    remember(p, n);
    std::free(p);
}

} // namespace

// Global allocation through malloc and free, with a copy of each block on its way out.
void* operator new(std::size_t n)
{
    void* p = takeBlock(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept
{
    giveBack(p, p ? malloc_usable_size(p) : 0);
}
void operator delete(void* p, std::size_t n) noexcept
{
    giveBack(p, n);
}

namespace {

// Blocks freed while body ran that hold secret somewhere.
template <typename Body>
void runArmed(Body body)
{
    forgetFreed();
    g_freed.armed = true;
    body();
    g_freed.armed = false;
}

int freedHolding(const Bytes& secret)
{
    int hits = 0;
    for (size_t i = 0; i < g_freed.count; ++i) {
        const unsigned char* block = g_freed.copies[i];
        const size_t n = g_freed.sizes[i];
        for (size_t k = 0; k + secret.size() <= n; ++k)
            if (std::memcmp(block + k, secret.data(), secret.size()) == 0) {
                ++hits;
                break;
            }
    }
    return hits;
}

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes md5(Bytes in)
{
    MD5 m;
    Bytes out;
    m.Digest(in, out);
    return out;
}

// The revision 6 hash (algorithm 2.B).
Bytes hash2B(const Bytes& password, const Bytes& salt, const Bytes& udata)
{
    Bytes out;
    passwordHash2B(password, salt, udata, out);
    return out;
}

const Bytes kPad = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01,
    0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The RC4 key base of /O: MD5 applied 51 times to the padded owner password.
Bytes ownerKeyBase(const Bytes& owner)
{
    Bytes h(owner.begin(), owner.begin() + std::min<size_t>(owner.size(), 32));
    h.insert(h.end(), kPad.begin(), kPad.begin() + (32 - h.size()));
    for (int i = 0; i < 51; ++i)
        h = md5(h);
    return h;
}

// Bytes handed out by the test's random source, kept without allocating.
unsigned char g_drawn[1024];
size_t g_drawnCount = 0;
void countingSource(unsigned char* out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(0xA5 ^ (g_drawnCount * 29 + 3));
        if (g_drawnCount < sizeof g_drawn) g_drawn[g_drawnCount] = out[i];
        ++g_drawnCount;
    }
}

// Up to 48 key or entry bytes copied out of a handler without allocating.
struct KeyCopy {
    unsigned char bytes[48];
    size_t size = 0;
    void take(const Bytes& key)
    {
        size = std::min<size_t>(key.size(), sizeof bytes);
        std::memcpy(bytes, key.data(), size);
    }
    Bytes get() const { return Bytes(bytes, bytes + size); }
};

} // namespace

TEST(SecurityWipe, ScannerSeesAnUnwipedBlock)
{
    const Bytes secret = bytesOf("an unwiped secret");
    runArmed([&] { Bytes copy(secret); });
    EXPECT_EQ(freedHolding(secret), 1);
}

// Setting up the keys of every revision, writing three objects' strings and then
// destroying the handler leaves no password, padded password, file key, object key or
// password hash in freed memory. Revision 5 also prepares its passwords (SASLprep).
TEST(SecurityWipe, HandlerLeavesNoSecretInFreedMemory)
{
    struct Case {
        int mode;
        std::string user, owner;
    } cases[] = {
        {3, "user-Secret!7x#Q-long", "owner-Secret!9z#W-long"},
        {4, "user-Secret!7x#Q-long", "owner-Secret!9z#W-long"},
        {12, "user-Secret!7x#Q-long", "owner-Secret!9z#W-long"},
        {5, "user-Secret!7x#Q-long", "owner-Secret!9z#W-long"},
        {13, "user-Secret!7x#Q-long", "owner-Secret!9z#W-long"},
        {4, "user-Secret!7x#Q-long", ""}, // the owner password becomes 32 random bytes
        {5, "user-Secret!7x#Q-long", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.owner.empty() ? ", no owner password" : ""));
        const bool randomOwner = c.owner.empty();
        if (randomOwner) {
            g_drawnCount = 0;
            PdfCryptoSecurity::testRandomSource = countingSource;
        }
        SecretBytes user, owner;
        // userEntry: the 48 bytes of /U (revision 6); ownerEntry: /O (32 or 48 bytes).
        KeyCopy fileKey, objectKeys[3], userKeySalt, ownerKeySalt, userEntry, ownerEntry;
        bool accepted = false;
        runArmed([&] {
            PdfCryptoSecurity h;
            accepted = h.setCryptoMode(c.mode) == 1;
            if (!accepted) return;
            if (h.revision == 6) {
                PdfCryptoSecurity::SASLprep(c.user, user);
                PdfCryptoSecurity::SASLprep(c.owner, owner);
            } else {
                user.assign(c.user.begin(), c.user.end());
                owner.assign(c.owner.begin(), c.owner.end());
            }
            h.setupAllKeys(user, owner, 0x4 | 0x10);
            fileKey.take(h.fileKey);
            ownerEntry.take(h.revision == 6 ? h.aesOwnerEntry : h.ownerEntry);
            for (int i = 0; i < 3; ++i) {
                h.setHashKey(10 + i, 0);
                objectKeys[i].take(h.objectKey);
                Bytes out;
                h.encryptByteArray(Bytes(100 + i, 'p'), out);
            }
            if (h.revision == 6) {
                userKeySalt.take(Bytes(h.aesUserEntry.begin() + 40, h.aesUserEntry.end()));
                ownerKeySalt.take(Bytes(h.aesOwnerEntry.begin() + 40, h.aesOwnerEntry.end()));
                userEntry.take(h.aesUserEntry);
            }
        });
        PdfCryptoSecurity::testRandomSource = nullptr;
        ASSERT_TRUE(accepted);

        // The secrets, re-computed now that nothing is being recorded.
        if (randomOwner) {
            // The owner password is drawn right after the 16 bytes of identifier noise.
            ASSERT_GE(g_drawnCount, 48u);
            owner.assign(g_drawn + 16, g_drawn + 48);
        }
        std::vector<std::pair<std::string, Bytes>> secrets = {
            {"user password", bytesOf(c.user)},
            {"owner password", owner},
            {"file key", fileKey.get()},
        };
        for (int i = 0; i < 3; ++i)
            secrets.push_back({"object key " + std::to_string(i), objectKeys[i].get()});
        if (c.mode % 8 == 5) {
            // The hashes under which /UE and /OE wrap the file key.
            secrets.push_back({"user key hash", hash2B(bytesOf(c.user), userKeySalt.get(), Bytes())});
            secrets.push_back({"owner key hash", hash2B(owner, ownerKeySalt.get(), userEntry.get())});
            // /O confirms the owner password searched for.
            const Bytes O = ownerEntry.get();
            EXPECT_EQ(hash2B(owner, Bytes(O.begin() + 32, O.begin() + 40), userEntry.get()),
                Bytes(O.begin(), O.begin() + 32));
        } else {
            secrets.push_back({"owner key base", ownerKeyBase(owner)});
            PdfCryptoSecurity check;
            ASSERT_EQ(check.setCryptoMode(c.mode), 1);
            SecretBytes paddedUser, paddedOwner;
            Bytes O;
            check.padPassword(bytesOf(c.user), paddedUser);
            check.padPassword(owner, paddedOwner);
            check.computeOwnerKey(paddedUser, paddedOwner, O);
            EXPECT_EQ(O, ownerEntry.get());
        }
        for (const auto& s : secrets) {
            ASSERT_GE(s.second.size(), 16u) << s.first;
            EXPECT_EQ(freedHolding(s.second), 0) << s.first;
        }
        forgetFreed();
    }
}
