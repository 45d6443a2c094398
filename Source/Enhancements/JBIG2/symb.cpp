#include "symb.h"

#include "heap.h"
#include "jb2.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace jb2 {
namespace {

double ticks()
{
    return static_cast<double>(static_cast<unsigned long>(clock()));
}

// The union box of a and b aligned by their centroids, in a's coordinates.
struct Alignment {
    int offx, offy, x0, y0, x1, y1; // columns x0..x1 - 1, rows y0..y1 - 1
    Alignment(const Mark& a, const Symbol& b)
        : offx(a.cx - b.cx), offy(a.cy - b.cy), x0(std::min(0, offx)), y0(std::min(0, offy)),
          x1(std::max(a.width, offx + b.width)), y1(std::max(a.height, offy + b.height))
    {
    }
    double area() const { return static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0); }
};

int popcount8(unsigned v)
{
    return __builtin_popcount(v);
}

} // namespace

double XOR_match(const Mark& a, const Symbol& b)
{
    const Alignment al(a, b);
    int64_t differ = 0;
    if (al.offx == 0 && al.offy == 0 && a.width == b.width && a.height == b.height) {
        const int bytes = a.bitmap.bytesPerRow();
        for (int y = 0; y < a.height; ++y) {
            const unsigned char* p = a.bitmap.row(y);
            const unsigned char* q = b.bitmap.row(y);
            for (int i = 0; i < bytes; ++i)
                differ += popcount8(p[i] ^ q[i]);
        }
    } else {
        for (int y = al.y0; y < al.y1; ++y)
            for (int x = al.x0; x < al.x1; ++x)
                differ += a.bitmap.at(x, y) != b.bitmap.at(x - al.offx, y - al.offy);
    }
    return static_cast<double>(differ) / al.area();
}

double WXOR_match(const Mark& a, const Symbol& b)
{
    const Alignment al(a, b);
    const int w = al.x1 - al.x0, h = al.y1 - al.y0;
    std::vector<unsigned char> diff(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ax = x + al.x0, ay = y + al.y0;
            diff[static_cast<size_t>(y) * w + x]
                = a.bitmap.at(ax, ay) != b.bitmap.at(ax - al.offx, ay - al.offy);
        }
    int64_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!diff[static_cast<size_t>(y) * w + x]) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                    if ((nx != x || ny != y) && diff[static_cast<size_t>(ny) * w + nx]) ++sum;
        }
    return static_cast<double>(sum) / al.area();
}

Symbol* FindMatchInDict2T(const SymbolDict& dict, const Mark& mark, double threshold, int refinement)
{
    const int t = refinement ? 0 : 2;
    auto cls = std::lower_bound(dict.classes.begin(), dict.classes.end(), mark.height - t,
        [](const HeightClass& c, int h) { return c.height < h; });
    for (; cls != dict.classes.end() && cls->height <= mark.height + t; ++cls) {
        auto s = std::lower_bound(cls->symbols.begin(), cls->symbols.end(), mark.width - t,
            [](const std::unique_ptr<Symbol>& p, int w) { return p->width < w; });
        for (; s != cls->symbols.end() && (*s)->width <= mark.width + t; ++s) {
            Symbol& sym = **s;
            if (refinement && (sym.cx != mark.cx || sym.cy != mark.cy)) continue;
            const double x = XOR_match(mark, sym);
            if (x > 0.14) continue;
            if (x <= 0.11 || WXOR_match(mark, sym) <= threshold) return &sym;
        }
    }
    return nullptr;
}

