// PDF number (integer or real). The constructor overload picks the text: an int 2
// writes "2", a double 2.0 writes "2." (fixed point, up to 20 decimals, trailing
// zeros removed down to the point); a number read from a file keeps its text.
#pragma once

#include "ObjectModel/PdfElem.h"

#include <string>

class PdfNumber : public PdfElem {
public:
    explicit PdfNumber(int value);
    explicit PdfNumber(unsigned int value);
    // Unsigned decimal of any length value (stream lengths, byte counts).
    explicit PdfNumber(unsigned long value);
    explicit PdfNumber(float value);
    explicit PdfNumber(double value);
    // The text is kept as given; the value is atof of it.
    explicit PdfNumber(const std::string& text);

    // The value truncated toward zero.
    int IntValue() const;
    double DoubleValue() const { return value; }
    // value += n; the text becomes the decimal of the new value truncated toward zero.
    void Add(int n);
    // value += d; the text becomes the fixed-point text of the new value.
    void Add(double d);

private:
    void setRealText();
    void setIntegerText();

    double value;
};
