#include "ObjectModel/PdfFunc.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>

namespace {

// The operators of the calculator language (ISO 32000-1, Table 42).
const std::set<std::string>& calculatorOperators()
{
    static const std::set<std::string> operators = {"abs", "add", "atan", "ceiling", "cos", "cvi", "cvr",
        "div", "exp", "floor", "idiv", "ln", "log", "mod", "mul", "neg", "round", "sin", "sqrt", "sub",
        "truncate", "and", "bitshift", "eq", "false", "ge", "gt", "le", "lt", "ne", "not", "or", "true",
        "xor", "if", "ifelse", "copy", "dup", "exch", "index", "pop", "roll"};
    return operators;
}

// Largest exponent and integer part accepted in a program's numbers: PDF readers
// hold reals in single precision, whose range ends near 3.4e38 (ISO 32000-1,
// Annex C).
const long MAX_EXPONENT = 64;
const long MAX_INTEGER_DIGITS = 38;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number of the program (PostScript syntax without radix numbers: a sign, digits
// with at most one point and at least one digit, an optional exponent) in the text
// PDF readers accept: an integer that fits 32 bits as a decimal integer, any other
// number in the library's fixed-point text (digits, a point, the fraction without
// trailing zeros), shifted exactly from its exponent form. *number tells whether
// the token is a number at all.
std::string numberText(const std::string& t, bool* number)
{
    *number = false;
    size_t i = 0;
    std::string sign;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) sign = t[i++] == '-' ? "-" : "";
    std::string digits;
    long point = -1; // digits before the point
    for (; i < t.size(); ++i) {
        if (isDigit(t[i]))
            digits += t[i];
        else if (t[i] == '.' && point < 0)
            point = static_cast<long>(digits.size());
        else
            break;
    }
    if (digits.empty()) return "";
    bool real = point >= 0;
    if (point < 0) point = static_cast<long>(digits.size());
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        real = true;
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        size_t expDigits = 0;
        for (; i < t.size() && isDigit(t[i]); ++i, ++expDigits)
            if (exponent <= MAX_EXPONENT) exponent = exponent * 10 + (t[i] - '0');
        if (expDigits == 0) return "";
        if (negative) exponent = -exponent;
    }
    if (i != t.size()) return "";
    *number = true;

    // Leading zeros carry nothing; the point then moves with them.
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    point -= static_cast<long>(lead);
    if (digits.empty()) return real ? sign + "0." : "0";
    point += exponent;
    if (exponent > MAX_EXPONENT || exponent < -MAX_EXPONENT || point > MAX_INTEGER_DIGITS)
        throw "PdfFunc::type4 ::: number out of range in the calculator program";

    std::string whole, fraction;
    if (point <= 0) {
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        whole = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole.empty()) whole = "0";
    // PostScript reads an integer beyond the integer range as a real.
    if (!real
        && (whole.size() < 10
            || (whole.size() == 10 && whole <= (sign.empty() ? "2147483647" : "2147483648"))))
        return sign + whole;
    return sign + whole + "." + fraction;
}

// PostScript white space (PLRM 3.2.2).
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// code as one procedure of the calculator language.
std::string calculatorProgram(const std::string& code)
{
    std::vector<std::string> tokens;
    int depth = 0;
    for (size_t i = 0; i < code.size();) {
        char c = code[i];
        if (isWhiteSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < code.size() && code[i] != '\n' && code[i] != '\r')
                ++i;
        } else if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            if (depth < 0) throw "PdfFunc::type4 ::: unbalanced braces in the calculator program";
            tokens.emplace_back(1, c);
            ++i;
        } else {
            size_t end = i;
            while (end < code.size() && !isWhiteSpace(code[end]) && code[end] != '{' && code[end] != '}'
                && code[end] != '%')
                ++end;
            std::string word = code.substr(i, end - i);
            i = end;
            bool number = false;
            std::string text = numberText(word, &number);
            if (number)
                tokens.push_back(text);
            else if (calculatorOperators().count(word) != 0)
                tokens.push_back(word);
            else
                throw "PdfFunc::type4 ::: unknown word in the calculator program";
        }
    }
    if (depth != 0) throw "PdfFunc::type4 ::: unbalanced braces in the calculator program";

    // One procedure already when the first brace closes at the last token.
    bool enclosed = false;
    if (!tokens.empty() && tokens.front() == "{") {
        int level = 0;
        size_t closing = 0;
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k] == "{") ++level;
            if (tokens[k] == "}" && --level == 0) {
                closing = k;
                break;
            }
        }
        enclosed = closing == tokens.size() - 1;
    }
    if (!enclosed) {
        tokens.insert(tokens.begin(), "{");
        tokens.push_back("}");
    }
    std::string program;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (k > 0 && tokens[k - 1] != "{" && tokens[k] != "}") program += ' ';
        program += tokens[k];
    }
    return program;
}

// Bits the sample table of a sampled function needs, or -1 when the count does not
// fit 64 bits.
int64_t sampleBits(const std::vector<int>& size, size_t outputs, int bitsPerSample)
{
    const int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t bits = bitsPerSample;
    for (int s : size) {
        if (bits > limit / s) return -1;
        bits *= s;
    }
    if (outputs != 0 && bits > limit / static_cast<int64_t>(outputs)) return -1;
    return bits * static_cast<int64_t>(outputs);
}

