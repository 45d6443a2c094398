-- What a script is told when a call fails: every failure of ToPDF, ToCompactPDF,
-- FromPDF and the pdfengine calls reaches CallBack as "NAME:FAIL - <detail>", the
-- detail naming the file concerned and the cause; no failure comes without one.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("reports")
local fx = H.makeFixtures(dir)
local jpg, tif = fx["rgb.jpg"].path, fx["white.tif"].path
local icc = H.iccProfile()
check(icc ~= nil, "an RGB ICC profile is missing (package icc-profiles-free)")

H.write(dir .. "/text.jpg", "not an image, but it opens")
H.sh("mkdir " .. H.quote(dir .. "/folder.pdf"))
local long = dir .. "/" .. string.rep("n", 300) .. ".pdf"
local notUtf8 = dir .. "/caf\233.pdf" -- Latin-1, as a script in another encoding would pass it
H.write(dir .. "/caf\233.jpg", H.read(jpg))
local bigText = string.rep("a", 40000) -- 80 002 bytes as a UTF-16 text string
local five = {jpg, tif, jpg, dir .. "/gone.jpg", jpg}
-- Scans a compact page refuses: CMYK, 4 x 4 pixels, a header claiming 20000 x 20000
-- pixels, and data cut short.
local cmyk = fx["cmyk.jpg"].path
local tiny, huge, cut = dir .. "/tiny.jpg", dir .. "/huge.jpg", dir .. "/cut.jpg"
H.sh("convert -size 4x4 xc:gray " .. H.quote(tiny))
do
  local bytes = H.read(jpg)
  local sof = bytes:find("\255\192", 1, true)
  check(sof ~= nil, "no SOF0 marker in the fixture")
  H.write(huge, bytes:sub(1, sof + 4) .. "\78\32\78\32" .. bytes:sub(sof + 9))
  H.write(cut, bytes:sub(1, math.floor(#bytes / 2)))
end

-- Each call, the message its CallBack gets last, and the files that must not
-- appear. A detail given as a table is a pattern.
local cases = {
  -- The one-call road: which source, which page, which destination, and why.
  {"missing source, 4th of 5", function(d) return ToPDF(d, five, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid source file path: " .. dir .. "/gone.jpg (source 4 of 5): No such file or directory"},
  {"folder as a source", function(d) return ToPDF(d, {jpg, dir}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid source file path: " .. dir .. " (source 2 of 2): not a regular file"},
  {"source that is no image", function(d) return ToPDF(d, {jpg, tif, dir .. "/text.jpg"}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - page 3 of 3: " .. dir .. "/text.jpg: image format is unknown"},
  {"destination is a folder", function() return ToPDF(dir .. "/folder.pdf", {jpg}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid destination: " .. dir .. "/folder.pdf: not a regular file"},
  {"destination name too long", function() return ToPDF(long, {jpg}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid destination: " .. long .. ": File name too long"},
  {"destination in a missing folder", function() return ToPDF(dir .. "/none/x.pdf", {jpg}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - cannot create " .. dir .. "/none/x.pdf: No such file or directory"},
  {"profile missing", function(d) return ToPDF(d, {jpg}, {"pdfa", dir .. "/no.icc"}, H.noSecurity) end,
   "ToPDF:FAIL - invalid icc profile path: " .. dir .. "/no.icc: No such file or directory"},
  {"profile refused", function(d) return ToPDF(d, {jpg}, {"pdfa", jpg}, H.noSecurity) end,
   "ToPDF:FAIL - " .. jpg .. ": Invalid ICC header"},
  -- PDF/A-1 holds strings of at most 65 535 bytes (ISO 19005-1, 6.1.12).
  {"PDF/A information too long", function(d) return ToPDF(d, {jpg}, {"pdfa", icc}, H.noSecurity, bigText, "k", "s") end,
   {"^ToPDF:FAIL %- .*/reports/out%.pdf: the document information /Author is 80002 bytes long, " ..
    "above the 65535 bytes PDF/A%-1 allows a string$"}},
  -- Paths that are no UTF-8 text are refused at once, shown with their bytes.
  {"destination not UTF-8", function() return ToPDF(notUtf8, {jpg}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid destination: " .. dir .. "/caf\\xe9.pdf: not a UTF-8 path"},
  {"source not UTF-8", function(d) return ToPDF(d, {jpg, dir .. "/caf\233.jpg"}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid source file path: " .. dir .. "/caf\\xe9.jpg (source 2 of 2): not a UTF-8 path"},
  {"profile not UTF-8", function(d) return ToPDF(d, {jpg}, {"pdfa", dir .. "/\255.icc"}, H.noSecurity) end,
   "ToPDF:FAIL - invalid icc profile path: " .. dir .. "/\\xff.icc: not a UTF-8 path"},
  {"source holding a zero byte", function(d) return ToPDF(d, {jpg .. "\0.txt"}, H.noPdfa, H.noSecurity) end,
   "ToPDF:FAIL - invalid source file path: " .. jpg .. "\\x00.txt (source 1 of 1): not a UTF-8 path"},

  -- The compact road under its own name.
  {"compact: TIFF source", function(d) return ToCompactPDF(d, {jpg, tif}, H.noPdfa, H.noSecurity) end,
   "ToCompactPDF:FAIL - invalid source jpeg file: " .. tif .. " (source 2 of 2): " ..
   "it does not start with the JPEG marker FF D8"},
  {"compact: CMYK scan", function(d) return ToCompactPDF(d, {jpg, cmyk}, H.noPdfa, H.noSecurity) end,
   "ToCompactPDF:FAIL - page 2 of 2: " .. cmyk .. ": the scan is neither grayscale nor RGB (4 components)"},
  {"compact: scan too small", function(d) return ToCompactPDF(d, {tiny}, H.noPdfa, H.noSecurity) end,
   "ToCompactPDF:FAIL - page 1 of 1: " .. tiny .. ": the scan's size 4x4 is below the 6 x 6 pixels a compact " ..
   "page needs"},
  {"compact: scan too large", function(d) return ToCompactPDF(d, {huge}, H.noPdfa, H.noSecurity) end,
   "ToCompactPDF:FAIL - page 1 of 1: " .. huge .. ": the scan's size 20000x20000 is beyond the 150000000 " ..
   "pixels a compact page decodes"},
  {"compact: scan cut short", function(d) return ToCompactPDF(d, {cut}, H.noPdfa, H.noSecurity) end,
   {"^ToCompactPDF:FAIL %- page 1 of 1: .*/cut%.jpg: the scan cannot be decoded: .+"}},
  {"AddCompactImage: refused scans", function(d)
     pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 0, 0)
     pdfengine.AddCompactImage(d, cmyk)
     pdfengine.AddCompactImage(d, tiny)
     local msgs = H.take()
     check(msgs[2] == "AddImage:FAIL - " .. cmyk .. ": the scan is neither grayscale nor RGB (4 components)" and
           msgs[3] == "AddImage:FAIL - " .. tiny .. ": the scan's size 4x4 is below the 6 x 6 pixels a compact " ..
           "page needs",
           "AddCompactImage: " .. table.concat(msgs, " | "))
     pdfengine.ClosePdfDoc(d, "", "", "")
   end, {"^ClosePdfDoc:FAIL %- no sources: .*/out%.pdf has no pages$"}},
  {"compact: destination not UTF-8", function() return ToCompactPDF(notUtf8, {jpg}, H.noPdfa, H.noSecurity) end,
   "ToCompactPDF:FAIL - invalid destination: " .. dir .. "/caf\\xe9.pdf: not a UTF-8 path"},

  -- FromPDF tells a missing, an unreadable, an encrypted and an object-stream file apart.
  {"FromPDF: missing file", function() return FromPDF(dir .. "/missing.pdf", dir) end,
   "FromPDF:FAIL - cannot read " .. dir .. "/missing.pdf: No such file or directory"},
  {"FromPDF: a folder", function() return FromPDF(dir .. "/folder.pdf", dir) end,
   "FromPDF:FAIL - cannot read " .. dir .. "/folder.pdf: not a regular file"},
  {"FromPDF: encrypted", function() return FromPDF(dir .. "/aes.pdf", dir) end,
   "FromPDF:FAIL - file encrypted: " .. dir .. "/aes.pdf"},
  {"FromPDF: object streams", function() return FromPDF(dir .. "/objstm.pdf", dir) end,
   "FromPDF:FAIL - file uses object streams: " .. dir .. "/objstm.pdf: objects kept in object streams are not read"},
  {"FromPDF: not a PDF", function() return FromPDF(jpg, dir) end, "FromPDF:FAIL - file corrupted: " .. jpg},
  {"FromPDF: folder not UTF-8", function() return FromPDF(dir .. "/plain.pdf", dir .. "/\255") end,
   "FromPDF:FAIL - invalid arguments: " .. dir .. "/\\xff: not a UTF-8 path"},

  -- Documents across calls.
  {"CreatePdfDoc: missing folder", function() return pdfengine.CreatePdfDoc(dir .. "/none/d.pdf", H.noPdfa, H.noSecurity, 0, 0) end,
   "CreatePdfDoc:FAIL - cannot create " .. dir .. "/none/d.pdf: No such file or directory"},
  {"CreatePdfDoc: not UTF-8", function() return pdfengine.CreatePdfDoc(notUtf8, H.noPdfa, H.noSecurity, 0, 0) end,
   "CreatePdfDoc:FAIL - invalid destination: " .. dir .. "/caf\\xe9.pdf: not a UTF-8 path"},
  {"CreatePdfDoc: refused profile", function(d) return pdfengine.CreatePdfDoc(d, {"pdfa", jpg}, H.noSecurity, 0, 0) end,
   "CreatePdfDoc:FAIL - " .. jpg .. ": Invalid ICC header"},
  {"CreatePdfDoc: refused password", function(d)
     return pdfengine.CreatePdfDoc(d, H.noPdfa, {"secure", "AESV3 (AES256 SHA256)", "bell\7", "o", "0", "0", "0", "0"}, 0, 0)
   end, {"^CreatePdfDoc:FAIL %- .*/reports/out%.pdf: SASLStringPrep can't prepare string$"}},
  {"CreatePdfDoc: page too wide", function(d) return pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 20000, 842) end,
   "CreatePdfDoc:FAIL - invalid page size: width 20000 is above the 14400 points a PDF page can have"},
  {"CreatePdfDoc: page height beyond any integer", function(d)
     return pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 595, 1e300)
   end, "CreatePdfDoc:FAIL - invalid page size: height 1e+300 is above the 14400 points a PDF page can have"},
  {"AddImage: missing image", function(d) return pdfengine.AddImage(d, dir .. "/gone.jpg") end,
   "AddImage:FAIL - invalid source file path: " .. dir .. "/gone.jpg: No such file or directory"},
  {"AddImage: document not open", function() return pdfengine.AddImage(dir .. "/never.pdf", jpg) end,
   "AddImage:FAIL - invalid pdf path: " .. dir .. "/never.pdf is not open"},
  {"AddImage: image not UTF-8", function(d) return pdfengine.AddImage(d, dir .. "/caf\233.jpg") end,
   "AddImage:FAIL - invalid source file path: " .. dir .. "/caf\\xe9.jpg: not a UTF-8 path"},
  {"ClosePdfDoc: not open", function() return pdfengine.ClosePdfDoc(dir .. "/never.pdf", "", "", "") end,
   "ClosePdfDoc:FAIL - invalid pdf path: " .. dir .. "/never.pdf is not open"},
}

-- The files FromPDF is given: an encrypted and an object-stream copy of a plain PDF.
check(ToPDF(dir .. "/plain.pdf", {jpg}, H.noPdfa, H.noSecurity), "plain PDF")
H.sh("qpdf --encrypt u o 256 -- " .. H.quote(dir .. "/plain.pdf") .. " " .. H.quote(dir .. "/aes.pdf"))
H.sh("qpdf --object-streams=generate " .. H.quote(dir .. "/plain.pdf") .. " " .. H.quote(dir .. "/objstm.pdf"))
H.take()

local dest = dir .. "/out.pdf"
for _, c in ipairs(cases) do
  local result = c[2](dest)
  local msgs = H.take()
  local last = msgs[#msgs] or "(nothing)"
  if type(c[3]) == "table" then
    check(last:find(c[3][1]), c[1] .. ": " .. last)
  else
    check(last == c[3], c[1] .. ":\n  got  " .. last .. "\n  want " .. c[3])
  end
  check(result ~= true, c[1] .. ": the call answered true")
  check(not H.exists(dest) and not H.exists(notUtf8) and not H.exists(dir .. "/none"), c[1] .. ": a file appeared")
end

-- A page of an open document that cannot be made names the image and why; the
-- document goes on. A PDF/A document whose information strings PDF/A-1 cannot hold
-- is refused at its close, with the reason, and leaves no file.
local doc = dir .. "/doc.pdf"
pdfengine.CreatePdfDoc(doc, {"pdfa", icc}, H.noSecurity, 0, 0)
pdfengine.AddImage(doc, dir .. "/text.jpg")
pdfengine.AddImage(doc, jpg)
pdfengine.ClosePdfDoc(doc, "a", bigText, "s")
local msgs = H.take()
check(table.concat(msgs, "\n") == "CreatePdfDoc:OK\nAddImage:FAIL - " .. dir .. "/text.jpg: image format is unknown\n" ..
      "AddImage:OK\nClosePdfDoc:FAIL - " .. doc .. ": the document information /Keywords is 80002 bytes long, " ..
      "above the 65535 bytes PDF/A-1 allows a string", "document: " .. table.concat(msgs, " | "))
check(not H.exists(doc), "a PDF/A document with too long a string was written")
-- Without PDF/A the same texts are taken.
pdfengine.CreatePdfDoc(doc, H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddImage(doc, jpg)
pdfengine.ClosePdfDoc(doc, "a", bigText, "s")
check(table.concat(H.take(), " ") == "CreatePdfDoc:OK AddImage:OK ClosePdfDoc:OK", "long texts without PDF/A")
H.qpdfCheck(doc)

-- A full disk and a read-only folder (file systems of the test's own): the
-- destination and the system's reason.
local full = dir .. "/full"
local mounted = H.withTmpfs(full, "size=64k", function()
  H.sh("convert -size 600x600 plasma:fractal -seed 2 -quality 95 " .. H.quote(dir .. "/big.jpg"))
  local d = full .. "/out.pdf"
  check(ToPDF(d, {dir .. "/big.jpg"}, H.noPdfa, H.noSecurity) == false, "full disk")
  msgs = H.take()
  check(msgs[#msgs] == "ToPDF:FAIL - page 1 of 1: cannot write " .. d .. ": No space left on device",
        "full disk: " .. table.concat(msgs, " "))
  pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 0, 0)
  pdfengine.AddImage(d, dir .. "/big.jpg")
  pdfengine.ClosePdfDoc(d, "", "", "")
  msgs = H.take()
  check(msgs[2] == "AddImage:FAIL - cannot write " .. d .. ": No space left on device" and
        msgs[3] == "ClosePdfDoc:FAIL - cannot write " .. d .. ": No space left on device", "full disk, across calls: " ..
        table.concat(msgs, " | "))
  check(not H.exists(d), "full disk: a file stays")
end)
if mounted then
  H.withTmpfs(dir .. "/ro", "ro,size=64k", function(ro)
    check(ToPDF(ro .. "/out.pdf", {jpg}, H.noPdfa, H.noSecurity) == false, "read-only folder")
    msgs = H.take()
    check(msgs[#msgs] == "ToPDF:FAIL - cannot create " .. ro .. "/out.pdf: Read-only file system",
          "read-only folder: " .. table.concat(msgs, " "))
  end)
else
  print("SKIP full disk and read-only folder: no tmpfs can be mounted here")
end

-- FromPDF of a compact page: the JPEG layers are written, the JBIG2 mask is not,
-- and the call fails saying how many images it left out and why; the files
-- written stay.
local compact = dir .. "/compact.pdf"
check(ToCompactPDF(compact, {jpg}, H.noPdfa, H.noSecurity) == true, "compact PDF")
H.take()
local kinds = {}
for _, row in ipairs(H.images(compact)) do kinds[#kinds + 1] = row.enc end
table.sort(kinds)
check(table.concat(kinds, " ") == "jbig2 jpeg jpeg", "the compact page's images: " .. table.concat(kinds, " "))
local out = H.folder("compact-out")
check(FromPDF(compact, out) == nil, "FromPDF of a compact page gave a table")
msgs = H.take()
check(msgs[#msgs] == "FromPDF:FAIL - Can't unpack images: 1 of 3 images not written (/JBIG2Decode: 1); " ..
      "2 files written to " .. out, "compact page: " .. table.concat(msgs, " "))
local written = H.sh("ls " .. H.quote(out))
check(written == "img_0.jpg\nimg_1.jpg\n", "written: " .. written)
for name in written:gmatch("[^\n]+") do
  H.sh("identify " .. H.quote(out .. "/" .. name))
end

-- A report longer than the callback's chunk arrives cut to fit: its start and its
-- cause stay.
local deep = dir .. "/" .. string.rep("d", 2500)
check(FromPDF(dir .. "/plain.pdf", deep) == nil, "FromPDF into a folder name of 2500 characters")
msgs = H.take()
local start = "FromPDF:FAIL - can't write " .. dir .. "/ddd"
check(#msgs == 1 and msgs[1]:sub(1, #start) == start and msgs[1]:find("ddd...ddd", 1, true) and
      msgs[1]:find("ddd/img_%d+%.jpg: File name too long$") and #msgs[1] < 2000, "long report: " .. tostring(msgs[1]))

-- No failure of this script came without its detail (H.take checks each message).
print("failure_reports: ok")
