#include "Engine/PdfPageSet.h"

#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"

namespace {

// Attributes a page inherits from its ancestors (ISO 32000-1, 7.7.3.4).
const PdfIdentifier* const kInheritable[]
    = {&PdfIdentifier::RESOURCES, &PdfIdentifier::MEDIABOX, &PdfIdentifier::CROPBOX, &PdfIdentifier::ROTATE};

bool absent(const PdfElem* e)
{
    return e == nullptr || e->isNull();
}

// Stores value (owned from now on) under key, freeing the value it replaces.
void replace(PdfFrame* dict, const PdfIdentifier& key, PdfElem* value)
{
    PdfElem* old = dict->Take(key);
    dict->Ins(key, value);
    if (old != value) PdfElem::release(old);
}

// Stores a value that another dictionary also holds.
void insShared(PdfFrame* dict, const PdfIdentifier& key, PdfElem* value)
{
    PdfElem::share(value);
    replace(dict, key, value);
}

} // namespace

PdfPageSet::PdfPageSet(PdfEngine* e) : engine(e)
{
    readPages();
}

PdfPageSet::~PdfPageSet()
{
    while (!attributeStack.empty())
        popPageAttributes();
}

void PdfPageSet::readPages()
{
    if (!pages.empty()) return;
    lazyPages.clear();
    pages.clear();
    while (!attributeStack.empty())
        popPageAttributes();
    visited.clear();
    broken = false;
    if (engine == nullptr || engine->catalog == nullptr) return;
    iteratePages(engine->catalog->Find(PdfIdentifier::PAGES));
    while (!attributeStack.empty())
        popPageAttributes();
    if (engine->pageTree != nullptr && engine->pageTree->isDictionary())
        replace(engine->pageTree, PdfIdentifier::COUNT, new PdfNumber(static_cast<int>(pages.size())));
}

void PdfPageSet::reReadPages()
{
    pages.clear();
    readPages();
}

void PdfPageSet::iteratePages(PdfElem* node)
{
    walk(node, 0);
}

void PdfPageSet::walk(PdfElem* node, int depth)
{
    if (broken) return;
    if (depth > MAX_TREE_DEPTH || engine->isInObjectStream(node)) {
        broken = true;
        return;
    }
    PdfElem* resolved = PdfEngine::resolve(node);
    if (resolved == nullptr || !resolved->isDictionary() || !visited.insert(resolved).second) {
        // Not read, not a dictionary, or met before (a loop or a shared node).
        broken = true;
        return;
    }
    PdfFrame* d = static_cast<PdfFrame*>(resolved);
    PdfElem* kidsValue = d->Find(PdfIdentifier::KIDS);
    if (engine->isInObjectStream(kidsValue)) {
        broken = true;
        return;
    }
    PdfElem* kidsElem = PdfEngine::resolve(kidsValue);
    if (kidsElem != nullptr) {
        if (!kidsElem->isArray()) {
            broken = true;
            return;
        }
        PdfArr* kids = static_cast<PdfArr*>(kidsElem);
        replace(d, PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::PAGES));
        pushPageAttributes(d);
        for (int i = 0; i < kids->size() && !broken; ++i) {
            PdfElem* kid = (*kids)[i];
            if (kid == nullptr || !kid->isIndirect()) {
                // A direct kid ends the node: it and every kid after it are cut off.
                while (kids->size() > i) {
                    PdfElem* cut = (*kids)[kids->size() - 1];
                    kids->remove(kids->size() - 1);
                    PdfElem::release(cut);
                }
                break;
            }
            walk(kid, depth + 1);
        }
        popPageAttributes();
        return;
    }
    replace(d, PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::PAGE));
    if (!attributeStack.empty()) {
        for (auto& entry : attributeStack.back()->FullTake()) {
            if (absent(d->Find(entry.first))) insShared(d, entry.first, entry.second);
        }
    }
    if (absent(d->Find(PdfIdentifier::MEDIABOX)))
        replace(d, PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 612, 792}));
    pages.push_back(node);
}

void PdfPageSet::pushPageAttributes(PdfFrame* node)
{
    PdfFrame* attributes = new PdfFrame();
    if (!attributeStack.empty()) attributes->FullIns(attributeStack.back());
    // The node's own inheritable attributes replace those of its ancestors.
    if (node != nullptr) {
        for (const PdfIdentifier* key : kInheritable) {
            PdfElem* v = node->Find(*key);
            if (!absent(v)) insShared(attributes, *key, v);
        }
    }
    attributeStack.push_back(attributes);
}

