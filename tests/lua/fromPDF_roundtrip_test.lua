-- FromPDF over PDFs made by our own ToPDF and by img2pdf (fixtures made here, and
-- the shared scans when they are there): every JPEG comes back byte for byte, every
-- TIFF is a big-endian one-strip CCITT Group 4 file decoding to the source's pixels,
-- and the returned table lists exactly the files written. Then the messages of the
-- failures a script meets.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("frompdf")
local fx = H.makeFixtures(dir)

local function listFolder(folder)
  local names = {}
  for line in H.sh("ls -1 " .. H.quote(folder)):gmatch("[^\n]+") do names[#names + 1] = folder .. "/" .. line end
  table.sort(names)
  return names
end

local function tiffFacts(path)
  local head = H.read(path):sub(1, 2)
  local info = H.sh("tiffinfo " .. H.quote(path))
  return head, info
end

-- Extracts pdf into a fresh folder and checks the files against sources, in order.
local function extract(pdf, sources, name)
  local out = H.folder(name)
  local files = FromPDF(pdf, out)
  local msgs = H.take()
  check(type(files) == "table", "FromPDF failed on " .. pdf .. ": " .. table.concat(msgs, " "), 2)
  check(msgs[#msgs] == "FromPDF:OK", "last message " .. tostring(msgs[#msgs]), 2)
  check(#files == #sources, #files .. " files for " .. #sources .. " pages", 2)
  local listed = {}
  for i, f in ipairs(files) do listed[i] = f end
  table.sort(listed)
  check(table.concat(listed, "\n") == table.concat(listFolder(out), "\n"), "the table is not the folder's files", 2)
  for i, s in ipairs(sources) do
    local f = files[i]
    check(f:sub(1, #out + 5) == out .. "/img_", "path " .. f, 2)
    if s.kind == "jpeg" then
      check(f:match("%.jpg$"), "page " .. i .. " gave " .. f, 2)
      check(H.read(f) == H.read(s.path), "page " .. i .. ": JPEG bytes differ", 2)
    else
      check(f:match("%.tif$"), "page " .. i .. " gave " .. f, 2)
      local head, info = tiffFacts(f)
      check(head == "MM", "page " .. i .. ": not big-endian", 2)
      check(info:find("CCITT Group 4"), "page " .. i .. ": not Group 4:\n" .. info, 2)
      local _, strips = info:gsub("Rows/Strip", "")
      check(strips == 1, "page " .. i .. ": strips", 2)
      local cmp = H.run("compare -metric AE " .. H.quote(f) .. " " .. H.quote(s.path) .. " null:")
      check(cmp:match("^%s*0%s*$"), "page " .. i .. ": pixels differ: " .. cmp, 2)
    end
  end
  return files
end

-- Our own ToPDF: every fixture kind, in page order (the streams follow the pages).
local order = {"rgb.jpg", "white.tif", "gray.jpg", "black.tif", "cmyk.jpg", "strips.tif", "nores.tif"}
local sources = {}
for i, name in ipairs(order) do sources[i] = fx[name] end
local paths = {}
for i, s in ipairs(sources) do paths[i] = s.path end
local ours = dir .. "/ours.pdf"
check(ToPDF(ours, paths, H.noPdfa, H.noSecurity) == true, "ToPDF failed: " .. table.concat(H.take(), " "))
H.take()
extract(ours, sources, "out-ours")

-- img2pdf: its object numbers do not follow the page order (the files are named
-- after the streams' positions), so each of its files holds one page.
local mixed = dir .. "/img2pdf.pdf"
H.sh("img2pdf " .. H.quote(fx["rgb.jpg"].path) .. " -o " .. H.quote(mixed))
extract(mixed, {fx["rgb.jpg"]}, "out-img2pdf-jpeg")
local g4 = dir .. "/img2pdf-g4.pdf"
H.sh("img2pdf " .. H.quote(fx["black.tif"].path) .. " -o " .. H.quote(g4))
extract(g4, {fx["black.tif"]}, "out-img2pdf-g4")

if H.haveCorpus() then
  local scans = {{path = H.corpus .. "1555.007.jpg", kind = "jpeg"}, {path = H.corpus .. "feyn.tif", kind = "ccitt"},
                 {path = H.corpus .. "witten.tif", kind = "ccitt"}, {path = H.corpus .. "colorpage.030.jpg", kind = "jpeg"}}
  local sp = {}
  for i, s in ipairs(scans) do sp[i] = s.path end
  local corpusPdf = dir .. "/corpus.pdf"
  check(ToPDF(corpusPdf, sp, H.noPdfa, H.noSecurity) == true, "ToPDF of the corpus failed")
  H.take()
  extract(corpusPdf, scans, "out-corpus")
end

-- Failures, each with its message and no value.
local function fails(expected, ...)
  local r = FromPDF(...)
  local msgs = H.take()
  check(r == nil, "a value came back for " .. expected, 2)
  check(msgs[#msgs] == "FromPDF:FAIL - " .. expected, "message " .. tostring(msgs[#msgs]) .. " for " .. expected, 2)
end
local out = H.folder("out-fail")
fails("invalid arguments")
fails("invalid arguments", ours)
fails("invalid arguments", ours, out, "x")
fails("invalid arguments", ours, {})
fails("invalid arguments", nil, out)
fails("cannot read " .. dir .. "/missing.pdf: No such file or directory", dir .. "/missing.pdf", out)
fails("file corrupted: " .. fx["rgb.jpg"].path, fx["rgb.jpg"].path, out)

local secured = dir .. "/secured.pdf"
check(ToPDF(secured, {fx["rgb.jpg"].path}, H.noPdfa, {"secure", "AESV2 (AES128 RC4 MD5)", "u", "o", "1", "0", "0", "1"}) == true,
      "encrypted ToPDF failed")
H.take()
fails("file encrypted: " .. secured, secured, out)

local text = dir .. "/text.pdf"
H.write(dir .. "/text.ps", "/Helvetica findfont 20 scalefont setfont 72 700 moveto (Text) show showpage\n")
H.sh("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" .. H.quote(text) .. " " .. H.quote(dir .. "/text.ps"))
fails("Not image only PDF: " .. text .. " holds fonts", text, out)

-- A PDF without any image stream: nothing to write.
local blank = dir .. "/blank.pdf"
do
  local parts = {"%PDF-1.4\n"}
  local offsets, size = {}, #parts[1]
  for n, body in ipairs{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"} do
    local o = n .. " 0 obj\n" .. body .. "\nendobj\n"
    offsets[n] = size
    parts[#parts + 1] = o
    size = size + #o
  end
  local xref = {"xref\n0 4\n0000000000 65535 f \n"}
  for n = 1, 3 do xref[#xref + 1] = string.format("%010d 00000 n \n", offsets[n]) end
  parts[#parts + 1] = table.concat(xref) .. "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" .. size .. "\n%%EOF\n"
  H.write(blank, table.concat(parts))
end
H.qpdfCheck(blank)
fails("Can't unpack images: " .. blank .. " holds no image", blank, out)
check(#listFolder(out) == 0, "files were written by failed calls")

-- A numeric argument passes Lua's string test: the call fails on the file, not on
-- the arguments.
fails("cannot read 12345: No such file or directory", 12345, out)

-- An empty folder is no folder (the images would go to "/"); a file that cannot be
-- written fails the call with its path and the reason.
fails("invalid arguments: no folder", ours, "")
local linked = H.folder("linked")
H.write(linked .. "/victim", "someone's file")
for i = 0, 9 do H.sh("ln -s victim " .. H.quote(linked .. "/img_" .. i .. ".jpg")) end
local jpegPdf = linked .. "/one.pdf"
check(ToPDF(jpegPdf, {H.makeFixtures(linked)["rgb.jpg"].path}, H.noPdfa, H.noSecurity), "one-page PDF")
H.take()
local r = FromPDF(jpegPdf, linked)
local msgs = H.take()
check(r == nil and msgs[#msgs]:find("^FromPDF:FAIL %- can't write .*img_%d+%.jpg: "), table.concat(msgs, " "))
check(H.read(linked .. "/victim") == "someone's file", "the link was followed")
