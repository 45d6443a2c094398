#include "ObjectModel/PdfFrame.h"

#include "ObjectModel/PdfNilRef.h"


PdfFrame::PdfFrame() : PdfElem(ELEM_DICTIONARY) {}

PdfFrame::PdfFrame(const PdfIdentifier& type) : PdfElem(ELEM_DICTIONARY), typeName(type)
{
    Ins(PdfIdentifier::TYPE, new PdfIdentifier(typeName));
}

PdfFrame::~PdfFrame()
{
    for (auto& entry : entries)
        PdfElem::release(entry.second);
}

void PdfFrame::Ins(const PdfIdentifier& key, PdfElem* value)
{
    auto found = entries.find(key);
    if (found != entries.end())
        found->second = value;
    else
        entries.emplace(key, value);
    // An entry that came by MergeDifferent has no place in the written order yet;
    // an explicit insertion gives it one (a key already in the order keeps its place).
    appendKey(key);
}

void PdfFrame::appendKey(const PdfIdentifier& key)
{
    // The set answers "already in the order?" without a walk of the list, so that
    // building a dictionary of n keys stays O(n log n).
    if (orderedKeys.insert(key).second) keyOrder.push_back(key);
}

void PdfFrame::Ins(PdfIdentifier* key, PdfElem* value)
{
    Ins(*key, value);
    delete key;
}

void PdfFrame::Replace(const PdfIdentifier& key, PdfElem* value)
{
    PdfElem* old = Find(key);
    Ins(key, value);
    if (old != value) PdfElem::release(old);
}

PdfElem* PdfFrame::Find(const PdfIdentifier& key)
{
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second;
}

PdfElem* PdfFrame::Take(const PdfIdentifier& key) const
{
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second;
}

void PdfFrame::Remove(const PdfIdentifier& key)
{
    entries.erase(key);
    if (orderedKeys.erase(key) != 0) keyOrder.remove(key);
}

void PdfFrame::shareMissingEntries(PdfFrame* other)
{
    for (auto& entry : other->entries) {
        if (entries.find(entry.first) != entries.end()) continue;
        PdfElem::share(entry.second);
        entries.emplace(entry.first, entry.second);
    }
}

void PdfFrame::FullIns(PdfFrame* other)
{
    if (other == nullptr || other == this) return;
    shareMissingEntries(other);
    for (auto& entry : other->entries)
        appendKey(entry.first);
}

void PdfFrame::Merge(PdfFrame* other)
{
    FullIns(other);
}

void PdfFrame::MergeDifferent(PdfFrame* other)
{
    if (other == nullptr || other == this) return;
    shareMissingEntries(other);
}

void PdfFrame::producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const
{
    writeEntries(out, engine, nullptr, nullptr);
}

void PdfFrame::writeEntries(std::string* out, PdfDocumentContext* engine, const PdfIdentifier* replacedKey,
    const PdfElem* replacement) const
{
    if (out == nullptr) return;
    out->append("<<");
    for (const PdfIdentifier& key : keyOrder) {
        auto found = entries.find(key);
        if (found == entries.end()) continue;
        key.producePdfCharacterSequence(out, engine);
        const PdfElem* value = found->second;
        if (replacedKey != nullptr && replacement != nullptr && key == *replacedKey) value = replacement;
        if (value == nullptr) value = &PdfNilRef::PDFNILLREF;
        if (needsBlankBefore(*value)) out->push_back(' ');
        value->producePdfCharacterSequence(out, engine);
    }
    out->append(">>");
}

std::string PdfFrame::producePdfCharacterSequence() const
{
    auto found = entries.find(PdfIdentifier::TYPE);
    if (found == entries.end()) return "Dictionary";
    const PdfElem* value = found->second != nullptr ? found->second : &PdfNilRef::PDFNILLREF;
    return "Dictionary of type: " + value->producePdfCharacterSequence();
}
