#include "huffman.h"

#include "interface.h"
#include "jb2.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <queue>
#include <tuple>

namespace jb2 {
namespace {

// T.88 Annex B, Tables B.1 to B.15. Per table: HTOOB, HTLOW, the prefix lengths of the
// lower range, upper range and out-of-band lines (0: no such line), the regular lines.
const HuffTableDef DEFS[15] = {
    {0, 0, 0, 3, 0, 3},
    {1, 0, 0, 6, 6, 5},
    {1, -256, 8, 7, 6, 6},
    {0, 1, 0, 5, 0, 5},
    {0, -255, 7, 6, 0, 6},
    {0, -2048, 6, 6, 0, 12},
    {0, -1024, 5, 5, 0, 13},
    {1, -15, 9, 9, 2, 18},
    {1, -31, 9, 9, 2, 19},
    {1, -21, 8, 8, 2, 18},
    {0, 1, 0, 7, 0, 12},
    {0, 1, 0, 8, 0, 12},
    {0, 1, 0, 7, 0, 12},
    {0, -2, 0, 0, 0, 5},
    {0, -24, 7, 7, 0, 11},
};
// Prefix length and range length of every regular line, table after table (157 lines).
const int LINES[157][2] = {
    // B.1
    {1, 4},
    {2, 8},
    {3, 16},
    // B.2
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 3},
    {5, 6},
    // B.3
    {8, 8},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 3},
    {5, 6},
    // B.4
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 3},
    {5, 6},
    // B.5
    {7, 8},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 3},
    {5, 6},
    // B.6
    {5, 10},
    {4, 9},
    {4, 8},
    {4, 7},
    {5, 6},
    {5, 5},
    {4, 5},
    {2, 7},
    {3, 7},
    {3, 8},
    {4, 9},
    {4, 10},
    // B.7
    {4, 9},
    {3, 8},
    {4, 7},
    {5, 6},
    {5, 5},
    {4, 5},
    {4, 5},
    {5, 5},
    {5, 6},
    {4, 7},
    {3, 8},
    {3, 9},
    {3, 10},
    // B.8
    {8, 3},
    {9, 1},
    {8, 1},
    {9, 0},
    {7, 0},
    {4, 0},
    {2, 1},
    {5, 0},
    {6, 0},
    {3, 4},
    {6, 1},
    {4, 4},
    {4, 5},
    {5, 6},
    {5, 7},
    {6, 7},
    {7, 8},
    {6, 10},
    // B.9
    {8, 4},
    {9, 2},
    {8, 2},
    {9, 1},
    {7, 1},
    {4, 1},
    {3, 1},
    {3, 1},
    {5, 1},
    {6, 1},
    {3, 5},
    {6, 2},
    {4, 5},
    {4, 6},
    {5, 7},
    {5, 8},
    {6, 8},
    {7, 9},
    {6, 11},
    // B.10
    {7, 4},
    {8, 0},
    {7, 0},
    {5, 0},
    {2, 2},
    {5, 0},
    {6, 0},
    {7, 0},
    {8, 0},
    {2, 6},
    {5, 5},
    {6, 5},
    {6, 6},
    {6, 7},
    {6, 8},
    {6, 9},
    {6, 10},
    {7, 11},
    // B.11
    {1, 0},
    {2, 1},
    {4, 0},
    {4, 1},
    {5, 1},
    {5, 2},
    {6, 2},
    {7, 2},
    {7, 3},
    {7, 4},
    {7, 5},
    {7, 6},
    // B.12
    {1, 0},
    {2, 0},
    {3, 1},
    {5, 0},
    {5, 1},
    {6, 1},
    {7, 0},
    {7, 1},
    {7, 2},
    {7, 3},
    {7, 4},
    {8, 5},
    // B.13
    {1, 0},
    {3, 0},
    {4, 0},
    {5, 0},
    {4, 1},
    {3, 3},
    {6, 1},
    {6, 2},
    {6, 3},
    {6, 4},
    {6, 5},
    {7, 6},
    // B.14
    {3, 0},
    {3, 0},
    {1, 0},
    {3, 0},
    {3, 0},
    // B.15
    {7, 4},
    {6, 2},
    {5, 1},
    {4, 0},
    {3, 0},
    {1, 0},
    {3, 0},
    {4, 0},
    {5, 1},
    {6, 2},
    {7, 4},
};

