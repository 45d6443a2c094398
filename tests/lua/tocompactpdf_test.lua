-- ToCompactPDF and pdfengine.AddCompactImage: pages of three layers (background at a
-- half, foreground at a sixth of the scan's resolution, JBIG2 mask at full size), as
-- qpdf, poppler, MuPDF and Ghostscript read them; progress, cancellation, refused
-- sources, and no temporary file left behind.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("compact")
local fx = H.makeFixtures(dir)

local function tempLayers()
  return tonumber((H.sh("ls /tmp 2>/dev/null | grep -c '^tmp_.*\\.tmp$' || true"):match("%d+"))) or 0
end
local tempsBefore = tempLayers()

-- The three images of each page, in page order: background, foreground, mask.
local function checkLayers(pdf, sizes)
  local rows = H.images(pdf)
  check(#rows == 3 * #sizes, pdf .. ": " .. #rows .. " images for " .. #sizes .. " pages", 2)
  for i, s in ipairs(sizes) do
    local bg, fg, mask = rows[3 * i - 2], rows[3 * i - 1], rows[3 * i]
    local w, h = s[1], s[2]
    check(bg.page == i and bg.enc == "jpeg" and bg.width == math.floor(w / 2) and bg.height == math.floor(h / 2),
          pdf .. " page " .. i .. ": background " .. bg.width .. "x" .. bg.height .. " " .. bg.enc, 2)
    check(fg.enc == "jpeg" and fg.width == math.floor(w / 6) and fg.height == math.floor(h / 6),
          pdf .. " page " .. i .. ": foreground " .. fg.width .. "x" .. fg.height, 2)
    check(mask.type == "mask" and mask.enc == "jbig2" and mask.bpc == 1 and mask.width == w and mask.height == h,
          pdf .. " page " .. i .. ": mask " .. mask.width .. "x" .. mask.height .. " " .. mask.enc, 2)
  end
end

-- Two fixture pages: progress after each, then OK; a valid file with three layers a page.
local pages = {fx["rgb.jpg"].path, fx["gray.jpg"].path}
local dest = dir .. "/two.pdf"
check(ToCompactPDF(dest, pages, H.noPdfa, H.noSecurity) == true, "two compact pages")
local msgs = H.take()
check(msgs[#msgs] == "ToCompactPDF:OK" and msgs[1]:find("^ToCompactPDF:%%"), "messages: " .. table.concat(msgs, " "))
H.qpdfCheck(dest)
checkLayers(dest, {{320, 240}, {200, 300}})

-- A cancel request at the first progress report: false, and no destination file.
os.remove(dest)
H.onMessage = function(m) if m:find("^ToCompactPDF:%%") then host.cancel() end end
check(ToCompactPDF(dest, pages, H.noPdfa, H.noSecurity) == false, "cancelled")
H.onMessage = nil
msgs = H.take()
check(msgs[#msgs] == "ToCompactPDF:FAIL - cancelled", "cancelled: " .. table.concat(msgs, " "))
check(not H.exists(dest), "cancelled: the destination file stays")

-- A page that cannot be composed (a CMYK scan, a truncated scan) fails the call and
-- leaves no file.
local cut = dir .. "/cut.jpg"
local bytes = H.read(fx["rgb.jpg"].path)
H.write(cut, bytes:sub(1, math.floor(#bytes / 2)))
for _, bad in ipairs{fx["cmyk.jpg"].path, cut} do
  os.remove(dest)
  check(ToCompactPDF(dest, {fx["rgb.jpg"].path, bad}, H.noPdfa, H.noSecurity) == false, "refused " .. bad)
  msgs = H.take()
  check(msgs[#msgs]:find("^ToCompactPDF:FAIL"), bad .. ": " .. table.concat(msgs, " "))
  check(not H.exists(dest), bad .. ": the destination file stays")
end

-- A scan replaced by a FIFO after the argument check: the page is decoded from the
-- bytes read through the descriptor the check opened, so the call finishes (opening
-- the path again would wait for ever for a writer). A host of its own runs it under
-- a time limit; the first progress report makes the swap.
local second = dir .. "/second.jpg"
H.sh("cp " .. H.quote(fx["gray.jpg"].path) .. " " .. H.quote(second))
local swapped = dir .. "/swapped.pdf"
local script = dir .. "/fifo.lua"
H.write(script, string.format([[
function CallBack(m)
  print(m)
  if m:find("^ToCompactPDF:%%%%") and not done then
    done = true
    os.remove(%q)
    os.execute("mkfifo " .. %q)
  end
  return function() end
end
ToCompactPDF(%q, {%q, %q}, {"pdfa", ""}, {"secure", "", "", "", "", "", "", ""})
]], second, H.quote(second), swapped, fx["rgb.jpg"].path, second))
local out, ok = H.run("cd " .. H.quote(dir) .. " && timeout 20 " .. H.quote(os.getenv("WYR_BINARY_DIR") .. "/host/pdfhost")
  .. " " .. H.quote(script))
check(ok and out:find("ToCompactPDF:OK", 1, true), "a scan swapped for a FIFO: " .. out)
check(select(2, H.run("test -p " .. H.quote(second))), "the scan was not swapped for a FIFO")
checkLayers(swapped, {{320, 240}, {200, 300}})
os.remove(second)
os.remove(script)
os.remove(swapped)

-- Across calls: CreatePdfDoc, AddCompactImage twice (reported as "AddImage"), ClosePdfDoc.
local doc = dir .. "/across.pdf"
pdfengine.CreatePdfDoc(doc, H.noPdfa, H.noSecurity, 0, 0)
pdfengine.AddCompactImage(doc, fx["rgb.jpg"].path)
pdfengine.AddCompactImage(doc, fx["gray.jpg"].path)
pdfengine.ClosePdfDoc(doc, "a", "k", "s")
msgs = H.take()
check(table.concat(msgs, " ") == "CreatePdfDoc:OK AddImage:OK AddImage:OK ClosePdfDoc:OK",
      "across calls: " .. table.concat(msgs, " "))
H.qpdfCheck(doc)
checkLayers(doc, {{320, 240}, {200, 300}})

-- The scans of the corpus, each on a page of its own size (one point per pixel), so
-- that a render at 72 dpi lies pixel on pixel over the scan: the page as poppler,
-- MuPDF and Ghostscript draw it stays within 18 dB PSNR of the scan (measured: about
-- 24.5 dB for 1555.007, 21.3 dB for colorpage.030, 19.5 dB for lucasta.047), and a
-- compact page is much smaller than the scan.
if H.haveCorpus() then
  for _, name in ipairs{"1555.007", "colorpage.030", "lucasta.047"} do
    local src = H.corpus .. name .. ".jpg"
    local w, h = H.sh("identify -format '%w %h' " .. H.quote(src)):match("(%d+) (%d+)")
    SetPDFDocumentSize(w, h)
    local pdf = dir .. "/" .. name .. ".pdf"
    check(ToCompactPDF(pdf, {src}, H.noPdfa, H.noSecurity) == true, name)
    H.take()
    H.qpdfCheck(pdf)
    checkLayers(pdf, {{tonumber(w), tonumber(h)}})
    -- A third of the scan, or 0.35 for colorpage.030 (measured 0.344): its print, small
    -- and blurred on yellowed paper, goes into the mask as whole words, which JBIG2
    -- codes as symbols of their own.
    local share = name == "colorpage.030" and 0.35 or 1 / 3
    check(#H.read(pdf) < share * #H.read(src), name .. ": the compact page is larger than " .. share .. " of the scan")
    local renders = {
      {"pdftoppm", "pdftoppm -r 72 -singlefile -png " .. H.quote(pdf) .. " " .. H.quote(dir .. "/pp"), dir .. "/pp.png"},
      {"mutool", "mutool draw -q -r 72 -o " .. H.quote(dir .. "/mu.png") .. " " .. H.quote(pdf), dir .. "/mu.png"},
      {"gs", "gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r72 -sOutputFile=" .. H.quote(dir .. "/gs.png") .. " " ..
        H.quote(pdf), dir .. "/gs.png"},
    }
    for _, r in ipairs(renders) do
      local out = H.sh(r[2])
      -- MuPDF's build says once that it has no colour management; nothing else is allowed.
      out = out:gsub("warning: ICC support is not available\n", "")
      check(out == "", name .. ": " .. r[1] .. " complains: " .. out)
      local psnr = tonumber(H.run("compare -metric PSNR " .. H.quote(src) .. " " .. H.quote(r[3]) .. " null:"):match("[%d.]+"))
      check(psnr and psnr >= 18, name .. ": " .. r[1] .. " PSNR " .. tostring(psnr))
    end
  end
  SetPDFDocumentSize("0", "0")
else
  print("skipped the corpus scans: no ../shared/corpus beside this clone")
end

check(tempLayers() == tempsBefore, "temporary layer files were left in /tmp")
