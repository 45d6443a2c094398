// Symbol dictionaries, the symbol cache of a page and the text list of a stripe: every
// component of a stripe becomes one symbol instance, matched against the symbols already
// sent or made a new symbol.
#pragma once

#include "marklist.h"

#include <cstdint>
#include <memory>
#include <vector>

struct JB2_ENCODE_PARAMS;

namespace jb2 {

struct Symbol {
    int x = 0, y = 0, width = 0, height = 0, cx = 0, cy = 0; // from the creating component
    int exported = 0;                                        // 1: exported by the next dictionary segment
    std::vector<int> usage; // per stripe: instances of the stripe that use the symbol
    int created = 0;        // stripe counter of the creating stripe
    int lastUsed = 0;       // latest stripe that created or used it; the cache's priority
    Bitmap bitmap;
    int64_t cost = 0;   // ceil(width x height / 8) + 4 bytes
    int position = 0;   // index in cache order, set before a text region is written
    int widthDelta = 0; // width minus the previous symbol's in its class (Arrange_Dictionary)
};

// Symbols of one height, by width ascending; a new symbol goes before the first one of
// equal or greater width.
struct HeightClass {
    int height = 0;
    int heightDelta = 0; // height minus the previous class's (Arrange_Dictionary)
    std::vector<std::unique_ptr<Symbol>> symbols;
};

// Height classes by height ascending.
struct SymbolDict {
    std::vector<HeightClass> classes;
    int count = 0;
    bool empty() const { return count == 0; }
};

// The dictionaries of a page in the order their segments were written; the cache order
// of symbols (dictionary, class, width order) is the order the last dictionary segment
// exports them in.
using SymbolCache = std::vector<std::unique_ptr<SymbolDict>>;

struct TextEntry {
    Symbol* symbol = nullptr;
    Bitmap refined;     // the component's bitmap, for a refined instance (RI = 1)
    int dx = 0, dy = 0; // component centroid minus symbol centroid
    int RI = 0;
    int T = 0;     // row of the instance's bottom edge in the stripe
    int S = 0;     // column of its left edge
    int strip = 0; // T div 8
};

// The instances of a stripe, by strip, then S (equal ones in component order).
using TextList = std::vector<TextEntry>;

// The encoder's working values from the parameter block.
struct MatchSettings {
    int usageSlots = 0;
    double threshold = 0; // the weighted-XOR limit as a fraction (0.23)
    int refinement = 0;
    int64_t* cacheBudget = nullptr;
    JB2_ENCODE_PARAMS* params = nullptr; // for the timing fields
};

double XOR_match(const Mark& a, const Symbol& b);
double WXOR_match(const Mark& a, const Symbol& b);
// The first symbol of the dictionary that the component matches, or null.
Symbol* FindMatchInDict2T(const SymbolDict& dict, const Mark& mark, double threshold, int refinement);

// The first stripe with components of a page: the cache (empty on entry) gets its first
// dictionary; returns the number of components.
int BuildSymbolDictionaryFixed(
    Bitmap& stripe, SymbolCache& cache, TextList& text, const MatchSettings& m, int stripeCounter);
// A later stripe: matches against the cache, collects new symbols in newDict (empty on
// return when there are none), marks the cached symbols to export, may raise the budget
// and empties the cache when it keeps nothing. Returns K, the cached symbols kept.
int BuildSymbDictCacheDynam(Bitmap& stripe, SymbolCache& cache, SymbolDict& newDict, TextList& text,
    const MatchSettings& m, int stripeCounter, int& components);

// Sets every cached symbol's export flag within room bytes; returns the number exported
// and the cost kept. slot selects the usage counters of the stripe.
int Indicate_Symb2ExportCache(SymbolCache& cache, int slot, int64_t room, int64_t& keptCost);
// Remove_UnusedSymb, then the number of symbols the cache holds (they are numbered in
// cache order when a text region is written).
int Update_Dicts(SymbolCache& cache, SymbolDict& newDict);
// Drops the unexported symbols (and classes and dictionaries left empty), then appends
// newDict (moved from) to the cache.
void Remove_UnusedSymb(SymbolCache& cache, SymbolDict& newDict);
int SizeOfDict(const SymbolCache& cache);
// Height and width deltas of a finished dictionary: each class's height minus the
// previous class's (the first: its height), each symbol's width minus the previous one's
// in its class (the first: its width).
void Arrange_Dictionary(SymbolDict* dict);

// ---- the dictionary operations under the names of the encoder's C interface ----
// A symbol's cost: ceil(width x height / 8) + 4 bytes.
int64_t eval_SymbolMemo(const Symbol* s);
// The total cost of the symbols of a dictionary, or of a whole cache.
int64_t eval_DictMemo(const SymbolDict* dict);
int64_t eval_DictMemo(const SymbolCache* cache);
// Exports every cached symbol used by the stripes of usage slots slot .. lastSlot (a
// range past the symbol's counters is cut at the last one) and unexports the others;
// returns the number exported.
int Indicate_Symb2Export(SymbolCache* cache, int slot, int lastSlot);
// A new empty text entry or dictionary, which the caller deletes; null without memory.
TextEntry* InitText2Encode();
SymbolDict* InitSymbolDictionary();
// Makes the component a new symbol of the dictionary (its bitmap moved in; it goes before
// the first symbol of its class of equal or greater width), created and last used in the
// stripe, with usageSlots usage counters of which the stripe's (stripeCounter mod
// usageSlots) is 1. Returns the symbol, or null without memory (the dictionary is then
// unchanged).
Symbol* AddSymb2Dic(SymbolDict* dict, Mark* mark, int usageSlots, int stripeCounter);
// Records one instance of the symbol in the text list, in its order (by strip, T div 8,
// then S; after equal ones): unrefined, or refined with the component's bitmap (moved
// in) at reference offset (dx, dy). 0, or 1 without memory (the list is unchanged).
int AddSymb2TxtList(TextList* text, Symbol* symbol, int T, int S);
int AddSymb2TxtList_R(TextList* text, Symbol* symbol, int T, int S, Bitmap* bitmap, int dx, int dy, int RI);
// Release a cache (leaving it empty), a dictionary made by InitSymbolDictionary (leaving
// the pointer null) and a text list with the refinement bitmaps it holds.
void FreeSymbolDicts(SymbolCache* cache);
void FreeSymbolDic(SymbolDict** dict);
void FreeSymbolList(TextList* text);
// Calls f(symbol) for every symbol of the dictionary in class and width order.
template <typename F>
void forEachSymbol(const SymbolDict& d, F f)
{
    for (const HeightClass& c : d.classes)
        for (const auto& s : c.symbols)
            f(*s);
}
template <typename F>
void forEachSymbol(const SymbolCache& cache, F f)
{
    for (const auto& d : cache)
        forEachSymbol(*d, f);
}

} // namespace jb2
