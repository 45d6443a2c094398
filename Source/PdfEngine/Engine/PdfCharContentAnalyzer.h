// PdfCharContentAnalyzer: the lexical layer of the PDF reader.
//
// Holds a whole PDF file as one narrow string, keeps a read position in it and cuts
// the bytes at that position into PDF tokens (ISO 32000-1, 7.2 and 7.3): numbers,
// literal and hexadecimal strings, names, comments, the bracket tokens "[", "]",
// "<<", ">>", other keywords, and (in nextValidToken) indirect references
// "N G R" folded into one token.
//
// Every read stays inside the input: positions are 32-bit, so an input longer than
// a 32-bit position can address is refused by the constructor (C-string exception).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class PdfCharContentAnalyzer {
public:
    // Token types left in tokenType by nextToken / nextValidToken.
    enum TokenType {
        TK_NUMBER = 1,
        TK_STRING = 2,
        TK_NAME = 3,
        TK_COMMENT = 4,
        TK_START_ARRAY = 5,
        TK_END_ARRAY = 6,
        TK_START_DIC = 7,
        TK_END_DIC = 8,
        TK_REF = 9,
        TK_OTHER = 10
    };

    // Largest input the 32-bit position can address.
    static const size_t MAX_INPUT_SIZE = 0x7FFFFFFF;

    // delims[c + 1] for c = -1 (end of input) .. 255: true for the end of input, the
    // PDF whitespace NUL TAB LF FF CR SP and the delimiters % ( ) / < > [ ].
    static const bool delims[257];

    // Hex-digit value of c: 0..9 for '0'..'9', 10..15 for 'A'..'F' and 'a'..'f',
    // -1 for anything else.
    static int getHex(int c);

    // A private copy of bytes; throws when bytes is longer than MAX_INPUT_SIZE.
    explicit PdfCharContentAnalyzer(const std::string& bytes);
    // Takes bytes over without copying them (a whole file is held once).
    explicit PdfCharContentAnalyzer(std::string&& bytes);
    PdfCharContentAnalyzer(const PdfCharContentAnalyzer& other) = default;
    PdfCharContentAnalyzer& operator=(const PdfCharContentAnalyzer& other) = default;
    PdfCharContentAnalyzer(PdfCharContentAnalyzer&& other) noexcept = default;
    PdfCharContentAnalyzer& operator=(PdfCharContentAnalyzer&& other) noexcept = default;
    ~PdfCharContentAnalyzer() = default;

    // ---- byte access ----
    // The byte at position (0..255) and advances; -1 at the end of the input.
    int read();
    // Moves position back by one; never below 0.
    void BackOnePosition();
    // Sets position to pos when 0 <= pos < length; otherwise -1 and no move.
    int Seek(int pos);
    int GetFilePointer() const { return position; }
    // Up to n bytes from position (fewer at the end); empty for n <= 0.
    std::string ReadString(int n);
    // buf = the bytes from position on, at most buf.size() of them; position kept.
    void ReadFully(std::string& buf) const;
    // Reads one line into buf's existing bytes (buf's size is never changed).
    bool readLineSegment(std::string& buf);
    // Up to n bytes from pos (fewer at the end), as a view into the input: valid
    // while the tokeniser lives and is not assigned. Empty when pos is outside the
    // input or n <= 0. position is not used or moved.
    std::string_view Slice(int pos, long long n) const;
    // Index of the first occurrence of text in the whole input, or -1.
    int Find(const std::string& text) const;
    // Number of bytes of the input.
    int length() const { return static_cast<int>(input.size()); }

    // ---- tokens ----
    bool nextToken();
    void nextValidToken();
    int GetTokenType() const { return tokenType; }
    std::string GetStringValue() const { return token; }
    // The token text as by atoi: optional sign and leading decimal digits.
    int IntValue() const;
    bool isHexString() const { return hexString; }
    int getReference() const { return reference; }
    int getGeneration() const { return generation; }
    static bool isWhitespace(char c);

    // ---- file landmarks ----
    // Offset of the last "startxref" within the last 1024 bytes, or -1.
    int getStartxref();
    // Finds "%PDF-" in the first 1024 bytes: position is set to its start and the
    // minor version digit (the byte 7 places after it) is returned; 0xFF when there
    // is no header, or when the input ends before the version digit.
    char checkPDFHeader();
    // {N, G} (new[]'d, owned by the caller) when bytes begin with "N G obj", else null.
    static int* checkObjectStart(const std::string& bytes);

private:
    // Gives back the byte just read (a read that met the end took nothing).
    void giveBack(int c);
    // Decimal conversion as atoi, saturated at the 32-bit limits.
    static int toInt(const std::string& text);

    std::string input;
    int32_t position = 0;
    std::string token;
    int32_t tokenType = 0;
    bool hexString = false;
    int32_t reference = 0;
    int32_t generation = 0;
};