[[noreturn]] void unrepresentable(const char* what)
{
    throw Jb2Error(JB2_ERR_INTERNAL, what);
}

} // namespace

HuffStandard::HuffStandard()
{
    int first = 0;
    for (int n = 0; n < 15; ++n) {
        BuildHUFFTABLE(&tables_[n], DEFS[n], &LINES[first]);
        first += DEFS[n].lines;
    }
}

std::vector<uint32_t> HuffGetPrefCodes(const std::vector<int>& lengths)
{
    int maxLength = 0;
    for (int l : lengths)
        maxLength = std::max(maxLength, l);
    std::vector<uint32_t> count(maxLength + 1, 0);
    for (int l : lengths)
        if (l > 0) ++count[l];
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t firstCode = 0;
    for (int len = 1; len <= maxLength; ++len) {
        firstCode = (firstCode + count[len - 1]) << 1;
        uint32_t code = firstCode;
        for (size_t i = 0; i < lengths.size(); ++i)
            if (lengths[i] == len) codes[i] = code++;
    }
    return codes;
}

namespace {

// The line that codes value and the range value within it; null, with the reason, when
// no line does.
const HuffLine* lineFor(const HuffTable& t, int64_t value, int64_t& range, const char*& problem)
{
    const HuffLine* line = nullptr;
    problem = nullptr;
    if (value < t.htlow) {
        line = &t.lines[t.regularLines];
        if (line->prefixLength == 0) problem = "EncodeHuffNum: Below HTLOW";
        range = (t.htlow - 1) - value;
    } else if (value >= t.hthigh) {
        line = &t.lines[t.regularLines + 1];
        if (line->prefixLength == 0) problem = "EncodeHuffNum: Above HTHIGH";
        range = value - t.hthigh;
    } else {
        int i = t.regularLines - 1;
        while (t.lines[i].rangeLow > value)
            --i;
        line = &t.lines[i];
        if (line->prefixLength == 0) problem = "EncodeHuffNum: No Prefix Bits";
        range = value - line->rangeLow;
    }
    return problem == nullptr ? line : nullptr;
}

void huffmanError(const char* what)
{
    std::fprintf(stderr, "ERROR!   %s\n", what);
}

} // namespace

void AddHuffNumToBuffer(BitString& out, const HuffTable& t, int64_t value)
{
    int64_t range = 0;
    const char* problem = nullptr;
    const HuffLine* line = lineFor(t, value, range, problem);
    if (line == nullptr) unrepresentable(problem);
    if (range > 0xFFFFFFFFll) unrepresentable("EncodeHuffNum: value out of range");
    out.put(line->code, line->prefixLength);
    out.put(static_cast<uint32_t>(range), line->rangeLength);
}

void AddHuffOOBToBuffer(BitString& out, const HuffTable& t)
{
    if (!t.htoob) unrepresentable("EncodeHuffOOB: Table Does Not Support OOB");
    const HuffLine& l = t.lines.back();
    out.put(l.code, l.prefixLength);
}

int EncodeHuffNum(
    const HuffTable* t, int value, int* prefixCode, int* prefixLength, int* rangeValue, int* rangeLength)
{
    int64_t range = 0;
    const char* problem = nullptr;
    const HuffLine* line = t != nullptr && !t->lines.empty() ? lineFor(*t, value, range, problem) : nullptr;
    const int code = line ? static_cast<int>(line->code) : 0, pl = line ? line->prefixLength : 0,
              rl = line ? line->rangeLength : 0, rv = line ? static_cast<int>(range) : 0;
    if (prefixCode != nullptr) *prefixCode = code;
    if (prefixLength != nullptr) *prefixLength = pl;
    if (rangeValue != nullptr) *rangeValue = rv;
    if (rangeLength != nullptr) *rangeLength = rl;
    if (problem != nullptr) huffmanError(problem);
    if (pl + rl == 0) huffmanError("EncodeHuffNum: Length = 0");
    return pl + rl;
}

