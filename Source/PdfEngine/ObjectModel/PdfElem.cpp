#include "ObjectModel/PdfElem.h"

#include "ObjectModel/ObjInitOrder.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/StringFunctions.h"

#include <utility>

// Static values, in construction order: every text before the instances that take
// their text from it (see ObjInitOrder.h for the order across files).
const std::string PdfElem::AdobePdfDocumentEncoding WYR_INIT_ELEM_TEXTS = "PDF";
const std::string PdfElem::UnicodeEncoding WYR_INIT_ELEM_TEXTS = "UnicodeBig";
const std::string PdfElem::nothing WYR_INIT_ELEM_TEXTS;
const std::string PdfBool::bTRUE WYR_INIT_ELEM_TEXTS = "true";
const std::string PdfBool::bFALSE WYR_INIT_ELEM_TEXTS = "false";
const PdfBool PdfBool::PDFTRUE WYR_INIT_ELEM_VALUES(true);
const PdfBool PdfBool::PDFFALSE WYR_INIT_ELEM_VALUES(false);
const std::string PdfNilRef::CONTENT WYR_INIT_ELEM_TEXTS = "null";
const PdfNilRef PdfNilRef::PDFNILLREF WYR_INIT_ELEM_VALUES;

// ---- PdfElem ----

PdfElem::PdfElem() : type(ELEM_NULL) {}

PdfElem::PdfElem(PdfElemType t) : type(t) {}

PdfElem::PdfElem(PdfElemType t, const std::string& s) : type(t), text(s) {}

PdfElem::PdfElem(PdfElemType t, std::string* s) : type(t)
{
    if (s != nullptr) {
        text = std::move(*s);
        s->clear();
    }
}

// A copy is held once, whatever the original's holders.
PdfElem::PdfElem(const PdfElem& other) : type(other.type), text(other.text) {}

PdfElem::~PdfElem() = default;

std::string PdfElem::producePdfCharacterSequence() const
{
    return text;
}

void PdfElem::producePdfCharacterSequence(std::string* out, PdfDocumentContext*) const
{
    if (out != nullptr) out->append(text);
}

size_t PdfElem::len() const
{
    return producePdfCharacterSequence().size();
}

const std::string& PdfElem::getContent() const
{
    return text;
}

void PdfElem::setContent(const std::string& s)
{
    text = s;
}

void PdfElem::moveContent(std::string* s)
{
    if (s == nullptr) {
        text.clear();
        return;
    }
    text = std::move(*s);
    s->clear();
}

void PdfElem::share(PdfElem* elem)
{
    if (elem != nullptr) ++elem->sharedHolders;
}

void PdfElem::release(PdfElem* elem)
{
    if (elem == nullptr) return;
    if (elem->sharedHolders > 0)
        --elem->sharedHolders;
    else
        delete elem;
}

// ---- PdfBool ----

PdfBool::PdfBool(bool v) : PdfElem(ELEM_BOOLEAN, v ? bTRUE : bFALSE), value(v) {}

PdfBool::PdfBool(const std::string& s) : PdfElem(ELEM_BOOLEAN, s), value(false)
{
    if (s == bTRUE)
        value = true;
    else if (s == bFALSE)
        value = false;
    else
        throw "PdfBool::PdfBool ::: input value should be 'true' or 'false'";
}

PdfBool::PdfBool(const PdfBool& other) : PdfElem(other), value(other.value) {}

std::string PdfBool::producePdfCharacterSequence() const
{
    return value ? bTRUE : bFALSE;
}

// ---- PdfNilRef ----

PdfNilRef::PdfNilRef() : PdfElem(ELEM_NULL, CONTENT) {}

// ---- PdfLiteral ----

PdfLiteral::PdfLiteral(const std::string& s) : PdfElem(ELEM_INDIRECT, s) {}

PdfLiteral::PdfLiteral(PdfElemType t, const std::string& s) : PdfElem(t, s) {}

void PdfLiteral::producePdfCharacterSequence(std::string* out, PdfDocumentContext*) const
{
    if (out != nullptr) out->append(text);
}

// ---- PdfRef ----

PdfRef::PdfRef() : PdfElem(ELEM_INDIRECT), number(0), generation(0) {}

PdfRef::PdfRef(int, int n, int g) : PdfElem(ELEM_INDIRECT), number(n), generation(g)
{
    char buf[ITOA_BUFFER_SIZE];
    itoa(n, buf, 10);
    text = buf;
    text += ' ';
    itoa(g, buf, 10);
    text += buf;
    text += " R";
}

void PdfRef::producePdfCharacterSequence(std::string* out, PdfDocumentContext*) const
{
    if (out != nullptr) out->append(text);
}

// ---- PdfEngineRef ----

PdfEngineRef::PdfEngineRef(PdfDocumentContext* e, int n, int g) : PdfRef(), engine(e)
{
    number = n;
    generation = g;
}

void PdfEngineRef::producePdfCharacterSequence(std::string* out, PdfDocumentContext*) const
{
    if (out == nullptr) return;
    char buf[ITOA_BUFFER_SIZE];
    itoa(number, buf, 10);
    out->append(buf);
    out->append(" 0 R");
}
