#include "ObjectModel/UtfConverter.h"

#include "ObjectModel/ConvertUTF.h"

#include <vector>

static_assert(sizeof(wchar_t) == sizeof(UTF32), "wide characters are 32-bit code points");

std::string UtfConverter::ToUtf8(const std::wstring& text)
{
    const size_t n = text.size();
    std::string buffer(4 * n + 1, '\0');
    const UTF32* source = reinterpret_cast<const UTF32*>(text.data());
    UTF8* target = reinterpret_cast<UTF8*>(&buffer[0]);
    ConversionResult r
        = ConvertUTF32toUTF8(&source, source + n, &target, target + buffer.size(), strictConversion);
    if (r != conversionOK) return std::string();
    return buffer;
}

std::wstring UtfConverter::FromUtf8(const std::string& text)
{
    const size_t n = text.size();
    std::wstring buffer(n + 1, L'\0');
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF32* target = reinterpret_cast<UTF32*>(&buffer[0]);
    ConversionResult r = ConvertUTF8toUTF32(&source, source + n, &target, target + n, strictConversion);
    if (r != conversionOK) return std::wstring();
    return buffer;
}

std::string UtfConverter::Utf8Text(const std::wstring& text)
{
    const std::string converted = ToUtf8(text);
    return std::string(converted.c_str());
}

std::wstring UtfConverter::WideText(const std::string& text)
{
    const std::wstring converted = FromUtf8(text);
    return std::wstring(converted.c_str());
}
