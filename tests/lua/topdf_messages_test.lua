-- ToPDF's messages: progress of a 3-page run, cancellation, every failure of the
-- argument checks and of the conversion, with the error lines on standard error;
-- SetPDFDocumentSize and SetAutoOrientationMode.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("messages")
local fx = H.makeFixtures(dir)
local three = {fx["rgb.jpg"].path, fx["white.tif"].path, fx["gray.jpg"].path}

local function same(got, want, what)
  check(table.concat(got, " ") == table.concat(want, " "),
        what .. ": got {" .. table.concat(got, " ") .. "} want {" .. table.concat(want, " ") .. "}", 2)
end

-- Progress of a 3-page run: (i + 1) * 80 / n + 10, then 100. (The first progress
-- of this process: the repeat suppression of 100 plays no part.)
local dest = dir .. "/three.pdf"
check(ToPDF(dest, three, H.noPdfa, H.noSecurity) == true, "3 pages")
same(H.take(), {"ToPDF:%36", "ToPDF:%63", "ToPDF:%90", "ToPDF:%100", "ToPDF:OK"}, "3-page run")
H.qpdfCheck(dest)

-- A cancel request during the pages: false, and no destination file.
-- (A request raised after "ToPDF:%90" is seen by the final report: below.)
for _, at in ipairs{"ToPDF:%36", "ToPDF:%63"} do
  os.remove(dest)
  H.onMessage = function(m) if m == at then host.cancel() end end
  check(ToPDF(dest, three, H.noPdfa, H.noSecurity) == false, "cancelled at " .. at)
  H.onMessage = nil
  local msgs = H.take()
  check(msgs[#msgs] == "ToPDF:FAIL - cancelled" and msgs[#msgs - 1] == at,
        "cancel after " .. at .. ": " .. table.concat(msgs, " "))
  check(not H.exists(dest), "cancelled at " .. at .. ": the destination file stays")
end

-- Argument checks: each failure with its detail (the file and the cause where there
-- is one), nothing created.
local missing = dir .. "/missing.jpg"
local bad = dest .. ".not-made"
local cases = {
  {"secure not a table", {bad, three, H.noPdfa, true}, "ToPDF:FAIL - no sources"},
  {"7 security strings", {bad, three, H.noPdfa, {"secure", "", "", "", "", "", ""}}, "ToPDF:FAIL - invalid security parameters"},
  {"9 security strings", {bad, three, H.noPdfa, {"secure", "", "", "", "", "", "", "", ""}}, "ToPDF:FAIL - invalid security parameters"},
  {"Secure", {bad, three, H.noPdfa, {"Secure", "", "", "", "", "", "", ""}}, "ToPDF:FAIL - invalid security parameters"},
  {"pdfa not a table", {bad, three, true, H.noSecurity}, "ToPDF:FAIL - no sources"},
  {"pdfa alone", {bad, three, {"pdfa"}, H.noSecurity}, "ToPDF:FAIL - invalid pdfa parameters"},
  {"PDFA", {bad, three, {"PDFA", ""}, H.noSecurity}, "ToPDF:FAIL - invalid pdfa parameters"},
  {"missing profile", {bad, three, {"pdfa", dir .. "/missing.icc"}, H.noSecurity},
   "ToPDF:FAIL - invalid icc profile path: " .. dir .. "/missing.icc: No such file or directory"},
  {"sources not a table", {bad, "x.jpg", H.noPdfa, H.noSecurity, 1, 2, 3}, "ToPDF:FAIL - no sources"},
  {"missing source", {bad, {three[1], missing}, H.noPdfa, H.noSecurity},
   "ToPDF:FAIL - invalid source file path: " .. missing .. " (source 2 of 2): No such file or directory"},
  {"no destination", {nil, three, H.noPdfa, H.noSecurity}, "ToPDF:FAIL - no destination"},
  {"nothing at all", {}, "ToPDF:FAIL - no sources"},
}
for _, c in ipairs(cases) do
  local args = c[2]
  local r = ToPDF(unpack(args, 1, table.maxn(args)))
  local msgs = H.take()
  check(r == false, c[1] .. ": result " .. tostring(r))
  same(msgs, {c[3]}, c[1])
  check(not H.exists(bad), c[1] .. ": destination created")
end
-- With only three arguments the destination is missing.
check(ToPDF(three, H.noPdfa, H.noSecurity) == false, "three arguments")
same(H.take(), {"ToPDF:FAIL - no destination"}, "three arguments")

-- A table value that is neither a string nor a number ends the list there; the
-- arguments below the table are still read.
check(ToPDF(dest, {three[1], {}, three[2]}, H.noPdfa, H.noSecurity, "subject") == true, "cut list")
H.take()
check(#H.images(dest) == 1 and H.info(dest).Subject == "subject", "the list ends at the table")

-- Conversion failures: ":FAIL" with the page, the file and the cause; an earlier file
-- under the destination's name stays as it was, and none appears where there was none.
H.write(dir .. "/text.jpg", "not an image, but it opens")
for _, c in ipairs{
  {"destination in a missing folder", dir .. "/no/such/folder/x.pdf", three, nil, nil,
   "cannot create " .. dir .. "/no/such/folder/x.pdf: No such file or directory"},
  {"page that cannot be read", dest, {three[1], dir .. "/text.jpg"}, nil, nil,
   "page 2 of 2: " .. dir .. "/text.jpg: image format is unknown"},
  {"TIFF that is not bilevel", dest, {three[1], dir .. "/gray.tif"}, nil, nil,
   "page 2 of 2: " .. dir .. "/gray.tif: Can't open TIFF image: not a bilevel image (1 bit per sample, 1 sample per pixel)"},
  {"refused password", dest, three, {"secure", "AESV3 (AES256 SHA256)", "bell\7", "o", "0", "0", "0", "0"}, nil,
   dest .. ": SASLStringPrep can't prepare string"},
  {"refused profile", dest, three, nil, {"pdfa", dir .. "/text.jpg"}, dir .. "/text.jpg: Invalid ICC header"},
} do
  if c[2] == dest then H.write(dest, "an older file") end
  if c[1] == "TIFF that is not bilevel" then H.sh("convert -size 20x20 gradient: -depth 8 -compress none " .. H.quote(dir .. "/gray.tif")) end
  check(ToPDF(c[2], c[3], c[5] or H.noPdfa, c[4] or H.noSecurity) == false, c[1] .. ": result")
  local msgs = H.take()
  check(msgs[#msgs] == "ToPDF:FAIL - " .. c[6], c[1] .. ": " .. table.concat(msgs, " "))
  if c[2] == dest then
    check(H.exists(dest) and H.read(dest) == "an older file", c[1] .. ": the earlier file stays")
  else
    check(not H.exists(c[2]), c[1] .. ": no file appears")
  end
end


-- ToCompactPDF shares the checks under its own name.
H.sh("convert -size 16x16 xc:red " .. H.quote(dir .. "/red.png"))
check(ToCompactPDF(bad, {three[1], dir .. "/red.png"}, H.noPdfa, H.noSecurity) == false, "compact png")
same(H.take(), {"ToCompactPDF:FAIL - invalid source jpeg file: " .. dir .. "/red.png (source 2 of 2): " ..
                "it does not start with the JPEG marker FF D8"}, "compact png")
check(ToCompactPDF(bad, three, {"pdfa"}, H.noSecurity) == false, "compact pdfa")
same(H.take(), {"ToCompactPDF:FAIL - invalid pdfa parameters"}, "compact pdfa")
check(not H.exists(bad), "compact: destination created")

-- Error lines on standard error, seen from a second host process.
local pdfhost = (os.getenv("WYR_BINARY_DIR") or "") .. "/host/pdfhost"
local function sub(prefix, body)
  local script = dir .. "/sub.lua"
  H.write(script, "function CallBack(m) io.stdout:write('CB ', m:sub(1, 200), '\\n') return function() end end\n" .. body)
  return H.run(prefix .. H.quote(pdfhost) .. " " .. H.quote(script))
end
local list = "{" .. string.format("%q", three[1]) .. "}"
local out = sub("", "ToPDF(" .. string.format("%q", dir .. "/x.pdf") .. ", " .. list ..
                ", {'pdfa', " .. string.format("%q", dir .. "/missing.icc") .. "}, {'secure','','','','','','',''})")
check(out:find('Error:##err_open_file## "No such file or directory"', 1, true) and
      out:find("CB ToPDF:FAIL - invalid icc profile path", 1, true), "profile error line: " .. out)
out = sub("", "ToPDF(" .. string.format("%q", dir .. "/no/such/x.pdf") .. ", " .. list .. ", {'pdfa',''}, {'secure','','','','','','',''})")
check(out:find('Error:##err_open_file## "No such file or directory"', 1, true) and
      out:find("CB ToPDF:FAIL - cannot create " .. dir .. "/no/such/x.pdf: No such file or directory\n", 1, true),
      "destination error line: " .. out)
-- A write failure of the document (a file size limit, the signal ignored): the
-- write-failure line names the destination, the file is removed.
H.sh("convert -size 1500x1500 plasma:fractal -seed 1 -quality 95 " .. H.quote(dir .. "/big.jpg"))
local limited = dir .. "/limited.pdf"
out = sub("trap '' XFSZ; ulimit -f 64; ", "ToPDF(" .. string.format("%q", limited) .. ", {" ..
          string.format("%q", dir .. "/big.jpg") .. "}, {'pdfa',''}, {'secure','','','','','','',''})")
check(out:find('Error:##err_write_file## "' .. limited .. '"', 1, true) and
      out:find("CB ToPDF:FAIL - page 1 of 1: cannot write " .. limited .. ": File too large\n", 1, true),
      "write failure: " .. out)
-- Every other failure of a document step has an error line naming the file and why.
H.sh("convert -size 20x20 gradient: -depth 8 -compress none " .. H.quote(dir .. "/gray8.tif"))
for _, c in ipairs{
  {dir .. "/gray8.tif", "Can't open TIFF image: not a bilevel image (1 bit per sample, 1 sample per pixel)"},
  {dir .. "/text.jpg", "image format is unknown"},
} do
  out = sub("", "ToPDF(" .. string.format("%q", dir .. "/y.pdf") .. ", {" .. string.format("%q", three[1]) ..
            ", " .. string.format("%q", c[1]) .. "}, {'pdfa',''}, {'secure','','','','','','',''})")
  check(out:find('Error:##err_open_file## "' .. c[1] .. ": " .. c[2] .. '"', 1, true) and
        out:find("CB ToPDF:FAIL - page 2 of 2: " .. c[1] .. ": " .. c[2] .. "\n", 1, true),
        "error line of a refused page: " .. out)
end
-- PDF/A: a profile PDF/A-1 does not allow, and an RGB page under a gray output
-- intent; neither leaves a file.
local v4 = "/usr/share/color/icc/ghostscript/ps_rgb.icc"
local grayIcc = "/usr/share/color/icc/ghostscript/sgray.icc"
check(H.exists(v4) and H.exists(grayIcc), "Ghostscript's ICC profiles are missing (package libgs-common)")
for _, c in ipairs{
  {v4, list, v4 .. ": ICC profile version 4 or later is not allowed in PDF/A-1", ""},
  {grayIcc, list, three[1] .. ": an RGB image needs an RGB output intent in PDF/A-1", "page 1 of 1: "},
} do
  os.remove(dir .. "/y.pdf")
  out = sub("", "ToPDF(" .. string.format("%q", dir .. "/y.pdf") .. ", " .. c[2] .. ", {'pdfa', " ..
            string.format("%q", c[1]) .. "}, {'secure','','','','','','',''})")
  check(out:find('Error:##err_open_file## "' .. c[3] .. '"', 1, true) and
        out:find("CB ToPDF:FAIL - " .. c[4] .. c[3] .. "\n", 1, true), "PDF/A refusal: " .. out)
  check(not H.exists(dir .. "/y.pdf"), "PDF/A refusal: a file stays")
end
out = sub("", "ToPDF(" .. string.format("%q", dir .. "/y.pdf") .. ", " .. list ..
          ", {'pdfa',''}, {'secure','AESV3 (AES256 SHA256)','bell\\7','o','0','0','0','0'})")
check(out:find('Error:##err_unknown## "' .. dir .. '/y.pdf: SASLStringPrep can\'t prepare string"', 1, true) and
      out:find("CB ToPDF:FAIL - " .. dir .. "/y.pdf: SASLStringPrep can't prepare string\n", 1, true),
      "error line of a refused password: " .. out)
-- RC4 and AES-128 passwords are written in PDFDocEncoding, which has no code for these.
out = sub("", "ToPDF(" .. string.format("%q", dir .. "/y.pdf") .. ", " .. list ..
          ", {'pdfa',''}, {'secure','V2 (RC4 MD5)','\230\151\165\230\156\172','o','0','0','0','0'})")
check(out:find('Error:##err_unknown## "' .. dir .. '/y.pdf: a password holds a character that PDFDocEncoding ' ..
               'cannot represent (or is not UTF-8)"', 1, true) and out:find("CB ToPDF:FAIL - " .. dir .. "/y.pdf: a password", 1, true),
      "error line of a password without PDFDocEncoding: " .. out)
check(not H.exists(dir .. "/y.pdf"), "password without PDFDocEncoding: a file stays")
check(not H.exists(limited), "write failure: the file stays")
-- Each source opened for its check is closed again: 200 sources pass under a limit
-- of 40 open files, for ToPDF and for ToCompactPDF (whose check also reads the
-- first bytes).
local many = {}
for i = 1, 200 do many[i] = string.format("%q", three[1]) end
for _, call in ipairs{"ToPDF", "ToCompactPDF"} do
  out = sub("ulimit -n 40; ", "print(" .. call .. "(" .. string.format("%q", dir .. "/many.pdf") .. ", {" ..
            table.concat(many, ",") .. "}, {'pdfa',''}, {'secure','','','','','','',''}))")
  check(not out:find(call .. ":FAIL - ", 1, true), call .. ", 200 sources under 40 open files: " .. out)
  if call == "ToPDF" then
    check(out:find("CB ToPDF:OK", 1, true) and out:find("\ntrue", 1, true), "200 sources: " .. out)
  end
end
os.remove(dir .. "/many.pdf")
-- Memory exhausted while converting the arguments (a destination text whose wide
-- form does not fit). Address-space limits do not work under AddressSanitizer.
if not H.run("ldd " .. H.quote(pdfhost)):find("asan", 1, true) then
  out = sub("ulimit -v 800000; ", "print(ToPDF(string.rep('a', 150000000), " .. list ..
            ", {'pdfa',''}, {'secure','','','','','','',''}))")
  check(out:find('Error:##err_no_memory## "std::bad_alloc"', 1, true) and
        out:find("CB ToPDF:FAIL - std::bad_alloc", 1, true) and out:find("\nfalse", 1, true), "no memory: " .. out)
  -- The same after the destination was created (an author text whose wide form
  -- does not fit): the incomplete file is removed.
  local late = dir .. "/late.pdf"
  out = sub("ulimit -v 800000; ", "print(ToPDF(" .. string.format("%q", late) .. ", " .. list ..
            ", {'pdfa',''}, {'secure','','','','','','',''}, string.rep('a', 150000000), 'k', 's'))")
  check(out:find('Error:##err_no_memory## "std::bad_alloc"', 1, true) and out:find("\nfalse", 1, true),
        "no memory after the destination was made: " .. out)
  check(not H.exists(late), "no memory after the destination was made: the file stays")
end

-- SetPDFDocumentSize: floor(value + 0.5) of each text; the first argument taken
-- (the last given) is the height.
check(SetPDFDocumentSize("600.4", "800.5") == true, "SetPDFDocumentSize")
local msgs = H.take()
check(msgs[#msgs] == "SetPDFDocumentSize:OK", "SetPDFDocumentSize: " .. table.concat(msgs, " "))
check(ToPDF(dest, {three[1]}, H.noPdfa, H.noSecurity) == true, "sized")
H.take()
local _, sizes = H.info(dest)
check(sizes[1] == "600x801", "page size " .. tostring(sizes[1]))
-- One value only is the height and switches the page size off, and so do 0 and
-- negative values. A value that is not a number or is above the 14400 points of a
-- PDF page is refused: false, with the reason, and pages stay A4.
local A4 = "; pages stay A4 (595 x 842 points)"
for _, c in ipairs{
  {{600}}, {{0, 0}}, {{-5, 700}},
  {{"1e400", "700"}, "width 1e400 is not a number"},
  {{"700", "nan"}, "height nan is not a number"},
  {{"abc", "700"}, "width abc is not a number"},
  {{{}, "700"}, "width table is not a number"},
  {{"3e9", "700"}, "width 3e9 is above the 14400 points a PDF page can have"},
  {{14400, "14401"}, "height 14401 is above the 14400 points a PDF page can have"},
  {{"-inf", "nan"}, "width -inf is not a number, height nan is not a number"},
} do
  local args, refusal = c[1], c[2]
  SetPDFDocumentSize(600, 800)
  H.take()
  local shown = {}
  for i = 1, table.maxn(args) do shown[i] = tostring(args[i]) end
  local what = "SetPDFDocumentSize " .. table.concat(shown, ",")
  check(SetPDFDocumentSize(unpack(args, 1, table.maxn(args))) == (refusal == nil), what)
  msgs = H.take()
  check(msgs[#msgs] == (refusal and "SetPDFDocumentSize:FAIL - invalid page size: " .. refusal .. A4
                                or "SetPDFDocumentSize:OK"), what .. ": " .. table.concat(msgs, " "))
  check(ToPDF(dest, {three[1]}, H.noPdfa, H.noSecurity) == true, "default size")
  H.take()
  _, sizes = H.info(dest)
  check(sizes[1] == "595x842", what .. ": page " .. tostring(sizes[1]))
end
-- The largest page a PDF holds is taken.
check(SetPDFDocumentSize(14400, "14400.4") == true, "SetPDFDocumentSize 14400")
H.take()
check(ToPDF(dest, {three[1]}, H.noPdfa, H.noSecurity) == true, "largest page")
H.take()
_, sizes = H.info(dest)
check(sizes[1] == "14400x14400", "largest page: " .. tostring(sizes[1]))
SetPDFDocumentSize(0, 0)
H.take()

-- SetAutoOrientationMode: true only for "1" (or the number 1).
H.sh("convert -size 900x300 xc:gray -density 72 -units PixelsPerInch " .. H.quote(dir .. "/wide.jpg"))
for _, c in ipairs{{{}, "595x842"}, {{"true"}, "595x842"}, {{"1"}, "842x595"}, {{1}, "842x595"}, {{0}, "595x842"}} do
  check(SetAutoOrientationMode(unpack(c[1])) == true, "SetAutoOrientationMode")
  msgs = H.take()
  check(msgs[#msgs] == "l_SetAutoOrientationMode:OK", "SetAutoOrientationMode message: " .. table.concat(msgs, " "))
  check(ToPDF(dest, {dir .. "/wide.jpg"}, H.noPdfa, H.noSecurity) == true, "oriented")
  H.take()
  _, sizes = H.info(dest)
  check(sizes[1] == c[2], "SetAutoOrientationMode(" .. tostring(c[1][1]) .. "): " .. tostring(sizes[1]))
end
-- A cancel request at their report: false, the setting stored all the same.
host.cancel()
check(SetAutoOrientationMode("1") == false, "cancelled SetAutoOrientationMode")
same(H.take(), {"l_SetAutoOrientationMode:FAIL - cancelled"}, "cancelled SetAutoOrientationMode")
host.cancel()
check(SetPDFDocumentSize(300, 300) == false, "cancelled SetPDFDocumentSize")
same(H.take(), {"SetPDFDocumentSize:FAIL - cancelled"}, "cancelled SetPDFDocumentSize")
check(ToPDF(dest, {dir .. "/wide.jpg"}, H.noPdfa, H.noSecurity) == true, "after cancelled settings")
H.take()
_, sizes = H.info(dest)
check(sizes[1] == "300x300", "settings stored although cancelled: " .. tostring(sizes[1]))
SetPDFDocumentSize(0, 0)
SetAutoOrientationMode()
H.take()
print("topdf_messages: ok")
