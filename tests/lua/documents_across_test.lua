-- Documents built across calls: pdfengine.CreatePdfDoc, AddImage, AddCompactImage,
-- ClosePdfDoc; their messages, the table of open documents, the page size.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("documents")
local fx = H.makeFixtures(dir)

local function same(got, want, what)
  check(table.concat(got, " | ") == table.concat(want, " | "),
        what .. ": got {" .. table.concat(got, " | ") .. "} want {" .. table.concat(want, " | ") .. "}", 2)
end

-- Create, add 2 pages, close: a 2-page file.
local d = dir .. "/two.pdf"
local r = {pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 0, 0)}
check(#r == 0, "CreatePdfDoc returns nothing")
same(H.take(), {"CreatePdfDoc:OK"}, "create")
-- A second create for the open destination fails and leaves the document open.
pdfengine.CreatePdfDoc(d, H.noPdfa, H.noSecurity, 0, 0)
same(H.take(), {"CreatePdfDoc:FAIL - invalid pdf path: " .. d .. " is open already"}, "second create")
pdfengine.AddImage(d, fx["rgb.jpg"].path)
pdfengine:AddImage(d, fx["white.tif"].path)   -- the colon form works alike
same(H.take(), {"AddImage:OK", "AddImage:OK"}, "two pages")
pdfengine.ClosePdfDoc(d, "Auth", "Keys", "Subj")
same(H.take(), {"ClosePdfDoc:OK"}, "close")
H.qpdfCheck(d)
local info, sizes = H.info(d)
check(info.Pages == "2", "pages " .. tostring(info.Pages))
check(info.Creator == "Folio Desk" and info.Producer == "kwoPdfProducer", "creator/producer")
check(info.Author == "Auth" and info.Keywords == "Keys" and info.Subject == "Subj", "author/keywords/subject")
check(sizes[1] == "595x842" and sizes[2] == "595x842", "default page size")
H.checkImages(d, {fx["rgb.jpg"], fx["white.tif"]}, dir)

-- After the close the destination is no longer open, and can be opened again.
pdfengine.AddImage(d, fx["rgb.jpg"].path)
pdfengine.ClosePdfDoc(d, "", "", "")
same(H.take(), {"AddImage:FAIL - invalid pdf path: " .. d .. " is not open",
                "ClosePdfDoc:FAIL - invalid pdf path: " .. d .. " is not open"}, "closed")

-- A document closed without pages is refused (no reader opens it) and its file
-- removed; a page that could not be added does not count.
local none = dir .. "/none.pdf"
pdfengine.CreatePdfDoc(none, H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddImage(none, dir .. "/not-there.jpg")
H.write(dir .. "/text.jpg", "not an image")
pdfengine.AddImage(none, dir .. "/text.jpg")
pdfengine.ClosePdfDoc(none, "", "", "")
same(H.take(), {"CreatePdfDoc:OK",
                "AddImage:FAIL - invalid source file path: " .. dir .. "/not-there.jpg: No such file or directory",
                "AddImage:FAIL - " .. dir .. "/text.jpg: image format is unknown",
                "ClosePdfDoc:FAIL - no sources: " .. none .. " has no pages"}, "no pages")
check(not H.exists(none), "no pages: the file stays")
pdfengine.CreatePdfDoc(none, H.noPdfa, H.noSecurity, 0, 0)
same(H.take(), {"CreatePdfDoc:OK"}, "no pages: the destination can be opened again")
pdfengine.AddImage(none, fx["gray.jpg"].path)
pdfengine.ClosePdfDoc(none, "", "", "")
same(H.take(), {"AddImage:OK", "ClosePdfDoc:OK"}, "no pages: then one page")
H.qpdfCheck(none)

-- A page size per destination, encryption and the colon form of every call.
local sized = dir .. "/sized.pdf"
pdfengine:CreatePdfDoc(sized, H.noPdfa, {"secure", "AESV2 (AES128 RC4 MD5)", "u", "o", "1", "0", "0", "0"}, 300, "400")
pdfengine:AddImage(sized, fx["gray.jpg"].path)
pdfengine:AddImage(sized, fx["black.tif"].path)
pdfengine:ClosePdfDoc(sized, "", "", "")
same(H.take(), {"CreatePdfDoc:OK", "AddImage:OK", "AddImage:OK", "ClosePdfDoc:OK"}, "sized")
H.qpdfCheck(sized, "u")
H.qpdfCheck(sized, "o")
info, sizes = H.info(sized, "u")
check(sizes[1] == "300x400" and sizes[2] == "300x400", "page size: " .. table.concat(sizes, " "))
check((info.Author or "") == "" and info.Creator == "Folio Desk", "empty information")

-- The largest page a PDF can have is taken; a larger one is refused at CreatePdfDoc.
local largest = dir .. "/largest.pdf"
pdfengine.CreatePdfDoc(largest, H.noPdfa, H.noSecurity, 14400, "14400")
pdfengine.AddImage(largest, fx["gray.jpg"].path)
pdfengine.ClosePdfDoc(largest, "", "", "")
same(H.take(), {"CreatePdfDoc:OK", "AddImage:OK", "ClosePdfDoc:OK"}, "largest page")
H.qpdfCheck(largest)
info, sizes = H.info(largest)
check(sizes[1] == "14400x14400", "largest page: " .. tostring(sizes[1]))

-- ClosePdfDoc with the destination alone, or with fewer than three texts.
for _, args in ipairs{{}, {"s"}, {"k", "s"}} do
  local p = dir .. "/short" .. #args .. ".pdf"
  pdfengine.CreatePdfDoc(p, H.noPdfa, H.noSecurity, 0, 0)
  pdfengine.AddImage(p, fx["gray.jpg"].path)
  pdfengine.ClosePdfDoc(p, unpack(args))
  same(H.take(), {"CreatePdfDoc:OK", "AddImage:OK", "ClosePdfDoc:OK"}, "close with " .. #args .. " texts")
  info = H.info(p)
  check((info.Subject or "") == (args[#args] or "") and (info.Keywords or "") == (#args == 2 and "k" or ""),
        "close with " .. #args .. " texts: information")
end

-- Argument failures of CreatePdfDoc: messages only, one false for the pdfa table.
local bad = dir .. "/not-made.pdf"
local icc = dir .. "/missing.icc"
for _, c in ipairs{
  {"no height", {bad, H.noPdfa, H.noSecurity, 0, "x"}, "CreatePdfDoc:FAIL - no height", 0},
  {"one number", {bad, H.noPdfa, H.noSecurity, 7}, "CreatePdfDoc:FAIL - no width", 0},
  {"no security table", {bad, H.noPdfa, "secure", 0, 0}, "CreatePdfDoc:FAIL - no security params", 0},
  {"wrong security table", {bad, H.noPdfa, {"secure"}, 0, 0}, "CreatePdfDoc:FAIL - invalid security parameters", 0},
  {"no pdfa table", {bad, 5, H.noSecurity, 0, 0}, "CreatePdfDoc:FAIL - no pdfa params", 0},
  {"wrong pdfa table", {bad, {"pdfa"}, H.noSecurity, 0, 0}, "CreatePdfDoc:FAIL - invalid pdfa parameters", 1},
  {"missing profile", {bad, {"pdfa", icc}, H.noSecurity, 0, 0},
   "CreatePdfDoc:FAIL - invalid icc profile path: " .. icc .. ": No such file or directory", 0},
  {"no destination", {{}, H.noPdfa, H.noSecurity, 0, 0}, "CreatePdfDoc:FAIL - no destination", 0},
  {"nothing", {}, "CreatePdfDoc:FAIL - no height", 0},
} do
  local results = {pdfengine.CreatePdfDoc(unpack(c[2], 1, table.maxn(c[2])))}
  same(H.take(), {c[3]}, c[1])
  check(#results == c[4] and (c[4] == 0 or results[1] == false), c[1] .. ": " .. #results .. " values returned")
  check(not H.exists(bad), c[1] .. ": destination created")
end
-- A destination that cannot be created is reported and stays closed.
local nowhere = dir .. "/no/such/folder/x.pdf"
pdfengine.CreatePdfDoc(nowhere, H.noPdfa, H.noSecurity, 0, 0)
same(H.take(), {"CreatePdfDoc:FAIL - cannot create " .. nowhere .. ": No such file or directory"},
     "destination cannot be created")
pdfengine.AddImage(nowhere, fx["rgb.jpg"].path)
same(H.take(), {"AddImage:FAIL - invalid pdf path: " .. nowhere .. " is not open"}, "failed create is not open")
-- A destination that is there already and cannot be written (a folder; for users
-- other than root also a read-only file) is reported and left as it was.
local folder = dir .. "/a-folder.pdf"
H.sh("mkdir " .. H.quote(folder))
pdfengine.CreatePdfDoc(folder, H.noPdfa, H.noSecurity, 0, 0)
same(H.take(), {"CreatePdfDoc:FAIL - invalid destination: " .. folder .. ": not a regular file"}, "folder destination")
check(select(2, H.run("test -d " .. H.quote(folder))), "a folder destination was removed")
if H.sh("id -u"):match("^%s*(%d+)") ~= "0" then
  local readOnly = dir .. "/read-only.pdf"
  H.write(readOnly, "someone's file")
  H.sh("chmod 444 " .. H.quote(readOnly))
  pdfengine.CreatePdfDoc(readOnly, H.noPdfa, H.noSecurity, 0, 0)
  local msgs = H.take()
  check(#msgs == 1 and msgs[1]:find(readOnly .. ": Permission denied", 1, true), "read-only destination: " ..
        table.concat(msgs, " "))
  check(H.exists(readOnly) and H.read(readOnly) == "someone's file", "a read-only destination was removed")
end

-- AddImage and AddCompactImage: the image is checked first, then the destination.
local open = dir .. "/open.pdf"
pdfengine.CreatePdfDoc(open, H.noPdfa, H.noSecurity, 0, 0)
H.take()
pdfengine.AddImage(open, dir .. "/missing.jpg")
pdfengine.AddImage(dir .. "/never.pdf", dir .. "/missing.jpg")
pdfengine.AddImage(dir .. "/never.pdf", fx["rgb.jpg"].path)
pdfengine.AddCompactImage(dir .. "/never.pdf", dir .. "/missing.jpg")
pdfengine.AddCompactImage(dir .. "/never.pdf", fx["rgb.jpg"].path)
pdfengine.AddImage()
local missingImage = "AddImage:FAIL - invalid source file path: " .. dir .. "/missing.jpg: No such file or directory"
local never = "AddImage:FAIL - invalid pdf path: " .. dir .. "/never.pdf is not open"
same(H.take(), {missingImage, missingImage, never, missingImage, never,
                'AddImage:FAIL - invalid source file path: "": No such file or directory'}, "page checks")
-- A page that cannot be made: ":FAIL" with the image and why, the document goes on.
H.write(dir .. "/text.jpg", "not an image")
pdfengine.AddImage(open, dir .. "/text.jpg")
pdfengine.AddImage(open, fx["cmyk.jpg"].path)
pdfengine.ClosePdfDoc(open, "", "", "")
same(H.take(), {"AddImage:FAIL - " .. dir .. "/text.jpg: image format is unknown", "AddImage:OK", "ClosePdfDoc:OK"},
     "failed page")
H.qpdfCheck(open)
check(H.info(open).Pages == "1", "one page after a failed one")
pdfengine.ClosePdfDoc()
same(H.take(), {'ClosePdfDoc:FAIL - invalid pdf path: "" is not open'}, "close without arguments")

-- PDF/A across calls.
local profile = H.iccProfile()
if profile then
  local a = dir .. "/pdfa.pdf"
  pdfengine.CreatePdfDoc(a, {"pdfa", profile}, H.noSecurity, 0, 0)
  pdfengine.AddImage(a, fx["rgb.jpg"].path)
  pdfengine.ClosePdfDoc(a, "A", "K", "S")
  same(H.take(), {"CreatePdfDoc:OK", "AddImage:OK", "ClosePdfDoc:OK"}, "PDF/A")
  H.qpdfCheck(a)
  check(H.info(a)["Metadata Stream"] == "yes", "PDF/A metadata")
end

-- Settings that cannot be applied fail the create, with the reason, and keep
-- nothing: the destination is not open afterwards and no file appears.
local refused = dir .. "/refused.pdf"
local long = string.rep("p", 200)
for _, c in ipairs{
  {"200-byte AES-256 password", H.noPdfa, {"secure", "AESV3 (AES256 SHA256)", long, long, "0", "0", "0", "0"}},
  {"AES-256 password not UTF-8", H.noPdfa, {"secure", "AESV3 (AES256 SHA256)", "\255\254", "o", "0", "0", "0", "0"}},
  {"JPEG as ICC profile", {"pdfa", fx["rgb.jpg"].path}, H.noSecurity},
} do
  pdfengine.CreatePdfDoc(refused, c[2], c[3], 0, 0)
  local msgs = H.take()
  check(#msgs == 1 and msgs[1]:find("^CreatePdfDoc:FAIL %- .+"), c[1] .. ": " .. table.concat(msgs, " "))
  pdfengine.AddImage(refused, fx["rgb.jpg"].path)
  same(H.take(), {"AddImage:FAIL - invalid pdf path: " .. refused .. " is not open"}, c[1] .. ": still open")
  check(not H.exists(refused), c[1] .. ": a file was kept")
end

-- One file under two spellings of its path is one open document.
local twice = dir .. "/twice.pdf"
pdfengine.CreatePdfDoc(twice, H.noPdfa, H.noSecurity, 0, 0)
pdfengine.CreatePdfDoc(dir .. "//twice.pdf", H.noPdfa, H.noSecurity, 0, 0)
pdfengine.CreatePdfDoc(dir .. "/./twice.pdf", H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddImage(dir .. "//twice.pdf", fx["rgb.jpg"].path)
pdfengine.ClosePdfDoc(dir .. "/./twice.pdf", "", "", "")
same(H.take(), {"CreatePdfDoc:OK", "CreatePdfDoc:FAIL - invalid pdf path: " .. dir .. "//twice.pdf is open already",
                "CreatePdfDoc:FAIL - invalid pdf path: " .. dir .. "/./twice.pdf is open already",
                "AddImage:OK", "ClosePdfDoc:OK"}, "two spellings")
H.qpdfCheck(twice)

-- An earlier file survives a failed close and a document's own failed pages, and
-- the document's image cannot be the destination itself.
local earlier = dir .. "/earlier.pdf"
H.write(earlier, "an earlier PDF")
pdfengine.CreatePdfDoc(earlier, H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddImage(earlier, earlier)
pdfengine.ClosePdfDoc(earlier, "", "", "")
same(H.take(), {"CreatePdfDoc:OK", "AddImage:FAIL - invalid destination: " .. earlier .. ": it is one of the input files",
                "ClosePdfDoc:FAIL - no sources: " .. earlier .. " has no pages"}, "failed close")
check(H.read(earlier) == "an earlier PDF", "a failed close changed the earlier file")

-- A document left open is freed when the library is unloaded, and leaves no file
-- (the unfinished document never appears under its name).
pdfengine.CreatePdfDoc(dir .. "/left-open.pdf", H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddImage(dir .. "/left-open.pdf", fx["rgb.jpg"].path)
H.take()
check(not H.exists(dir .. "/left-open.pdf"), "an open document shows under its name")
print("documents_across: ok")
