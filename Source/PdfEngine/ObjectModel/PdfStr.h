// PDF string (ISO 32000-1, 7.3.4): bytes written as a literal string with escapes
// or as a hexadecimal string, encrypted with the current object's key while the
// document being written is encrypted. Text given as a wide string is held as
// UTF-16BE with a byte-order mark.
#pragma once

#include "ObjectModel/PdfElem.h"

#include <string>

class PdfStr : public PdfElem {
public:
    // Lower-case hexadecimal digits used by appendHex.
    static constexpr char bytes[] = "0123456789abcdef";

    PdfStr();
    explicit PdfStr(const std::string& data);
    // FE FF, then the text in UTF-16BE (a surrogate pair for a character above
    // U+FFFF; U+FFFD for a value UTF-16 cannot hold). encoding is stored as given.
    PdfStr(const std::wstring& text, const std::string& encoding);

    // Number and generation of the object a string read from a file stands in.
    void SetObjNum(int number, int generation);
    void SetHexWriting(bool on) { hexWriting = on; }
    bool isHexWriting() const { return hexWriting; }
    const std::string& getEncoding() const { return encoding; }
    std::string takeCharContent() const { return data; }
    // The element text when it is not empty, else the bytes.
    const std::string& getContent() const override;
    // The text: UTF-16BE after the byte-order mark for "UnicodeBig" (surrogate pairs
    // joined, a lone surrogate as U+FFFD), else the bytes decoded as UTF-8; cut
    // before the first U+0000.
    std::wstring toUnicodeString() const;

    // "(", the bytes with \b \t \n \f \r \( \) \\ escapes, ")".
    static std::string EscStr(const std::string& data);
    // The byte as two lower-case hex digits, high half first.
    static void appendHex(std::string* out, char byte);

    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    using PdfElem::producePdfCharacterSequence;

protected:
    std::string data;
    std::string encoding;
    int objNumber = 0;
    int objGeneration = 0;
    bool hexWriting = false;
};