void checkSampled(const std::vector<float>& domain, const std::vector<float>& range,
    const std::vector<int>& size, int bitsPerSample, const std::string& data)
{
    // ISO 32000-1, Table 39: the sample sizes a sampled function may have.
    static const std::set<int> sampleSizes = {1, 2, 4, 8, 12, 16, 24, 32};
    if (sampleSizes.count(bitsPerSample) == 0) throw "PdfFunc::type0 ::: unsupported BitsPerSample";
    if (size.empty() || domain.size() != 2 * size.size())
        throw "PdfFunc::type0 ::: Domain and Size do not have one pair and one entry per input";
    for (int s : size)
        if (s < 1) throw "PdfFunc::type0 ::: every Size entry must be positive";
    if (range.empty() || range.size() % 2 != 0)
        throw "PdfFunc::type0 ::: Range must hold one pair per output";
    int64_t bits = sampleBits(size, range.size() / 2, bitsPerSample);
    if (bits < 0 || static_cast<uint64_t>(data.size()) < (static_cast<uint64_t>(bits) + 7) / 8)
        throw "PdfFunc::type0 ::: the sample table is shorter than Size, Range and BitsPerSample require";
}

// The data of sampled and calculator functions, compressed; the stream's own
// entries come before those of the function.
PdfStream* compressed(const std::string& data)
{
    std::unique_ptr<PdfStream> stream(new PdfStream(data));
    stream->zip();
    return stream.release();
}

} // namespace

PdfFunc::PdfFunc(PdfDocumentContext* e) : engine(e) {}

PdfFunc::~PdfFunc()
{
    if (reference == nullptr)
        PdfElem::release(dictionary);
    else
        PdfElem::release(reference);
}

std::unique_ptr<PdfFunc> PdfFunc::make(
    PdfDocumentContext* engine, PdfFrame* dict, int type, const std::vector<float>& domain)
{
    std::unique_ptr<PdfFrame> owned(dict);
    std::unique_ptr<PdfFunc> f(new PdfFunc(engine));
    f->dictionary = owned.release();
    dict->Ins(PdfIdentifier::FUNCTIONTYPE, new PdfNumber(type));
    dict->Ins(PdfIdentifier::DOMAINF, new PdfArr(domain));
    return f;
}

PdfFunc* PdfFunc::type0(PdfDocumentContext* engine, const std::vector<float>& domain,
    const std::vector<float>& range, const std::vector<int>& size, int bitsPerSample, int order,
    const std::vector<float>& encode, const std::vector<float>& decode, const std::string& data)
{
    checkSampled(domain, range, size, bitsPerSample, data);
    std::unique_ptr<PdfFunc> f = make(engine, compressed(data), 0, domain);
    PdfFrame* dict = f->dictionary;
    dict->Ins(PdfIdentifier::RANGE, new PdfArr(range));
    dict->Ins(PdfIdentifier::SIZE, new PdfArr(size));
    dict->Ins(PdfIdentifier::BITSPERSAMPLE, new PdfNumber(bitsPerSample));
    if (order != 1) dict->Ins(PdfIdentifier::ORDER, new PdfNumber(order));
    if (!encode.empty()) dict->Ins(PdfIdentifier::ENCODE, new PdfArr(encode));
    if (!decode.empty()) dict->Ins(PdfIdentifier::DECODE, new PdfArr(decode));
    return f.release();
}

PdfFunc* PdfFunc::type2(PdfDocumentContext* engine, const std::vector<float>& domain,
    const std::vector<float>& range, const std::vector<float>& c0, const std::vector<float>& c1, float n)
{
    std::unique_ptr<PdfFunc> f = make(engine, new PdfFrame(), 2, domain);
    PdfFrame* dict = f->dictionary;
    if (!range.empty()) dict->Ins(PdfIdentifier::RANGE, new PdfArr(range));
    if (!c0.empty()) dict->Ins(PdfIdentifier::C0, new PdfArr(c0));
    if (!c1.empty()) dict->Ins(PdfIdentifier::C1, new PdfArr(c1));
    dict->Ins(PdfIdentifier::N, new PdfNumber(n));
    return f.release();
}

PdfFunc* PdfFunc::type3(PdfDocumentContext* engine, const std::vector<float>& domain,
    const std::vector<float>& range, const std::vector<PdfFunc*>& functions, const std::vector<float>& bounds,
    const std::vector<float>& encode)
{
    for (PdfFunc* sub : functions)
        if (sub == nullptr) throw "PdfFunc::type3 ::: no function given";
    std::unique_ptr<PdfFunc> f = make(engine, new PdfFrame(), 3, domain);
    PdfFrame* dict = f->dictionary;
    if (!range.empty()) dict->Ins(PdfIdentifier::RANGE, new PdfArr(range));
    PdfArr* list = new PdfArr();
    dict->Ins(PdfIdentifier::FUNCTIONS, list);
    for (PdfFunc* sub : functions)
        list->Ins(sub->getReference());
    dict->Ins(PdfIdentifier::BOUNDS, new PdfArr(bounds));
    dict->Ins(PdfIdentifier::ENCODE, new PdfArr(encode));
    return f.release();
}

PdfFunc* PdfFunc::type4(PdfDocumentContext* engine, const std::vector<float>& domain,
    const std::vector<float>& range, const std::string& code)
{
    std::unique_ptr<PdfFunc> f = make(engine, compressed(calculatorProgram(code)), 4, domain);
    f->dictionary->Ins(PdfIdentifier::RANGE, new PdfArr(range));
    return f.release();
}

PdfEngineRef* PdfFunc::getReference()
{
    if (reference == nullptr) {
        try {
            if (engine == nullptr || dictionary == nullptr) throw "no document";
            reference = engine->AddToBody(dictionary);
        } catch (...) {
            throw "PdfFunc::getReference ::: error while getting indirect ref";
        }
    }
    PdfElem::share(reference);
    return reference;
}
