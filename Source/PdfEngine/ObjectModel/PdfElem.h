// Root of every PDF value: a type code and the value's narrow text, serialised
// through one virtual operation. Containers hold their elements as PdfElem
// pointers and write them through that operation.
#pragma once

#include <string>

class PdfDocumentContext;

class PdfElem {
public:
    // Type codes of PDF values. A PdfLiteral may carry any other value (the reader
    // marks closing tokens with negated token types); no predicate is true for those.
    enum PdfElemType : int {
        ELEM_BOOLEAN = 0,
        ELEM_NUMBER = 1,
        ELEM_STRING = 2,
        ELEM_NAME = 3,
        ELEM_ARRAY = 4,
        ELEM_DICTIONARY = 5,
        ELEM_STREAM = 6,
        ELEM_NULL = 7,
        ELEM_INDIRECT = 8
    };

    // Encoding name of text held in PDFDocEncoding.
    static const std::string AdobePdfDocumentEncoding;
    // Encoding name of UTF-16BE text with a byte-order mark.
    static const std::string UnicodeEncoding;
    // The empty text.
    static const std::string nothing;

    PdfElem(); // null, empty text
    explicit PdfElem(PdfElemType type);
    PdfElem(PdfElemType type, const std::string& text);
    // Takes over *text's characters (leaving *text empty); null gives an empty text.
    PdfElem(PdfElemType type, std::string* text);
    PdfElem(const PdfElem& other);
    PdfElem& operator=(const PdfElem&) = delete;

    virtual ~PdfElem();
    // Display text (for comparison and inspection without an engine).
    virtual std::string producePdfCharacterSequence() const;
    // Appends the element's PDF syntax to *out; nothing when out is null. engine (may
    // be null) is the document being written; strings and streams take their
    // encryption key from it.
    virtual void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const;
    // Length of the display text.
    virtual size_t len() const;
    virtual const std::string& getContent() const;

    void setContent(const std::string& text);
    void moveContent(std::string* text);

    PdfElemType getType() const { return type; }
    bool isNull() const { return type == ELEM_NULL; }
    bool isNumber() const { return type == ELEM_NUMBER; }
    bool isName() const { return type == ELEM_NAME; }
    bool isArray() const { return type == ELEM_ARRAY; }
    bool isStream() const { return type == ELEM_STREAM; }
    bool isIndirect() const { return type == ELEM_INDIRECT; }
    bool isDictionary() const { return type == ELEM_DICTIONARY; }

    // Shared ownership of values that several dictionaries hold at once (FullIns,
    // Merge, MergeDifferent, stream copies). share() records one more holder;
    // release() drops one holder and deletes the element when it was the last.
    // Containers release their values through release(), never through delete, so
    // a value shared between dictionaries is freed exactly once whatever the order
    // in which they are deleted. release(nullptr) does nothing.
    static void share(PdfElem* elem);
    static void release(PdfElem* elem);
    // Holders besides the first (0 for an element held once).
    int extraHolders() const { return sharedHolders; }

protected:
    // Strings, names, arrays and dictionaries start with their own delimiter; every
    // other value needs one blank to stand apart from what precedes it in a
    // container.
    static bool needsBlankBefore(const PdfElem& e)
    {
        return e.type != ELEM_STRING && e.type != ELEM_NAME && e.type != ELEM_ARRAY
            && e.type != ELEM_DICTIONARY;
    }

    PdfElemType type;
    std::string text;

private:
    int sharedHolders = 0;
};