namespace {

// Inserts the symbol before the first one of its class of equal or greater width; the
// dictionary is unchanged when that throws.
void insertSymbol(SymbolDict& dict, std::unique_ptr<Symbol> sym)
{
    auto cls = std::lower_bound(dict.classes.begin(), dict.classes.end(), sym->height,
        [](const HeightClass& c, int h) { return c.height < h; });
    const bool newClass = cls == dict.classes.end() || cls->height != sym->height;
    if (newClass) {
        cls = dict.classes.insert(cls, HeightClass());
        cls->height = sym->height;
    }
    auto at = std::lower_bound(cls->symbols.begin(), cls->symbols.end(), sym->width,
        [](const std::unique_ptr<Symbol>& p, int w) { return p->width < w; });
    try {
        cls->symbols.insert(at, std::move(sym));
    } catch (...) {
        if (newClass) dict.classes.erase(cls);
        throw;
    }
    ++dict.count;
}

// The component as a new symbol of dict (throws std::bad_alloc, leaving both unchanged).
Symbol* newSymbol(SymbolDict& dict, Mark& mark, int usageSlots, int stripeCounter)
{
    auto sym = std::make_unique<Symbol>();
    sym->x = mark.x;
    sym->y = mark.y;
    sym->width = mark.width;
    sym->height = mark.height;
    sym->cx = mark.cx;
    sym->cy = mark.cy;
    sym->usage.assign(static_cast<size_t>(usageSlots), 0);
    sym->usage[static_cast<size_t>(stripeCounter % usageSlots)] = 1;
    sym->created = sym->lastUsed = stripeCounter;
    sym->cost = eval_SymbolMemo(sym.get());
    Symbol* s = sym.get();
    insertSymbol(dict, std::move(sym));
    s->bitmap = std::move(mark.bitmap);
    return s;
}

TextEntry instanceOf(Symbol* symbol, int T, int S)
{
    TextEntry e;
    e.symbol = symbol;
    e.T = T;
    e.S = S;
    e.strip = T >= 0 ? T / 8 : -((7 - T) / 8);
    return e;
}

// The text list's order: by strip, then S.
bool textOrder(const TextEntry& a, const TextEntry& b)
{
    return a.strip != b.strip ? a.strip < b.strip : a.S < b.S;
}

// Inserts e after the entries that are not ordered after it; 1, with e as it was, when
// the list cannot grow.
int insertInstance(TextList* text, TextEntry& e)
{
    if (text == nullptr) return 1;
    try {
        if (text->size() == text->capacity()) text->reserve(std::max<size_t>(2 * text->capacity(), 8));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    text->insert(std::upper_bound(text->begin(), text->end(), e, textOrder), std::move(e));
    return 0;
}

// One component: matched against the dictionaries in order, or a new symbol of newDict;
// either way one instance of the text list.
void placeComponent(Mark& mark, const std::vector<const SymbolDict*>& search, SymbolDict& newDict,
    TextList& text, const MatchSettings& m, int stripeCounter, int slot)
{
    Symbol* match = nullptr;
    for (const SymbolDict* d : search) {
        match = FindMatchInDict2T(*d, mark, m.threshold, m.refinement);
        if (match != nullptr) break;
    }
    if (match != nullptr && m.refinement
        && (match->cx != mark.cx || match->cy != mark.cy || match->width != mark.width
            || match->height != mark.height))
        match = nullptr;
    if (match == nullptr) {
        const int T = mark.y + mark.height - 1, S = mark.x;
        text.push_back(instanceOf(newSymbol(newDict, mark, m.usageSlots, stripeCounter), T, S));
        return;
    }
    match->lastUsed = stripeCounter;
    ++match->usage[slot];
    if (!m.refinement) {
        text.push_back(instanceOf(
            match, mark.y + mark.cy - match->cy + match->height - 1, mark.x + mark.cx - match->cx));
        return;
    }
    TextEntry e = instanceOf(match, mark.y + mark.height - 1, mark.x);
    e.dx = mark.cx - match->cx;
    e.dy = mark.cy - match->cy;
    e.RI = XOR_match(mark, *match) > 0 ? 1 : 0;
    if (e.RI) e.refined = std::move(mark.bitmap);
    text.push_back(std::move(e));
}

void sortText(TextList& text)
{
    std::stable_sort(text.begin(), text.end(), textOrder);
}

} // namespace

int BuildSymbolDictionaryFixed(
    Bitmap& stripe, SymbolCache& cache, TextList& text, const MatchSettings& m, int stripeCounter)
{
    double t0 = ticks();
    std::vector<Mark> marks = extract_all_marks(stripe);
    double t1 = ticks();
    m.params->t_extract += t1 - t0;
    auto dict = std::make_unique<SymbolDict>();
    const int slot = stripeCounter % m.usageSlots;
    text.clear();
    for (Mark& mark : marks)
        placeComponent(mark, {dict.get()}, *dict, text, m, stripeCounter, slot);
    sortText(text);
    if (!dict->empty()) cache.push_back(std::move(dict));
    m.params->t_build += ticks() - t1;
    return static_cast<int>(marks.size());
}

int BuildSymbDictCacheDynam(Bitmap& stripe, SymbolCache& cache, SymbolDict& newDict, TextList& text,
    const MatchSettings& m, int stripeCounter, int& components)
{
    double t0 = ticks();
    std::vector<Mark> marks = extract_all_marks(stripe);
    double t1 = ticks();
    m.params->t_extract += t1 - t0;
    newDict = SymbolDict();
    text.clear();
    std::vector<const SymbolDict*> search;
    for (const auto& d : cache)
        search.push_back(d.get());
    search.push_back(&newDict);
    const int slot = stripeCounter % m.usageSlots;
    for (Mark& mark : marks)
        placeComponent(mark, search, newDict, text, m, stripeCounter, slot);
    sortText(text);
    components = static_cast<int>(marks.size());

    const int64_t newCost = eval_DictMemo(&newDict);
    int64_t kept = 0;
    const int K = Indicate_Symb2ExportCache(cache, slot, *m.cacheBudget - newCost, kept);
    if (newCost + kept > *m.cacheBudget) *m.cacheBudget = newCost + kept;
    if (K == 0) cache.clear();
    m.params->t_build += ticks() - t1;
    return K;
}

int Indicate_Symb2ExportCache(SymbolCache& cache, int slot, int64_t room, int64_t& keptCost)
{
    const int64_t total = eval_DictMemo(&cache);
    if (room >= total) {
        forEachSymbol(cache, [](const Symbol& s) { const_cast<Symbol&>(s).exported = 1; });
        keptCost = total;
        return SizeOfDict(cache);
    }
    int count = Indicate_Symb2Export(&cache, slot, slot);
    int64_t used = 0;
    forEachSymbol(cache, [&](const Symbol& s) {
        if (s.exported) used += s.cost;
    });
    keptCost = used;
    if (room <= used) return count;
    // The most recently used of the other symbols come back while they fit; one that
    // does not fit is passed over, and smaller, older ones may still fit.
    const int64_t rest = room - used;
    Heap<Symbol*> heap;
    forEachSymbol(cache, [&](const Symbol& s) {
        if (!s.exported) heap.insert(static_cast<float>(s.lastUsed), const_cast<Symbol*>(&s), 0);
    });
    int64_t k = used;
    Heap<Symbol*>::Entry e;
    while (k < rest && heap.popMax(e)) {
        if (k + e.payload->cost <= rest) {
            e.payload->exported = 1;
            ++count;
            k += e.payload->cost;
        }
    }
    keptCost = k;
    return count;
}

void Remove_UnusedSymb(SymbolCache& cache, SymbolDict& newDict)
{
    for (auto& d : cache) {
        for (HeightClass& c : d->classes) {
            auto keep = std::stable_partition(c.symbols.begin(), c.symbols.end(),
                [](const std::unique_ptr<Symbol>& s) { return s->exported != 0; });
            d->count -= static_cast<int>(c.symbols.end() - keep);
            c.symbols.erase(keep, c.symbols.end());
        }
        d->classes.erase(std::remove_if(d->classes.begin(), d->classes.end(),
                             [](const HeightClass& c) { return c.symbols.empty(); }),
            d->classes.end());
    }
    cache.erase(std::remove_if(cache.begin(), cache.end(),
                    [](const std::unique_ptr<SymbolDict>& d) { return d->empty(); }),
        cache.end());
    if (!newDict.empty()) cache.push_back(std::make_unique<SymbolDict>(std::move(newDict)));
    newDict = SymbolDict();
}

int Update_Dicts(SymbolCache& cache, SymbolDict& newDict)
{
    Remove_UnusedSymb(cache, newDict);
    return SizeOfDict(cache);
}

int SizeOfDict(const SymbolCache& cache)
{
    int n = 0;
    for (const auto& d : cache)
        n += d->count;
    return n;
}

void Arrange_Dictionary(SymbolDict* dict)
{
    if (dict == nullptr) return;
    int previousHeight = 0;
    for (HeightClass& c : dict->classes) {
        c.heightDelta = c.height - previousHeight;
        previousHeight = c.height;
        int previousWidth = 0;
        for (auto& sym : c.symbols) {
            sym->widthDelta = sym->width - previousWidth;
            previousWidth = sym->width;
        }
    }
}

int64_t eval_SymbolMemo(const Symbol* s)
{
    return s == nullptr ? 0 : (static_cast<int64_t>(s->width) * s->height + 7) / 8 + 4;
}

int64_t eval_DictMemo(const SymbolDict* dict)
{
    int64_t total = 0;
    if (dict != nullptr) forEachSymbol(*dict, [&](const Symbol& s) { total += eval_SymbolMemo(&s); });
    return total;
}

int64_t eval_DictMemo(const SymbolCache* cache)
{
    int64_t total = 0;
    if (cache != nullptr)
        for (const auto& d : *cache)
            total += eval_DictMemo(d.get());
    return total;
}

int Indicate_Symb2Export(SymbolCache* cache, int slot, int lastSlot)
{
    int count = 0;
    if (cache == nullptr) return 0;
    forEachSymbol(*cache, [&](const Symbol& cs) {
        Symbol& s = const_cast<Symbol&>(cs);
        s.exported = 0;
        const int last = std::min(lastSlot, static_cast<int>(s.usage.size()) - 1);
        for (int k = std::max(slot, 0); k <= last && !s.exported; ++k)
            s.exported = s.usage[static_cast<size_t>(k)] > 0 ? 1 : 0;
        count += s.exported;
    });
    return count;
}

TextEntry* InitText2Encode()
{
    return new (std::nothrow) TextEntry();
}

SymbolDict* InitSymbolDictionary()
{
    return new (std::nothrow) SymbolDict();
}

Symbol* AddSymb2Dic(SymbolDict* dict, Mark* mark, int usageSlots, int stripeCounter)
{
    if (dict == nullptr || mark == nullptr || usageSlots < 1 || stripeCounter < 0) return nullptr;
    try {
        return newSymbol(*dict, *mark, usageSlots, stripeCounter);
    } catch (const std::bad_alloc&) {
        error("AddSymb2Dic", "OUT of Memory in AddSymb2Dic", "");
        return nullptr;
    }
}

int AddSymb2TxtList(TextList* text, Symbol* symbol, int T, int S)
{
    TextEntry e = instanceOf(symbol, T, S);
    return insertInstance(text, e);
}

int AddSymb2TxtList_R(TextList* text, Symbol* symbol, int T, int S, Bitmap* bitmap, int dx, int dy, int RI)
{
    TextEntry e = instanceOf(symbol, T, S);
    e.dx = dx;
    e.dy = dy;
    e.RI = RI;
    if (RI && bitmap != nullptr) e.refined = std::move(*bitmap);
    const int failed = insertInstance(text, e);
    if (failed && RI && bitmap != nullptr) *bitmap = std::move(e.refined);
    return failed;
}

void FreeSymbolDicts(SymbolCache* cache)
{
    if (cache != nullptr) SymbolCache().swap(*cache);
}

void FreeSymbolDic(SymbolDict** dict)
{
    if (dict == nullptr) return;
    delete *dict;
    *dict = nullptr;
}

void FreeSymbolList(TextList* text)
{
    if (text != nullptr) TextList().swap(*text);
}

} // namespace jb2
