// The parts of a text array: the words in order and, for each word, the number
// that follows it (a position adjustment in thousandths of text space, as in the
// operand of TJ, ISO 32000-1, 9.4.3). Index -1 holds a number that comes before
// the first word.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PdfNumber;

class PdfTxtArr {
public:
    typedef std::map<int32_t, double> Numbers;

    PdfTxtArr() = default;
    // words = [word], also when word is empty.
    explicit PdfTxtArr(const std::wstring& word);

    // Appends word unless it is empty.
    void Add(const std::wstring& word);
    // Adds value, converted to single precision, to the number of the last word;
    // nothing when value is 0 (a NaN is added like any other value).
    void Add(double value);
    // Adds the number's value, converted to single precision, to the number of the
    // last word, also when it is 0.
    void Add(const PdfNumber& number);
    // The number of the last word becomes value exactly.
    void replaceLastNumber(double value);
    // The last word becomes word; without any word, word becomes the first.
    void replaceLastWord(const std::wstring& word);
    // Copies of the words and the numbers.
    void getArrays(std::vector<std::wstring>& wordsOut, Numbers& numbersOut) const;

private:
    int32_t lastIndex() const { return static_cast<int32_t>(words.size()) - 1; }

    std::vector<std::wstring> words;
    Numbers adjustments;
};