void PdfPageSet::popPageAttributes()
{
    if (attributeStack.empty()) return;
    PdfElem::release(attributeStack.back());
    attributeStack.pop_back();
}

int PdfPageSet::size()
{
    return pages.empty() ? lazyCount : static_cast<int>(pages.size());
}

PdfElem* PdfPageSet::pageElement(int n)
{
    if (n < 1 || n > size()) return nullptr;
    if (!pages.empty()) return pages[static_cast<size_t>(n - 1)];
    return getPageOrigRef(n);
}

PdfFrame* PdfPageSet::getPageN(int n)
{
    try {
        PdfElem* page = PdfEngine::resolve(pageElement(n));
        return page != nullptr && page->isDictionary() ? static_cast<PdfFrame*>(page) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

PdfRef* PdfPageSet::getPageOrigRef(int n)
{
    if (n < 1 || n > size()) return nullptr;
    if (!pages.empty()) {
        PdfElem* e = pages[static_cast<size_t>(n - 1)];
        return e != nullptr && e->isIndirect() ? dynamic_cast<PdfRef*>(e) : nullptr;
    }
    const int i = n - 1;
    auto known = lazyPages.find(i);
    if (known != lazyPages.end() && known->second != 0) return nullptr;
    try {
        PdfElem* e = getSinglePage(i);
        PdfRef* ref = e != nullptr && e->isIndirect() ? dynamic_cast<PdfRef*>(e) : nullptr;
        if (ref == nullptr) throw "PdfPageSet::getSinglePage ::: no page";
        lazyPages[i] = ref->getNumber();
        return ref;
    } catch (...) {
        throw "PdfPageSet::getPageOrigRef :::";
    }
}

PdfElem* PdfPageSet::getSinglePage(int index)
{
    PdfElem* node = engine->pageTree;
    long long before = 0;
    std::set<const PdfElem*> seen;
    for (int depth = 0; depth <= MAX_TREE_DEPTH; ++depth) {
        if (node == nullptr || !node->isDictionary() || !seen.insert(node).second)
            throw "PdfPageSet::getSinglePage ::: no page";
        PdfElem* kidsElem = PdfEngine::resolve(static_cast<PdfFrame*>(node)->Find(PdfIdentifier::KIDS));
        if (kidsElem == nullptr || !kidsElem->isArray()) throw "PdfPageSet::getSinglePage ::: no page";
        PdfArr* kids = static_cast<PdfArr*>(kidsElem);
        PdfElem* next = nullptr;
        for (int i = 0; i < kids->size(); ++i) {
            PdfElem* kid = (*kids)[i];
            PdfElem* k = PdfEngine::resolve(kid);
            if (k == nullptr || !k->isDictionary()) throw "PdfPageSet::getSinglePage ::: no page";
            PdfFrame* kd = static_cast<PdfFrame*>(k);
            PdfElem* countValue = kd->Find(PdfIdentifier::COUNT);
            PdfElem* c = PdfEngine::resolve(countValue);
            long long held = c != nullptr && c->isNumber() ? static_cast<PdfNumber*>(c)->IntValue() : 1;
            if (index < before + held) {
                if (countValue == nullptr) return kid;
                next = kd;
                break;
            }
            before += held;
        }
        if (next == nullptr) throw "PdfPageSet::getSinglePage ::: no page";
        node = next;
    }
    throw "PdfPageSet::getSinglePage ::: no page";
}

void PdfPageSet::insertPage(int n, PdfEngineRef* ref)
{
    const int i = n - 1;
    if (!pages.empty()) {
        if (i < 0 || static_cast<size_t>(i) >= pages.size())
            pages.push_back(ref);
        else
            pages.insert(pages.begin() + i, ref);
        return;
    }
    const int oldCount = lazyCount;
    ++lazyCount;
    const int number = ref != nullptr ? ref->getNumber() : 0;
    if (i >= oldCount) {
        lazyPages[lazyCount - 1] = number;
        return;
    }
    std::map<int, int> moved;
    for (const auto& entry : lazyPages)
        moved[entry.first >= i ? entry.first + 1 : entry.first] = entry.second;
    moved[i] = number;
    lazyPages.swap(moved);
}
