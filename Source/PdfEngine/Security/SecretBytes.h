// Bytes of a password or a key. They are wiped whenever they are replaced and when
// their holder goes, so no copy of a secret outlives the object that holds it. A
// SecretBytes is a byte vector: pass it on by const reference (functions that only
// read bytes take const std::vector<unsigned char>&), never by value.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Security/Crypto/SecureWipe.h"

class SecretBytes : public std::vector<unsigned char> {
public:
    SecretBytes() = default;
    SecretBytes(size_t n, unsigned char value) : std::vector<unsigned char>(n, value) {}
    SecretBytes(const unsigned char* bytes, size_t n) : std::vector<unsigned char>(bytes, bytes + n) {}
    template <class Iterator>
    SecretBytes(Iterator first, Iterator last) : std::vector<unsigned char>(first, last)
    {
    }
    SecretBytes(std::initializer_list<unsigned char> bytes) : std::vector<unsigned char>(bytes) {}
    // A copy of bytes that stay the caller's (who wipes them when they are secret).
    SecretBytes(const std::vector<unsigned char>& bytes) : std::vector<unsigned char>(bytes) {}
    // The bytes of a narrow text.
    explicit SecretBytes(const std::string& text) : std::vector<unsigned char>(text.begin(), text.end()) {}
    SecretBytes(const SecretBytes& other) : std::vector<unsigned char>(other) {}
    SecretBytes(SecretBytes&& other) noexcept : std::vector<unsigned char>(std::move(other)) {}
    ~SecretBytes() { wyr::secureWipe(*this); }

    SecretBytes& operator=(const SecretBytes& other)
    {
        if (this != &other) {
            wipe();
            std::vector<unsigned char>::operator=(other);
        }
        return *this;
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept
    {
        if (this != &other) {
            wipe();
            std::vector<unsigned char>::operator=(std::move(other));
        }
        return *this;
    }
    SecretBytes& operator=(const std::vector<unsigned char>& other)
    {
        if (this != &other) {
            wipe();
            std::vector<unsigned char>::operator=(other);
        }
        return *this;
    }

    // Wipes the bytes and empties the holder.
    void wipe() { wyr::secureClear(*this); }
};
