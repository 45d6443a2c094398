#include "ObjectModel/PdfNumberTree.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

const size_t NODE_SIZE = 64; // entries or kids per node

struct Walk {
    std::set<const PdfElem*> visited;
    PdfNumberTree::Items items;
};

void collect(PdfElem* node, int depth, Walk& walk)
{
    if (depth > PdfNumberTree::MAX_DEPTH) throw "PdfNumberTree::iterateItems ::: the tree is too deep";
    if (node == nullptr || !node->isDictionary())
        throw "PdfNumberTree::iterateItems ::: a kid is not a dictionary";
    if (!walk.visited.insert(node).second)
        throw "PdfNumberTree::iterateItems ::: a node appears twice in the tree";
    PdfFrame* dict = static_cast<PdfFrame*>(node);

    if (PdfElem* nums = PdfDocumentContext::resolve(dict->Find(PdfIdentifier::NUMS))) {
        if (!nums->isArray()) throw "PdfNumberTree::iterateItems ::: /Nums is not an array";
        const PdfArr& pairs = *static_cast<PdfArr*>(nums);
        if (pairs.size() % 2 != 0)
            throw "PdfNumberTree::iterateItems ::: /Nums has an odd number of elements";
        for (int i = 0; i < pairs.size(); i += 2) {
            PdfElem* key = PdfDocumentContext::resolve(pairs[i]);
            if (key == nullptr || !key->isNumber())
                throw "PdfNumberTree::iterateItems ::: a key of /Nums is not a number";
            walk.items[static_cast<PdfNumber*>(key)->IntValue()] = pairs[i + 1];
        }
        return;
    }
    if (PdfElem* kids = PdfDocumentContext::resolve(dict->Find(PdfIdentifier::KIDS))) {
        if (!kids->isArray()) throw "PdfNumberTree::iterateItems ::: /Kids is not an array";
        const PdfArr& list = *static_cast<PdfArr*>(kids);
        for (int i = 0; i < list.size(); ++i)
            collect(PdfDocumentContext::resolve(list[i]), depth + 1, walk);
    }
}

// /Limits [first last] (ISO 32000-1, Table 37).
PdfArr* limits(int32_t first, int32_t last)
{
    return new PdfArr({static_cast<int>(first), static_cast<int>(last)});
}

} // namespace

void PdfNumberTree::readTree(PdfFrame* root, Items& out)
{
    if (root == nullptr) return;
    iterateItems(root, out);
}

void PdfNumberTree::iterateItems(PdfFrame* node, Items& out)
{
    Walk walk;
    collect(node, 0, walk);
    for (auto& item : walk.items)
        out[item.first] = item.second;
}

PdfElem* PdfNumberTree::writeTree(Items& items, PdfDocumentContext* engine)
{
    // The values are the tree's from here on; those not placed in a node yet are
    // released when building fails.
    std::vector<std::pair<int32_t, PdfElem*>> pending(items.begin(), items.end());
    items.clear();
    const size_t n = pending.size();
    size_t placed = 0;
    struct Unplaced {
        std::vector<std::pair<int32_t, PdfElem*>>& values;
        size_t& from;
        ~Unplaced()
        {
            for (size_t i = from; i < values.size(); ++i)
                PdfElem::release(values[i].second);
        }
    } unplaced{pending, placed};

    if (n == 0) return nullptr;
    // /Nums [key value key value ...] of the entries [first, last).
    auto nums = [&](size_t first, size_t last) {
        std::unique_ptr<PdfArr> arr(new PdfArr());
        for (size_t i = first; i < last; ++i) {
            arr->Ins(new PdfNumber(static_cast<int>(pending[i].first)));
            arr->Ins(pending[i].second);
            placed = i + 1;
        }
        return arr.release();
    };
    if (n <= NODE_SIZE) {
        std::unique_ptr<PdfFrame> root(new PdfFrame());
        root->Ins(PdfIdentifier::NUMS, nums(0, n));
        return root.release();
    }
    if (engine == nullptr) throw "PdfNumberTree::writeTree ::: no document";

    // Leaves of 64 entries, registered in key order.
    std::vector<PdfEngineRef*> level;
    struct Refs {
        std::vector<PdfEngineRef*>& refs;
        ~Refs()
        {
            for (PdfEngineRef* r : refs)
                PdfElem::release(r);
        }
    } levelGuard{level};
    for (size_t first = 0; first < n; first += NODE_SIZE) {
        const size_t last = std::min(first + NODE_SIZE, n);
        std::unique_ptr<PdfFrame> leaf(new PdfFrame());
        leaf->Ins(PdfIdentifier::LIMITS, limits(pending[first].first, pending[last - 1].first));
        leaf->Ins(PdfIdentifier::NUMS, nums(first, last));
        level.push_back(nullptr);
        level.back() = engine->AddToBody(leaf.get());
        leaf.release();
    }
    // Intermediate levels: each node covers step entries through 64 nodes below.
    size_t step = NODE_SIZE;
    while (level.size() > NODE_SIZE) {
        step *= NODE_SIZE;
        std::vector<PdfEngineRef*> upper;
        Refs upperGuard{upper};
        for (size_t k = 0; k * NODE_SIZE < level.size(); ++k) {
            const size_t firstKid = k * NODE_SIZE;
            const size_t lastKid = std::min(firstKid + NODE_SIZE, level.size());
            std::unique_ptr<PdfFrame> node(new PdfFrame());
            node->Ins(PdfIdentifier::LIMITS,
                limits(pending[k * step].first, pending[std::min((k + 1) * step, n) - 1].first));
            PdfArr* kids = new PdfArr();
            node->Ins(PdfIdentifier::KIDS, kids);
            for (size_t i = firstKid; i < lastKid; ++i) {
                kids->Ins(level[i]);
                level[i] = nullptr;
            }
            upper.push_back(nullptr);
            upper.back() = engine->AddToBody(node.get());
            node.release();
        }
        level.swap(upper);
    }
    std::unique_ptr<PdfFrame> root(new PdfFrame());
    PdfArr* kids = new PdfArr();
    root->Ins(PdfIdentifier::KIDS, kids);
    for (PdfEngineRef*& r : level) {
        kids->Ins(r);
        r = nullptr;
    }
    return root.release();
}
