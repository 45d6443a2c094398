#include "ObjectModel/CodePageConversion.h"

#include "ObjectModel/StringFunctions.h"

#include <climits>
#include <cstddef>
#include <iconv.h>

namespace {

std::string codePageName(int codePage)
{
    if (codePage == 0) return "UTF-8";
    char digits[ITOA_BUFFER_SIZE];
    itoa(codePage, digits, 10);
    return std::string("CP") + digits;
}

// The conversion handle, closed on every path.
class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle()
    {
        if (ok()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd; }

private:
    iconv_t cd;
};

// The worker in size_t arithmetic; outBytes >= 1 and the buffers are valid.
size_t convert(const char* in, size_t inBytes, char* out, size_t outBytes, const std::string& fromCode,
    const std::string& toCode)
{
    IconvHandle handle(toCode, fromCode);
    if (!handle.ok()) return 0;
    const size_t startRoom = outBytes - 1;
    size_t room = startRoom;
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inBytes;
    char* outPtr = out;
    // Stops at the end of the input, at the first invalid or incomplete sequence
    // or when the room is used up; what was converted up to there stays.
    iconv(handle.get(), &inPtr, &inLeft, &outPtr, &room);
    *outPtr = '\0';
    return startRoom - room;
}

int clampToInt(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

} // namespace

int simple_convert(
    const char* in, int inBytes, char* out, int outBytes, std::string fromCode, std::string toCode)
{
    if (outBytes < 1 || inBytes < 0 || out == nullptr || (in == nullptr && inBytes > 0)) return 0;
    return clampToInt(
        convert(in, static_cast<size_t>(inBytes), out, static_cast<size_t>(outBytes), fromCode, toCode));
}

int WideCharToMultiByte(
    int codePage, int, const wchar_t* in, int inChars, char* out, int outBytes, char*, bool*)
{
    if (outBytes < 1 || inChars < 0 || out == nullptr || (in == nullptr && inChars > 0)) return 0;
    return clampToInt(
        convert(reinterpret_cast<const char*>(in), static_cast<size_t>(inChars) * sizeof(wchar_t), out,
            static_cast<size_t>(outBytes), "WCHAR_T", codePageName(codePage)));
}

int MultiByteToWideChar(int codePage, int, const char* in, int inBytes, wchar_t* out, int outChars)
{
    if (outChars < 1 || inBytes < 0 || out == nullptr || (in == nullptr && inBytes > 0)) return 0;
    return clampToInt(convert(in, static_cast<size_t>(inBytes), reinterpret_cast<char*>(out),
        static_cast<size_t>(outChars) * sizeof(wchar_t), codePageName(codePage), "WCHAR_T"));
}
