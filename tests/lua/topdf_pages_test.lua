-- ToPDF over JPEG and TIFF pages (made here and from the corpus): the file passes
-- qpdf, holds one image per page that gives back its source, with the page sizes of
-- the placement rules and the document information.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("pages")
local fx = H.makeFixtures(dir)

local function convert(dest, sources, ...)
  local paths = {}
  for i, s in ipairs(sources) do paths[i] = s.path end
  local ok = ToPDF(dest, paths, H.noPdfa, H.noSecurity, ...)
  local msgs = H.take()
  check(ok == true, "ToPDF failed: " .. table.concat(msgs, " "), 2)
  check(msgs[#msgs] == "ToPDF:OK", "last message " .. tostring(msgs[#msgs]), 2)
  H.qpdfCheck(dest)
  return dest
end

-- Fixtures made here, every kind: RGB, gray, CMYK JPEG; G4 TIFF white-is-zero,
-- black-is-zero, in strips, without resolution.
local order = {"rgb.jpg", "white.tif", "gray.jpg", "black.tif", "cmyk.jpg", "strips.tif", "nores.tif"}
local sources = {}
for i, name in ipairs(order) do sources[i] = fx[name] end
local pdf = convert(dir .. "/fixtures.pdf", sources, "The Author", "kw1 kw2", "The Subject")
H.checkImages(pdf, sources, dir)
local info, sizes = H.info(pdf)
check(info.Pages == tostring(#order), "pages " .. tostring(info.Pages))
check(info.Creator == "Batch Relay Unit", "creator " .. tostring(info.Creator))
check(info.Producer == "kwoPdfProducer", "producer " .. tostring(info.Producer))
check(info.Author == "The Author" and info.Keywords == "kw1 kw2" and info.Subject == "The Subject",
      "author/keywords/subject")
-- No page size is set: every page is the default A4 portrait.
for i, s in ipairs(sizes) do check(s == "595x842", "page " .. i .. " is " .. s) end

-- One optional string is the subject, two are keywords and subject.
convert(dir .. "/one.pdf", {fx["gray.jpg"]}, "x")
info = H.info(dir .. "/one.pdf")
check(info.Subject == "x" and (info.Author or "") == "" and (info.Keywords or "") == "",
      "one optional string is the subject")
convert(dir .. "/two.pdf", {fx["gray.jpg"]}, "k", "s")
info = H.info(dir .. "/two.pdf")
check(info.Keywords == "k" and info.Subject == "s" and (info.Author or "") == "", "two optional strings")

-- Texts are cut at a zero byte before they reach the document information.
convert(dir .. "/nul.pdf", {fx["gray.jpg"]}, "Auth\0hidden", "k\0x", "s")
local docinfo = H.sh("/usr/bin/python3 -c " .. H.quote(
  "import pikepdf,sys\nd=pikepdf.open(sys.argv[1]).docinfo\n" ..
  "print(repr(bytes(d.Author)), repr(bytes(d.Keywords)), repr(bytes(d.Subject)))") .. " " .. H.quote(dir .. "/nul.pdf"))
check(docinfo:find("b'\\xfe\\xff\\x00A\\x00u\\x00t\\x00h' b'\\xfe\\xff\\x00k' b'\\xfe\\xff\\x00s'", 1, true),
      "texts cut at their first zero: " .. docinfo)

-- Placement: auto-orientation turns the page to a landscape image; a page size
-- set by SetPDFDocumentSize is used by every page (and turned as well).
H.sh("convert -size 900x300 gradient:white-black -density 72 -units PixelsPerInch " .. H.quote(dir .. "/wide.jpg"))
local wide = {path = dir .. "/wide.jpg", kind = "jpeg", w = 900, h = 300}
check(SetAutoOrientationMode("1") == true, "SetAutoOrientationMode")
convert(dir .. "/auto.pdf", {wide, fx["gray.jpg"]})
local _, s = H.info(dir .. "/auto.pdf")
check(s[1] == "842x595" and s[2] == "595x842", "auto-orientation: " .. table.concat(s, " "))
check(SetPDFDocumentSize(400, 500) == true, "SetPDFDocumentSize")
convert(dir .. "/sized.pdf", {wide, fx["gray.jpg"]})
_, s = H.info(dir .. "/sized.pdf")
check(s[1] == "500x400" and s[2] == "400x500", "page size: " .. table.concat(s, " "))
SetAutoOrientationMode()
convert(dir .. "/sized2.pdf", {wide})
_, s = H.info(dir .. "/sized2.pdf")
check(s[1] == "400x500", "page size without auto-orientation: " .. s[1])
SetPDFDocumentSize(0, 0)
H.take()

-- The empty list makes no document (readers refuse a PDF without pages): refused,
-- and no file is made.
check(ToPDF(dir .. "/empty.pdf", {}, H.noPdfa, H.noSecurity) == false, "empty list")
local msgs = H.take()
check(#msgs == 1 and msgs[1] == "ToPDF:FAIL - no sources", "empty list: " .. table.concat(msgs, " "))
check(not H.exists(dir .. "/empty.pdf"), "empty list: a file was made")

-- The corpus: real scans.
if H.haveCorpus() then
  local c = {
    {path = H.corpus .. "1555.007.jpg", kind = "jpeg", w = 944, h = 1472},
    {path = H.corpus .. "feyn.tif", kind = "ccitt", w = 2528, h = 3300},
    {path = H.corpus .. "colorpage.030.jpg", kind = "jpeg", w = 577, h = 777},
    {path = H.corpus .. "witten.tif", kind = "ccitt", w = 2293, h = 3106},
    {path = H.corpus .. "lucasta.047.jpg", kind = "jpeg", w = 1065, h = 1879},
  }
  local corpusPdf = convert(dir .. "/corpus.pdf", c, "A", "K", "S")
  H.checkImages(corpusPdf, c, dir)
  local ci, cs = H.info(corpusPdf)
  check(ci.Pages == "5" and ci.Author == "A" and ci.Keywords == "K" and ci.Subject == "S", "corpus info")
  for i, sz in ipairs(cs) do check(sz == "595x842", "corpus page " .. i .. " is " .. sz) end
else
  print("corpus not found: real scans skipped")
end

-- No temporary file is left behind. Tests running beside this one make such files
-- for a moment each, so only a file still there after two seconds counts.
local left = H.run("for i in $(seq 40); do n=$(ls /tmp/wyr_PDF_tif* 2>/dev/null | wc -l); " ..
                   "[ \"$n\" -eq 0 ] && break; sleep 0.05; done; echo $n")
check(left:match("^%s*0%s*$"), "temporary files left: " .. left)
print("topdf_pages: ok")