void EncodeHuffOOB(const HuffTable* t, int* prefixCode, int* prefixLength)
{
    if (t == nullptr || !t->htoob || t->lines.empty()) {
        huffmanError("EncodeHuffOOB: Table Does Not Support OOB");
        return;
    }
    const HuffLine& l = t->lines.back();
    if (prefixCode != nullptr) *prefixCode = static_cast<int>(l.code);
    if (prefixLength != nullptr) *prefixLength = l.prefixLength;
}

void BuildHUFFTABLE(HuffTable* table, const HuffTableDef& def, const int (*lines)[2])
{
    HuffTable& t = *table;
    t = HuffTable();
    t.htoob = def.htoob != 0;
    t.htlow = def.htlow;
    t.regularLines = def.lines;
    int64_t low = def.htlow;
    for (int i = 0; i < def.lines; ++i) {
        t.lines.push_back({lines[i][0], lines[i][1], low, 0});
        low += int64_t(1) << lines[i][1];
    }
    t.hthigh = low;
    t.lines.push_back({def.lowerPrefix, 32, def.htlow - 1, 0});
    t.lines.push_back({def.upperPrefix, 32, t.hthigh, 0});
    if (t.htoob) t.lines.push_back({def.oobPrefix, 0, 0, 0});
    std::vector<int> lengths;
    for (const HuffLine& l : t.lines)
        lengths.push_back(l.prefixLength);
    std::vector<uint32_t> codes = HuffGetPrefCodes(lengths);
    for (size_t i = 0; i < t.lines.size(); ++i)
        t.lines[i].code = codes[i];
}

int NewHuffNode(HuffNode** node)
{
    if (node == nullptr) return 1;
    *node = new (std::nothrow) HuffNode();
    return *node == nullptr ? 1 : 0;
}

void FreeHuffTree(HuffNode* root)
{
    if (root == nullptr) return;
    FreeHuffTree(root->child[1]);
    FreeHuffTree(root->child[0]);
    delete root;
}

int BuildHuffTree(HuffNode** root, const unsigned* codes, const unsigned* lengths, int count)
{
    if (root == nullptr || count < 0 || (count > 0 && (codes == nullptr || lengths == nullptr))) return -1;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] == 0) continue;
        if (lengths[i] > 32) {
            huffmanError("BuildHuffTree: Invalid Prefix Codes");
            return -1;
        }
        HuffNode** at = root;
        for (int b = static_cast<int>(lengths[i]) - 1;; --b) {
            if (*at == nullptr && NewHuffNode(at) != 0) return -1;
            // A code may neither pass through nor end on another code, nor end above one.
            if ((*at)->leaf || (b < 0 && ((*at)->child[0] != nullptr || (*at)->child[1] != nullptr))) {
                huffmanError("BuildHuffTree: Invalid Prefix Codes");
                return -1;
            }
            if (b < 0) break;
            at = &(*at)->child[(codes[i] >> b) & 1];
        }
        (*at)->leaf = 1;
        (*at)->index = i;
    }
    return count;
}

void FreeHuffTable(HuffTable* table)
{
    if (table != nullptr) *table = HuffTable();
}

