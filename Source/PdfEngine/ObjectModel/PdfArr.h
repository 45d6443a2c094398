// PDF array: an ordered list of owned elements, written between square brackets.
#pragma once

#include "ObjectModel/PdfElem.h"

#include <initializer_list>
#include <string>
#include <vector>

class PdfArr : public PdfElem {
public:
    PdfArr();
    explicit PdfArr(PdfElem* first);           // owned
    PdfArr(std::initializer_list<int> values); // integer numbers
    explicit PdfArr(const std::vector<int>& values);
    PdfArr(std::initializer_list<float> values); // single-precision reals
    explicit PdfArr(const std::vector<float>& values);
    PdfArr(const PdfArr&) = delete;
    PdfArr& operator=(const PdfArr&) = delete;
    // Deletes every element (index order).
    ~PdfArr() override;

    // Appends e (owned from now on; may be null, written as null). Returns true.
    bool Ins(PdfElem* e);
    bool Ins(std::initializer_list<int> values);
    bool Ins(const std::vector<int>& values);
    // Takes slot i out (later slots shift down); the element is the caller's.
    void remove(int i);
    // Slot i; a replaced pointer is not deleted.
    PdfElem*& operator[](int i) { return elements[static_cast<size_t>(i)]; }
    PdfElem* operator[](int i) const { return elements[static_cast<size_t>(i)]; }
    int size() const { return static_cast<int>(elements.size()); }
    // True when a slot holds an element of e's type whose getContent() equals e's.
    bool Has(const PdfElem* e) const;

    // "[", the elements with one blank before each later one that is not a string,
    // name, array or dictionary, "]".
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    // "[", the display texts separated by ", ", "]".
    std::string producePdfCharacterSequence() const override;

protected:
    std::vector<PdfElem*> elements;
};
