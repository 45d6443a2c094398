// PDF dictionary: values looked up by name, written in the order in which their
// keys were first inserted.
#pragma once

#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfIdentifier.h"

#include <list>
#include <set>
#include <map>
#include <string>

class PdfFrame : public PdfElem {
public:
    typedef std::map<PdfIdentifier, PdfElem*> Entries;

    PdfFrame();
    // /Type (a copy of type) becomes the first entry.
    explicit PdfFrame(const PdfIdentifier& type);
    PdfFrame(const PdfFrame&) = delete;
    PdfFrame& operator=(const PdfFrame&) = delete;
    // Releases every value (map order); a value shared with another dictionary is
    // freed by the last holder.
    ~PdfFrame() override;

    // Stores value (owned from now on) under key. A previous value is replaced and
    // handed back to the caller (not deleted; the caller frees it with
    // PdfElem::release, as it may be shared); a replaced key keeps its position.
    // A null value is written as the PDF null.
    void Ins(const PdfIdentifier& key, PdfElem* value);
    // The same with a heap key, which is deleted.
    void Ins(PdfIdentifier* key, PdfElem* value);
    // Stores value under key like Ins, and releases the value it replaces.
    void Replace(const PdfIdentifier& key, PdfElem* value);
    PdfElem* Find(const PdfIdentifier& key);
    PdfElem* Take(const PdfIdentifier& key) const;
    // Erases the entry and the key; the value is the caller's (PdfElem::release).
    void Remove(const PdfIdentifier& key);
    Entries& FullTake() { return entries; }
    // Inserts every entry of other whose key is missing here, then appends the new
    // keys in other's map order. The values are shared with other: each holder
    // releases its hold and the last one frees the value.
    void FullIns(PdfFrame* other);
    void Merge(PdfFrame* other);
    // Stores other's missing entries in the map only (found, not written); shared.
    void MergeDifferent(PdfFrame* other);

    // "<<", each entry as key and value (a blank before every value that is not a
    // string, name, array or dictionary), ">>"; no blanks or line breaks between.
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    // "Dictionary of type: " and the /Type value's display text, or "Dictionary".
    std::string producePdfCharacterSequence() const override;

protected:
    // The dictionary syntax, with replacement written in place of the value of
    // replacedKey when both are given (the stored value is left as it is).
    void writeEntries(std::string* out, PdfDocumentContext* engine, const PdfIdentifier* replacedKey,
        const PdfElem* replacement) const;

    // Stores other's entries whose keys are missing here (map only), shared.
    void shareMissingEntries(PdfFrame* other);

    // Appends key to the written order unless it is there already.
    void appendKey(const PdfIdentifier& key);

    Entries entries;
    std::list<PdfIdentifier> keyOrder;
    std::set<PdfIdentifier> orderedKeys; // the keys of keyOrder
    PdfIdentifier typeName;
};
