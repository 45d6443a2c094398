// The parts of a text array: words and the numbers that follow them.
#include "ObjectModel/PdfTxtArr.h"

#include "ObjectModel/PdfNumber.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Parts {
    std::vector<std::wstring> words;
    PdfTxtArr::Numbers numbers;
};

Parts partsOf(const PdfTxtArr& a)
{
    Parts p;
    a.getArrays(p.words, p.numbers);
    return p;
}

} // namespace

TEST(PdfTxtArr, WordsAndTheNumbersAfterThem)
{
    PdfTxtArr a;
    a.Add(-30.0); // before any word: index -1
    a.Add(std::wstring(L"Hello"));
    a.Add(std::wstring()); // an empty word is no word
    a.Add(0.0);            // nor is a zero an adjustment
    a.Add(-250.0);
    a.Add(std::wstring(L"world"));
    a.Add(0.1);
    a.Add(0.1);
    Parts p = partsOf(a);
    EXPECT_EQ(p.words, std::vector<std::wstring>({L"Hello", L"world"}));
    ASSERT_EQ(p.numbers.size(), 3u);
    EXPECT_EQ(p.numbers[-1], -30.0);
    EXPECT_EQ(p.numbers[0], -250.0);
    // Each addition is rounded to single precision first.
    EXPECT_EQ(p.numbers[1], 0.20000000298023224);

    a.replaceLastNumber(0.1);
    a.replaceLastWord(L"there");
    p = partsOf(a);
    EXPECT_EQ(p.numbers[1], 0.1) << "kept in double precision";
    EXPECT_EQ(p.words.back(), L"there");
}

TEST(PdfTxtArr, NumbersFromElementsAndOddValues)
{
    PdfTxtArr a(std::wstring(L""));
    Parts p = partsOf(a);
    EXPECT_EQ(p.words, std::vector<std::wstring>({L""})) << "the first word is kept even when empty";
    a.Add(PdfNumber(0)); // from an element a zero still makes an entry
    a.Add(PdfNumber(2.5));
    a.Add(std::nan(""));
    p = partsOf(a);
    ASSERT_EQ(p.numbers.size(), 1u);
    EXPECT_TRUE(std::isnan(p.numbers[0]));

    PdfTxtArr empty;
    empty.replaceLastWord(L"first"); // without words the word becomes the first
    EXPECT_EQ(partsOf(empty).words, std::vector<std::wstring>({L"first"}));
}
