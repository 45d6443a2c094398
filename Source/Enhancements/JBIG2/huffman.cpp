#include "huffman.h"

#include "interface.h"
#include "jb2.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace jb2 {
namespace {

// T.88 Annex B, Tables B.1 to B.15. Per table: HTOOB, HTLOW, the prefix lengths of the
// lower range, upper range and out-of-band lines (0: no such line), the regular lines.
struct TableDef {
    int htoob;
    int htlow;
    int lowerPrefix, upperPrefix, oobPrefix;
    int lines;
};
const TableDef DEFS[15] = {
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

void BuildHUFFTABLE(HuffTable& t, const TableDef& def, const int (*lines)[2])
{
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

[[noreturn]] void unrepresentable(const char* what)
{
    throw Jb2Error(JB2_ERR_INTERNAL, what);
}

} // namespace

HuffStandard::HuffStandard()
{
    int first = 0;
    for (int n = 0; n < 15; ++n) {
        BuildHUFFTABLE(tables_[n], DEFS[n], &LINES[first]);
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

void AddHuffNumToBuffer(BitString& out, const HuffTable& t, int64_t value)
{
    const HuffLine* line = nullptr;
    int64_t range = 0;
    if (value < t.htlow) {
        line = &t.lines[t.regularLines];
        if (line->prefixLength == 0) unrepresentable("EncodeHuffNum: Below HTLOW");
        range = (t.htlow - 1) - value;
    } else if (value >= t.hthigh) {
        line = &t.lines[t.regularLines + 1];
        if (line->prefixLength == 0) unrepresentable("EncodeHuffNum: Above HTHIGH");
        range = value - t.hthigh;
    } else {
        int i = t.regularLines - 1;
        while (t.lines[i].rangeLow > value)
            --i;
        line = &t.lines[i];
        range = value - line->rangeLow;
    }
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

namespace {

// Depths of the leaves of a Huffman tree over the frequencies. The two nodes picked are
// the smallest non-zero frequencies; among equal frequencies a merged node comes before
// a symbol and a lower index before a higher one. The smaller becomes the left child.
std::vector<int> treeDepths(const std::vector<uint64_t>& freq)
{
    const size_t n = freq.size();
    std::vector<int> depth(n, 0);
    // (frequency, 0 merged / 1 symbol, index)
    using Node = std::tuple<uint64_t, int, size_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (size_t i = 0; i < n; ++i)
        if (freq[i] > 0) queue.emplace(freq[i], 1, i);
    if (queue.size() == 1) {
        depth[std::get<2>(queue.top())] = 1;
        return depth;
    }
    std::vector<std::pair<long, long>> children; // of merged nodes; a symbol is ~index
    while (queue.size() >= 2) {
        Node a = queue.top();
        queue.pop();
        Node b = queue.top();
        queue.pop();
        auto ref = [](const Node& x) {
            return std::get<1>(x) == 1 ? ~static_cast<long>(std::get<2>(x))
                                       : static_cast<long>(std::get<2>(x));
        };
        children.emplace_back(ref(a), ref(b));
        queue.emplace(std::get<0>(a) + std::get<0>(b), 0, children.size() - 1);
    }
    if (children.empty()) return depth;
    std::vector<std::pair<long, int>> stack{{static_cast<long>(children.size() - 1), 0}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        if (node < 0) {
            depth[static_cast<size_t>(~node)] = d;
            continue;
        }
        stack.emplace_back(children[node].first, d + 1);
        stack.emplace_back(children[node].second, d + 1);
    }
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
