#include "ObjectModel/PdfArr.h"

#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"

PdfArr::PdfArr() : PdfElem(ELEM_ARRAY) {}

PdfArr::PdfArr(PdfElem* first) : PdfElem(ELEM_ARRAY)
{
    elements.push_back(first);
}

PdfArr::PdfArr(std::initializer_list<int> values) : PdfElem(ELEM_ARRAY)
{
    Ins(values);
}

PdfArr::PdfArr(const std::vector<int>& values) : PdfElem(ELEM_ARRAY)
{
    Ins(values);
}

PdfArr::PdfArr(std::initializer_list<float> values) : PdfElem(ELEM_ARRAY)
{
    for (float v : values)
        elements.push_back(new PdfNumber(v));
}

PdfArr::PdfArr(const std::vector<float>& values) : PdfElem(ELEM_ARRAY)
{
    for (float v : values)
        elements.push_back(new PdfNumber(v));
}

PdfArr::~PdfArr()
{
    for (PdfElem* e : elements)
        PdfElem::release(e);
}

bool PdfArr::Ins(PdfElem* e)
{
    elements.push_back(e);
    return true;
}

bool PdfArr::Ins(std::initializer_list<int> values)
{
    for (int v : values)
        elements.push_back(new PdfNumber(v));
    return true;
}

bool PdfArr::Ins(const std::vector<int>& values)
{
    for (int v : values)
        elements.push_back(new PdfNumber(v));
    return true;
}

void PdfArr::remove(int i)
{
    elements.erase(elements.begin() + i);
}

bool PdfArr::Has(const PdfElem* e) const
{
    if (e == nullptr) return false;
    for (const PdfElem* x : elements) {
        if (x != nullptr && x->getType() == e->getType() && x->getContent() == e->getContent()) return true;
    }
    return false;
}

void PdfArr::producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const
{
    if (out == nullptr) return;
    out->push_back('[');
    bool first = true;
    for (const PdfElem* e : elements) {
        const PdfElem* v = e != nullptr ? e : &PdfNilRef::PDFNILLREF;
        if (!first && needsBlankBefore(*v)) out->push_back(' ');
        v->producePdfCharacterSequence(out, engine);
        first = false;
    }
    out->push_back(']');
}

std::string PdfArr::producePdfCharacterSequence() const
{
    std::string s = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) s += ", ";
        const PdfElem* v = elements[i] != nullptr ? elements[i] : &PdfNilRef::PDFNILLREF;
        s += v->producePdfCharacterSequence();
    }
    s += "]";
    return s;
}
