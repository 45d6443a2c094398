// The password hash of the standard security handler's revision 6 (ISO 32000-2
// 7.6.4.3.4, algorithm 2.B): SHA-256 of password, salt and user key data, then at
// least 64 rounds of AES-128-CBC over the repeated input, each followed by SHA-256,
// -384 or -512 as the round's cipher text chooses.
#pragma once

#include <vector>

// out = the 32-byte hash of password (at most 127 bytes: the SASLprep result),
// the 8-byte salt and udata (the 48-byte /U when hashing for the owner, else empty).
void passwordHash2B(const std::vector<unsigned char>& password, const std::vector<unsigned char>& salt,
    const std::vector<unsigned char>& udata, std::vector<unsigned char>& out);
