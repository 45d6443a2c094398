#include "Security/DiduRevePasswPrep.h"

#include "Security/Crypto/SecureWipe.h"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstring>

namespace {

const char* const kPrepError = "DiduRevePasswPrep::SASLPrepare ::: SASLStringPrep can't prepare string";

// Every work area holds at most 127 units of text and a terminating zero.
constexpr int32_t kBufferUnits = 128;

struct PrepBuffers {
    UChar converted[kBufferUnits];
    UChar prepared[kBufferUnits];
    char utf8[kBufferUnits];
    PrepBuffers()
    {
        std::memset(converted, 0, sizeof converted);
        std::memset(prepared, 0, sizeof prepared);
        std::memset(utf8, 0, sizeof utf8);
    }
    ~PrepBuffers() { wyr::secureWipe(this, sizeof *this); }
};

// A result that filled its buffer exactly comes back with a not-terminated warning;
// that, like an overflow, means more than 127 units.
bool failed(UErrorCode status, int32_t length)
{
    return U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length < 0
        || length >= kBufferUnits;
}

struct ProfileCloser {
    UStringPrepProfile* profile;
    ~ProfileCloser()
    {
        if (profile) usprep_close(profile);
    }
};

// Prepares buffers.converted[0..length) and writes the UTF-8 result into out.
void prepareConverted(PrepBuffers& buffers, int32_t length, int32_t options, std::vector<unsigned char>& out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t preparedLength = 0;
    {
        ProfileCloser closer{usprep_open(nullptr, "rfc4013", &status)};
        if (U_FAILURE(status) || !closer.profile) throw kPrepError;
        preparedLength = usprep_prepare(closer.profile, buffers.converted, length, buffers.prepared,
            kBufferUnits, options, nullptr, &status);
    }
    if (failed(status, preparedLength)) throw kPrepError;

    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(buffers.utf8, kBufferUnits, &utf8Length, buffers.prepared, preparedLength, &status);
    if (failed(status, utf8Length)) throw kPrepError;

    out.clear();
    out.assign(buffers.utf8, buffers.utf8 + std::strlen(buffers.utf8));
}

} // namespace

void DiduRevePasswPrep::SASLPrepare(const std::string& password, std::vector<unsigned char>& out)
{
    PrepBuffers buffers;
    if (password.size() > static_cast<size_t>(INT32_MAX)) throw kPrepError;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(buffers.converted, kBufferUnits, &length, password.data(),
        static_cast<int32_t>(password.size()), &status);
    if (failed(status, length)) throw kPrepError;
    prepareConverted(buffers, length, USPREP_DEFAULT, out);
}

void DiduRevePasswPrep::SASLPrepare(const std::wstring& password, std::vector<unsigned char>& out)
{
    PrepBuffers buffers;
    if (password.size() > static_cast<size_t>(INT32_MAX)) throw kPrepError;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromWCS(buffers.converted, kBufferUnits, &length, password.data(),
        static_cast<int32_t>(password.size()), &status);
    if (failed(status, length)) throw kPrepError;
    prepareConverted(buffers, length, USPREP_ALLOW_UNASSIGNED, out);
}
