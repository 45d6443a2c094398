// What the values of the object model, and the fonts built on them, need from the
// document they belong to: the cipher of the object being written, object numbers
// and the object table, the bytes of a stream read from a file, the document's
// conformance and the pages of a document read from a file. The engine implements
// it; the model and the fonts see no more of the engine than this.
#pragma once

#include <string>
#include <string_view>

class ObjectCipher;
class PdfElem;
class PdfEngineRef;
class PdfFrame;
class PdfEngineStream;
class PdfRef;

class PdfDocumentContext {
public:
    virtual ~PdfDocumentContext() = default;
    // The cipher of the object being written; null while the document is not
    // encrypted.
    virtual ObjectCipher* getObjectCipher() = 0;
    // Gives elem the next object number; the document owns elem from now on. The
    // returned reference belongs to the caller.
    virtual PdfEngineRef* AddToBody(PdfElem* elem) = 0;
    // Fills the number reserved by getPdfIndirectReference() with elem (owned by the
    // document from now on); returns ref.
    virtual PdfRef* AddToBody(PdfElem* elem, PdfRef* ref) = 0;
    // Reserves the next object number for an object supplied later.
    virtual PdfEngineRef* getPdfIndirectReference() = 0;
    // The table's entry for number; null outside the table or for an empty slot.
    virtual PdfElem* getPdfObject(int number) = 0;
    // The data of a stream read from this document's file, as stored there: a view
    // into the document's bytes, valid while the document lives.
    virtual std::string_view getSourceStreamBytes(const PdfEngineStream* stream) = 0;
    // The document's conformance: 0 for a plain version ("1.4", "1.6", "1.7"), 3 for
    // PDF/A-1 level a, 4 for PDF/A-1 level b, -1 otherwise.
    virtual int getPDFXConformance() = 0;
    // The pages of a document read from a file: how many there are (0 for a document
    // being written), and the dictionary of page n, counted from 1 (null out of range).
    virtual int getReadPageCount() = 0;
    virtual PdfFrame* getReadPage(int n) = 0;

    // Resolves one level of indirection through the document that handed out the
    // reference: null for a null pointer, a null element or a reference no document
    // holds; any other direct value is returned as it is.
    static PdfElem* resolve(PdfElem* elem);
};