int InitializeHuffStandard(HuffStandard* store)
{
    if (store == nullptr) return 1;
    try {
        *store = HuffStandard();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (int n = 1; n <= 15; ++n) {
        HuffTable& t = store->table(n);
        std::vector<unsigned> codes, lengths;
        try {
            for (const HuffLine& l : t.lines) {
                codes.push_back(l.code);
                lengths.push_back(static_cast<unsigned>(l.prefixLength));
            }
        } catch (const std::bad_alloc&) {
            FreeHuffStandard(store);
            return 1;
        }
        HuffNode* root = nullptr;
        const int built = BuildHuffTree(&root, codes.data(), lengths.data(), static_cast<int>(codes.size()));
        t.tree.reset(root);
        if (built < 0) {
            FreeHuffStandard(store);
            return 1;
        }
    }
    return 0;
}

void FreeHuffStandard(HuffStandard* store)
{
    if (store == nullptr) return;
    for (int n = 1; n <= 15; ++n)
        FreeHuffTable(&store->table(n));
}

int build_tree(FreqNode* nodes, int count)
{
    if (nodes == nullptr || count < 2) return -1;
    // (frequency, 0 merged / 1 symbol, index): the smallest first, merged nodes before
    // symbols of equal frequency, lower indexes first.
    using Entry = std::tuple<uint64_t, int, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int i = 0; i < count; ++i)
        if (nodes[i].frequency > 0) queue.emplace(nodes[i].frequency, 1, i);
    if (queue.size() < 2) return -1;
    int next = count;
    while (queue.size() >= 2) {
        const int a = std::get<2>(queue.top());
        queue.pop();
        const int b = std::get<2>(queue.top());
        queue.pop();
        FreqNode& parent = nodes[next];
        parent = FreqNode();
        parent.frequency = nodes[a].frequency + nodes[b].frequency;
        parent.left = a;
        parent.right = b;
        for (int child : {a, b}) {
            nodes[child].frozen = nodes[child].frequency;
            nodes[child].frequency = 0;
        }
        queue.emplace(parent.frequency, 0, next++);
    }
    const int root = next - 1;
    nodes[root].frozen = nodes[root].frequency;
    return root;
}

void convert_tree_to_code(
    const FreqNode* nodes, HuffCodeRecord* codes, unsigned code, unsigned depth, int node, int count)
{
    if (nodes == nullptr || codes == nullptr || node < 0) return;
    // An explicit stack: a tree over skewed frequencies is as deep as it has symbols.
    std::vector<std::tuple<int, unsigned, unsigned>> stack{{node, code, depth}};
    while (!stack.empty()) {
        auto [n, c, d] = stack.back();
        stack.pop_back();
        if (n < count) {
            codes[n] = {c, d};
            continue;
        }
        stack.emplace_back(nodes[n].right, 2 * c + 1, d + 1);
        stack.emplace_back(nodes[n].left, 2 * c, d + 1);
    }
}

namespace {

// Depths of the leaves of the Huffman tree over the frequencies (build_tree); a single
// used symbol gets depth 1.
std::vector<int> treeDepths(const std::vector<uint64_t>& freq)
{
    const int n = static_cast<int>(freq.size());
    std::vector<int> depth(freq.size(), 0);
    std::vector<FreqNode> nodes(2 * freq.size() + 1);
    for (int i = 0; i < n; ++i)
        nodes[static_cast<size_t>(i)].frequency = freq[static_cast<size_t>(i)];
    const int root = build_tree(nodes.data(), n);
    if (root < 0) {
        for (int i = 0; i < n; ++i)
            if (freq[static_cast<size_t>(i)] > 0) depth[static_cast<size_t>(i)] = 1;
        return depth;
    }
    std::vector<HuffCodeRecord> codes(freq.size());
    convert_tree_to_code(nodes.data(), codes.data(), 0, 0, root, n);
    for (int i = 0; i < n; ++i)
        if (freq[static_cast<size_t>(i)] > 0)
            depth[static_cast<size_t>(i)] = static_cast<int>(codes[static_cast<size_t>(i)].length);
    return depth;
}

} // namespace

std::vector<int> HuffCodeLengths(const std::vector<uint32_t>& frequencies, int maxLength)
{
    std::vector<uint64_t> f(frequencies.begin(), frequencies.end());
    const size_t used
        = static_cast<size_t>(std::count_if(f.begin(), f.end(), [](uint64_t v) { return v > 0; }));
    if (maxLength < 63 && used > (size_t(1) << maxLength))
        unrepresentable("too many codes for their length field");
    for (;;) {
        std::vector<int> depth = treeDepths(f);
        if (*std::max_element(depth.begin(), depth.end()) <= maxLength) return depth;
        // Too deep for the field the lengths are sent in: flatten the frequencies and
        // build again (all frequencies 1 give a tree of depth ceil(log2 n)).
        for (uint64_t& v : f)
            if (v > 0) v = (v + 1) / 2;
    }
}

} // namespace jb2
