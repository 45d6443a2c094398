#include "ObjectModel/PdfNumber.h"

#include "ObjectModel/StringFunctions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A value truncated toward zero and clamped to the 32-bit range (NaN gives 0).
int truncateToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

PdfNumber::PdfNumber(int v) : PdfElem(ELEM_NUMBER), value(v)
{
    char buf[ITOA_BUFFER_SIZE];
    itoa(v, buf, 10);
    text = buf;
}

PdfNumber::PdfNumber(unsigned int v) : PdfElem(ELEM_NUMBER), value(v)
{
    text = std::to_string(v);
}

PdfNumber::PdfNumber(unsigned long v) : PdfElem(ELEM_NUMBER), value(static_cast<double>(v))
{
    text = std::to_string(v);
}

PdfNumber::PdfNumber(float v) : PdfElem(ELEM_NUMBER), value(static_cast<double>(v))
{
    setRealText();
}

PdfNumber::PdfNumber(double v) : PdfElem(ELEM_NUMBER), value(v)
{
    setRealText();
}

PdfNumber::PdfNumber(const std::string& s) : PdfElem(ELEM_NUMBER, s), value(std::atof(s.c_str())) {}

int PdfNumber::IntValue() const
{
    return truncateToInt(value);
}

void PdfNumber::Add(int n)
{
    value += n;
    setIntegerText();
}

void PdfNumber::Add(double d)
{
    value += d;
    setRealText();
}

void PdfNumber::setRealText()
{
    char buf[gcvt1BufferSize(20)];
    gcvt1(value, 20, buf);
    text = buf;
}

void PdfNumber::setIntegerText()
{
    char buf[ITOA_BUFFER_SIZE];
    itoa(truncateToInt(value), buf, 10);
    text = buf;
}
