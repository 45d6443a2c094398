#include "ObjectModel/PdfNumber.h"

#include "ObjectModel/StringFunctions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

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
