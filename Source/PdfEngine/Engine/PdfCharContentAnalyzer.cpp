#include "Engine/PdfCharContentAnalyzer.h"

#include "ObjectModel/StringFunctions.h"

#include <climits>
#include <utility>

namespace {

// Entry c + 1 for c = -1 .. 255. True for the end of input (-1), NUL, TAB, LF, FF,
// CR, SP and % ( ) / < > [ ] (ISO 32000-1, 7.2.2, tables 1 and 2; VT is not one).
struct DelimTable {
    bool v[257];
    constexpr DelimTable() : v()
    {
        v[0] = true;
        const char list[] = {0, 9, 10, 12, 13, 32, '%', '(', ')', '/', '<', '>', '[', ']'};
        for (char c : list)
            v[static_cast<unsigned char>(c) + 1] = true;
    }
};
constexpr DelimTable kDelims;

bool isOctal(int c)
{
    return c >= '0' && c <= '7';
}
bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const bool PdfCharContentAnalyzer::delims[257] = {
#define D(i) kDelims.v[i]
#define D8(i) D(i), D(i + 1), D(i + 2), D(i + 3), D(i + 4), D(i + 5), D(i + 6), D(i + 7)
#define D64(i) D8(i), D8(i + 8), D8(i + 16), D8(i + 24), D8(i + 32), D8(i + 40), D8(i + 48), D8(i + 56)
    D64(0), D64(64), D64(128), D64(192), D(256)
#undef D64
#undef D8
#undef D
};

int PdfCharContentAnalyzer::getHex(int c)
{
    return hexDigitValue(c);
}

PdfCharContentAnalyzer::PdfCharContentAnalyzer(const std::string& bytes)
{
    if (bytes.size() > MAX_INPUT_SIZE)
        throw "PdfCharContentAnalyzer::PdfCharContentAnalyzer ::: input too large";
    input = bytes;
}

PdfCharContentAnalyzer::PdfCharContentAnalyzer(std::string&& bytes)
{
    if (bytes.size() > MAX_INPUT_SIZE)
        throw "PdfCharContentAnalyzer::PdfCharContentAnalyzer ::: input too large";
    input = std::move(bytes);
}

// ---- byte access ----

int PdfCharContentAnalyzer::read()
{
    if (position < 0 || static_cast<size_t>(position) >= input.size()) return -1;
    return static_cast<unsigned char>(input[position++]);
}

void PdfCharContentAnalyzer::BackOnePosition()
{
    if (position > 0) --position;
}

void PdfCharContentAnalyzer::giveBack(int c)
{
    if (c != -1) BackOnePosition();
}

int PdfCharContentAnalyzer::Seek(int pos)
{
    if (pos < 0 || static_cast<size_t>(pos) >= input.size()) return -1;
    position = pos;
    return pos;
}

std::string PdfCharContentAnalyzer::ReadString(int n)
{
    if (n <= 0 || position < 0 || static_cast<size_t>(position) >= input.size()) return std::string();
    size_t avail = input.size() - static_cast<size_t>(position);
    size_t take = static_cast<size_t>(n) < avail ? static_cast<size_t>(n) : avail;
    std::string out = input.substr(static_cast<size_t>(position), take);
    position += static_cast<int32_t>(take);
    return out;
}

void PdfCharContentAnalyzer::ReadFully(std::string& buf) const
{
    if (position < 0 || static_cast<size_t>(position) >= input.size()) {
        buf.clear();
        return;
    }
    size_t avail = input.size() - static_cast<size_t>(position);
    size_t take = buf.size() < avail ? buf.size() : avail;
    buf.assign(input, static_cast<size_t>(position), take);
}

bool PdfCharContentAnalyzer::readLineSegment(std::string& buf)
{
    const size_t n = buf.size();
    size_t stored = 0;
    bool endOfLine = false;
    bool endOfInput = false;

    // A CR ends the line; an LF right after it belongs to the same line end.
    auto takeLineEndAfterCR = [this]() {
        int here = position;
        int d = read();
        if (d != '\n' && d != -1) Seek(here);
    };

    if (n > 0) {
        int c;
        do {
            c = read();
        } while (c != -1 && isWhitespace(static_cast<char>(c)));
        for (;;) {
            if (c == -1) {
                endOfInput = endOfLine = true;
                break;
            }
            if (c == '\n') {
                endOfLine = true;
                break;
            }
            if (c == '\r') {
                takeLineEndAfterCR();
                endOfLine = true;
                break;
            }
            buf[stored++] = static_cast<char>(c);
            if (stored == n) break;
            c = read();
        }
    }
    if (!endOfLine) {
        // The buffer is full (or has no room at all): drop the rest of the line.
        for (;;) {
            int c = read();
            if (c == -1) {
                endOfInput = true;
                break;
            }
            if (c == '\n') break;
            if (c == '\r') {
                takeLineEndAfterCR();
                break;
            }
        }
    }
    if (endOfInput && stored == 0) return false;
    if (n - stored >= 2) {
        buf[stored] = ' ';
        buf[stored + 1] = 'X';
    }
    return true;
}

std::string_view PdfCharContentAnalyzer::Slice(int pos, long long n) const
{
    if (n <= 0 || pos < 0 || static_cast<size_t>(pos) >= input.size()) return std::string_view();
    const size_t avail = input.size() - static_cast<size_t>(pos);
    const size_t take = static_cast<unsigned long long>(n) < avail ? static_cast<size_t>(n) : avail;
    return std::string_view(input.data() + pos, take);
}

int PdfCharContentAnalyzer::Find(const std::string& text) const
{
    size_t at = input.find(text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// ---- tokens ----

bool PdfCharContentAnalyzer::isWhitespace(char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

int PdfCharContentAnalyzer::toInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && isDigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

int PdfCharContentAnalyzer::IntValue() const
{
    return toInt(token);
}

bool PdfCharContentAnalyzer::nextToken()
{
    token.clear();
    int c;
    do {
        c = read();
    } while (c != -1 && isWhitespace(static_cast<char>(c)));
    if (c == -1) return false;

    std::string text;
    switch (c) {
    case '%':
        tokenType = TK_COMMENT;
        do {
            c = read();
        } while (c != -1 && c != '\n' && c != '\r');
        break;

    case '(': {
        tokenType = TK_STRING;
        hexString = false;
        int depth = 0;
        for (;;) {
            c = read();
            if (c == -1) throw "PdfCharContentAnalyzer::nextToken ::: parsing error";
            if (c == '(') {
                ++depth;
                text += '(';
            } else if (c == ')') {
                if (--depth == -1) break;
                text += ')';
            } else if (c == '\\') {
                int e = read();
                switch (e) {
                case -1: throw "PdfCharContentAnalyzer::nextToken ::: parsing error";
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                case 't': text += '\t'; break;
                case 'b': text += '\b'; break;
                case 'f': text += '\f'; break;
                case '\r': {
                    // Line continuation: backslash CR [LF].
                    int d = read();
                    if (d != '\n') giveBack(d);
                    break;
                }
                case '\n': break; // line continuation
                default:
                    if (isOctal(e)) {
                        int v = e - '0';
                        int d = read();
                        if (isOctal(d)) {
                            v = v * 8 + (d - '0');
                            d = read();
                            if (isOctal(d))
                                v = v * 8 + (d - '0');
                            else
                                giveBack(d);
                        } else {
                            giveBack(d);
                        }
                        text += static_cast<char>(v & 0xFF);
                    } else {
                        // "(", ")", backslash and every unknown escape: the byte itself.
                        text += static_cast<char>(e);
                    }
                }
            } else if (c == '\r') {
                // An unescaped end of line inside a string reads as one LF.
                int d = read();
                if (d == -1) throw "PdfCharContentAnalyzer::nextToken ::: parsing error";
                if (d != '\n') giveBack(d);
                text += '\n';
            } else {
                text += static_cast<char>(c);
            }
        }
        break;
    }

    case '/':
        tokenType = TK_NAME;
        for (;;) {
            c = read();
            if (delims[c + 1]) {
                giveBack(c);
                break;
            }
            if (c == '#') {
                int hi = getHex(read());
                int lo = getHex(read());
                text += static_cast<char>((hi * 16 + lo) & 0xFF);
            } else {
                text += static_cast<char>(c);
            }
        }
        break;

    case '<': {
        int v1 = read();
        if (v1 == '<') {
            tokenType = TK_START_DIC;
            break;
        }
        tokenType = TK_STRING;
        hexString = true;
        for (;;) {
            while (v1 != -1 && isWhitespace(static_cast<char>(v1)))
                v1 = read();
            if (v1 == '>') break;
            int hi = getHex(v1);
            if (hi < 0) throw "PdfCharContentAnalyzer::nextToken :: parsing error";
            int v2 = read();
            while (v2 != -1 && isWhitespace(static_cast<char>(v2)))
                v2 = read();
            if (v2 == '>') {
                text += static_cast<char>(hi << 4);
                break;
            }
            int lo = getHex(v2);
            if (lo < 0) throw "PdfCharContentAnalyzer::nextToken :: parsing error";
            text += static_cast<char>(hi * 16 + lo);
            v1 = read();
        }
        break;
    }

    case '>':
        if (read() != '>') throw "PdfCharContentAnalyzer::nextToken ::: unexpected char '>'";
        tokenType = TK_END_DIC;
        break;

    case '[': tokenType = TK_START_ARRAY; break;
    case ']': tokenType = TK_END_ARRAY; break;

    default:
        if (c == '-' || c == '+' || c == '.' || isDigit(c)) {
            tokenType = TK_NUMBER;
            text += static_cast<char>(c);
            for (;;) {
                c = read();
                if (!(isDigit(c) || c == '.')) {
                    giveBack(c);
                    break;
                }
                text += static_cast<char>(c);
            }
        } else {
            tokenType = TK_OTHER;
            text += static_cast<char>(c);
            for (;;) {
                c = read();
                if (delims[c + 1]) {
                    giveBack(c);
                    break;
                }
                text += static_cast<char>(c);
            }
        }
        break;
    }
    if (!text.empty()) token.swap(text);
    return true;
}

void PdfCharContentAnalyzer::nextValidToken()
{
    int level = 0;
    std::string n1, n2;
    int32_t afterFirst = 0;
    for (;;) {
        if (!nextToken()) throw "PdfCharContentAnalyzer::nextValidToken ::: unexpected eof";
        if (tokenType == TK_COMMENT) continue;
        if (level == 0) {
            if (tokenType != TK_NUMBER) return;
            afterFirst = position;
            n1 = token;
            level = 1;
        } else if (level == 1) {
            if (tokenType != TK_NUMBER) break;
            n2 = token;
            level = 2;
        } else {
            if (tokenType == TK_OTHER && token == "R") {
                tokenType = TK_REF;
                reference = toInt(n1);
                generation = toInt(n2);
                return;
            }
            break;
        }
    }
    // Not a reference: the result is the first number alone.
    position = afterFirst;
    tokenType = TK_NUMBER;
    token = n1;
}

// ---- file landmarks ----

int PdfCharContentAnalyzer::getStartxref()
{
    const int len = length();
    const int w = len < 1024 ? len : 1024;
    Seek(len - w);
    std::string window = ReadString(1024);
    // The last "startxref" is the one of the newest revision: an incremental update
    // appended after an older one puts both in the last 1024 bytes when it is small.
    size_t at = window.rfind("startxref");
    if (at == std::string::npos) return -1;
    return static_cast<int>(at) + (len - w);
}

char PdfCharContentAnalyzer::checkPDFHeader()
{
    Seek(0);
    std::string window = ReadString(1024);
    size_t at = window.find("%PDF-");
    if (at == std::string::npos) return static_cast<char>(0xFF);
    position = static_cast<int32_t>(at);
    // "%PDF-1.x": the version digit is the byte 7 places after the '%'; a header cut
    // off before it is no header.
    if (at + 7 >= input.size()) return static_cast<char>(0xFF);
    return input[at + 7];
}

int* PdfCharContentAnalyzer::checkObjectStart(const std::string& bytes)
{
    try {
        PdfCharContentAnalyzer t(bytes);
        if (!t.nextToken() || t.tokenType != TK_NUMBER) return nullptr;
        int n = toInt(t.token);
        if (!t.nextToken() || t.tokenType != TK_NUMBER) return nullptr;
        int g = toInt(t.token);
        if (!t.nextToken() || t.token != "obj") return nullptr;
        return new int[2]{n, g};
    } catch (...) {
        return nullptr;
    }
}
