#include "ObjectModel/PdfTxtArr.h"

#include "ObjectModel/PdfNumber.h"

PdfTxtArr::PdfTxtArr(const std::wstring& word) : words{word} {}

void PdfTxtArr::Add(const std::wstring& word)
{
    if (!word.empty()) words.push_back(word);
}

void PdfTxtArr::Add(double value)
{
    if (value == 0) return;
    adjustments[lastIndex()] += static_cast<float>(value);
}

void PdfTxtArr::Add(const PdfNumber& number)
{
    adjustments[lastIndex()] += static_cast<float>(number.DoubleValue());
}

void PdfTxtArr::replaceLastNumber(double value)
{
    adjustments[lastIndex()] = value;
}

void PdfTxtArr::replaceLastWord(const std::wstring& word)
{
    if (words.empty())
        words.push_back(word);
    else
        words.back() = word;
}

void PdfTxtArr::getArrays(std::vector<std::wstring>& wordsOut, Numbers& numbersOut) const
{
    wordsOut = words;
    numbersOut = adjustments;
}
