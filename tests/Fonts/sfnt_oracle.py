"""What fontTools reads from one face of a font file, in the line format that
sfnt_parser_test prints for the library's own parse:
    sfnt_oracle.py FONT FACE STEP   (FACE -1: not a collection; every STEP-th glyph box)
"""
import sys
from fontTools.ttLib import TTFont

path, face, step = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
font = TTFont(path, fontNumber=face if face >= 0 else -1, lazy=True)
upem = font['head'].unitsPerEm


def scale(v):
    q = abs(v) * 1000 // upem  # truncated toward zero, as the library scales
    return -q if v < 0 else q


out = []
head = font['head']
out.append('head %d %d %d %d %d %d' % (upem, head.xMin, head.yMin, head.xMax, head.yMax, head.macStyle))
out.append('numGlyphs %d' % font['maxp'].numGlyphs)
names = font['name'].names
for rec in names:
    raw = rec.string
    text = raw[1::2] if rec.platformID in (0, 3) or (rec.platformID == 2 and rec.platEncID == 1) else raw
    out.append('name %d %d %d %s' % (rec.platformID, rec.platEncID, rec.langID, text.hex()))
ps = [r for r in names if r.nameID == 6]
if ps:
    r = ps[0]
    out.append('ps %s' % (r.string[1::2] if r.platformID in (0, 3) else r.string).hex())
hmtx = font['hmtx']
order = font.getGlyphOrder()
for gid in range(font['hhea'].numberOfHMetrics):
    out.append('width %d %d' % (gid, scale(hmtx[order[gid]][0])))
glyf = font['glyf'] if 'glyf' in font else None
if glyf is not None:
    for gid in range(0, len(order), step):
        g = glyf[order[gid]]
        if g.numberOfContours == 0:
            out.append('box %d -' % gid)
        else:
            out.append('box %d %d %d %d %d' % (gid, scale(g.xMin), scale(g.yMin), scale(g.xMax), scale(g.yMax)))
cmap = font['cmap']
for kind, (pid, eid) in (('ucs', (3, 10)), ('win', (3, 1))):
    table = cmap.getcmap(pid, eid)
    if table is None or (kind == 'ucs' and table.format not in (0, 4, 6, 12)) or (kind == 'win' and table.format != 4):
        continue
    for code in sorted(table.cmap):
        if code != 0xFFFF or table.format != 4:
            out.append('%s %d %d' % (kind, code, font.getGlyphID(table.cmap[code])))
if 'kern' in font:
    pairs = {}
    for sub in font['kern'].kernTables:
        if sub.format == 0 and (sub.coverage & 0xF7) == 1:
            for (left, right), v in sub.kernTable.items():
                pairs[(font.getGlyphID(left) << 16) + font.getGlyphID(right)] = scale(v)
    for key in sorted(pairs):
        out.append('kern %d %d' % (key, pairs[key]))
# OS/2 ulCodePageRange1 (bits 0-31) and ulCodePageRange2 (32-63), OpenType 1.9.
CODE_PAGES = {0: '1252 Latin 1', 1: '1250 Latin 2: Eastern Europe', 2: '1251 Cyrillic', 3: '1253 Greek',
              4: '1254 Turkish', 5: '1255 Hebrew', 6: '1256 Arabic', 7: '1257 Windows Baltic',
              8: '1258 Vietnamese', 16: '874 Thai', 17: '932 JIS/Japan',
              18: '936 Chinese: Simplified chars--PRC and Singapore', 19: '949 Korean Wansung',
              20: '950 Chinese: Traditional chars--Taiwan and Hong Kong', 21: '1361 Korean Johab',
              29: 'Macintosh Character Set (US Roman)', 30: 'OEM Character Set', 31: 'Symbol Character Set',
              48: '869 IBM Greek', 49: '866 MS-DOS Russian', 50: '865 MS-DOS Nordic', 51: '864 Arabic',
              52: '863 MS-DOS Canadian French', 53: '862 Hebrew', 54: '861 MS-DOS Icelandic',
              55: '860 MS-DOS Portuguese', 56: '857 IBM Turkish', 57: '855 IBM Cyrillic; primarily Russian',
              58: '852 Latin 2', 59: '775 MS-DOS Baltic', 60: '737 Greek; former 437 G',
              61: '708 Arabic; ASMO 708', 62: '850 WE/Latin 1', 63: '437 US'}
os2 = font['OS/2']
if os2.version > 0:
    bits = os2.ulCodePageRange1 | (os2.ulCodePageRange2 << 32)
    for bit in range(64):
        if bits >> bit & 1 and bit in CODE_PAGES:
            out.append('cp %s' % CODE_PAGES[bit])
print('\n'.join(out))
