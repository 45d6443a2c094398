// Small helpers shared by the object-model tests.
#pragma once

#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfNumber.h"

#include <initializer_list>
#include <string>

namespace model_test {

// A byte string from a list of byte values.
inline std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// What an element appends to an output text.
inline std::string written(const PdfElem& e, PdfDocumentContext* engine = nullptr)
{
    std::string out;
    e.producePdfCharacterSequence(&out, engine);
    return out;
}

// A number that counts its own destruction, to see who frees what.
class Probe : public PdfNumber {
public:
    Probe(int v, int* deaths) : PdfNumber(v), deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }

private:
    int* deaths_;
};

} // namespace model_test
