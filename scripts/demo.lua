-- The demo job: the plug-in is registered by the host stand-in before this runs.
-- Makes sample page images (ImageMagick when it is installed, a bilevel TIFF written
-- here in any case), converts them into a PDF, an encrypted PDF and a PDF/A file,
-- makes a compact PDF of a scan-like text page, and prints their paths.
local out = arg[1] or "."
for _, name in ipairs{"ToPDF", "ToCompactPDF", "FromPDF", "SetPDFDocumentSize", "SetAutoOrientationMode"} do
  print(name .. ": " .. type(_G[name]))
end
local methods = {}
for _, name in ipairs{"CreatePdfDoc", "AddImage", "AddCompactImage", "ClosePdfDoc"} do
  if type(pdfengine[name]) == "function" then methods[#methods + 1] = name end
end
print("pdfengine: " .. table.concat(methods, ", "))

local messages = {}
function CallBack(m) messages[#messages + 1] = m return function() end end

local function quote(s) return "'" .. s:gsub("'", "'\\''") .. "'" end
local function exists(p) local f = io.open(p, "rb") if f then f:close() return true end return false end

-- An uncompressed bilevel TIFF (little-endian, one strip, 150 dpi, Photometric 0:
-- 0 bits white, 1 bits black): a page with a frame, ruled lines and a diagonal.
local function writeBilevelTiff(path, w, h)
  local rowBytes = math.floor((w + 7) / 8)
  local rows = {}
  for y = 0, h - 1 do
    local bytes = {}
    for bx = 0, rowBytes - 1 do
      local v = 0
      for bit = 0, 7 do
        local x = bx * 8 + bit
        local black = x < w and (x < 40 or x >= w - 40 or y < 40 or y >= h - 40 or
                      (y % 90 < 4 and x > 120 and x < w - 120) or
                      math.abs(x - math.floor(y * w / h)) < 3)
        if black then v = v + 2 ^ (7 - bit) end
      end
      bytes[#bytes + 1] = string.char(v)
    end
    rows[#rows + 1] = table.concat(bytes)
  end
  local pixels = table.concat(rows)
  local function u16(v) return string.char(v % 256, math.floor(v / 256) % 256) end
  local function u32(v) return u16(v % 65536) .. u16(math.floor(v / 65536)) end
  local dataAt, ratAt = 8, 8 + #pixels
  local ifdAt = ratAt + 8
  local entries = {
    {256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 0},
    {273, 4, 1, dataAt}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, #pixels},
    {282, 5, 1, ratAt}, {283, 5, 1, ratAt}, {296, 3, 1, 2},
  }
  local ifd = {u16(#entries)}
  for _, e in ipairs(entries) do ifd[#ifd + 1] = u16(e[1]) .. u16(e[2]) .. u32(e[3]) .. u32(e[4]) end
  ifd[#ifd + 1] = u32(0)
  local f = assert(io.open(path, "wb"))
  f:write("II", u16(42), u32(ifdAt), pixels, u32(150), u32(1), table.concat(ifd))
  f:close()
end

local pages = {}
local haveConvert = os.execute("command -v convert >/dev/null 2>&1") == 0
if haveConvert then
  local made = {
    {"page-colour.jpg", "-size 1240x1754 gradient:'#fdf6e3'-'#268bd2' -fill '#dc322f' -draw 'circle 620,600 620,300' " ..
                        "-fill '#859900' -draw 'rectangle 200,1100 1040,1500' -density 150 -units PixelsPerInch -quality 85"},
    {"page-landscape.jpg", "-size 1754x1240 gradient:white-'#6c71c4' -fill '#b58900' -draw 'ellipse 877,620 500,300 0,360' " ..
                           "-density 150 -units PixelsPerInch -quality 85"},
    {"page-gray.jpg", "-size 1240x1754 gradient:white-black -colorspace Gray -density 150 -units PixelsPerInch -quality 85"},
    {"page-bilevel.tif", "-size 2480x3508 pattern:bricks -fill white -draw 'rectangle 300,300 2180,3208' " ..
                         "-fill black -draw 'line 300,300 2180,3208' -monochrome -compress Group4 -density 300 -units PixelsPerInch"},
  }
  for _, m in ipairs(made) do
    local path = out .. "/" .. m[1]
    if os.execute("convert " .. m[2] .. " " .. quote(path) .. " 2>/dev/null") == 0 then
      pages[#pages + 1] = path
    end
  end
end
local tiff = out .. "/page-ruled.tif"
writeBilevelTiff(tiff, 1240, 1754)
pages[#pages + 1] = tiff

local noPdfa = {"pdfa", ""}
local noSecurity = {"secure", "", "", "", "", "", "", ""}
local results = {}
local function convert(name, pdfa, secure, note)
  local path = out .. "/" .. name
  messages = {}
  local ok = ToPDF(path, pages, pdfa, secure, "Demo author", "demo, sample pages", "Sample images converted by the demo")
  if ok then
    results[#results + 1] = path .. (note and ("  (" .. note .. ")") or "")
  else
    io.stderr:write("demo: " .. name .. " failed: " .. table.concat(messages, " ") .. "\n")
  end
  return ok
end

SetAutoOrientationMode("1")
local ok = convert("demo.pdf", noPdfa, noSecurity, #pages .. " pages")
ok = convert("demo-encrypted.pdf", noPdfa,
             {"secure", "AESV3 (AES256 SHA256)", "user", "owner", "2", "0", "1", "1"},
             "AES-256, user password \"user\", owner password \"owner\"") and ok
local icc
for _, p in ipairs{"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/default_rgb.icc",
                   "/usr/share/color/icc/ghostscript/srgb.icc"} do
  if exists(p) then icc = p break end
end
if icc then
  ok = convert("demo-pdfa.pdf", {"pdfa", icc}, noSecurity, "PDF/A-1, output intent " .. icc) and ok
else
  io.stderr:write("demo: no RGB ICC profile installed (icc-profiles-free): PDF/A file skipped\n")
  ok = false
end
SetAutoOrientationMode()

-- A compact page (background, foreground and text mask) from a scan-like JPEG page of
-- text, beside the same page converted plainly.
local font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
local scan = out .. "/page-text-scan.jpg"
if haveConvert and exists(font) then
  local lines = {}
  for i = 1, 34 do
    lines[#lines + 1] = "-annotate +120+" .. (160 + i * 44) .. " " ..
      quote("Line " .. i .. " of a scanned page: text that the mask keeps sharp at full resolution.")
  end
  os.execute("convert -size 1240x1754 xc:'#f3ecdc' -fill '#203040' -font " .. quote(font) .. " -pointsize 24 " ..
             table.concat(lines, " ") .. " -fill '#b03a2e' -draw 'rectangle 120,1750 1120,1700' " ..
             "-attenuate 0.3 +noise Gaussian -density 150 -units PixelsPerInch -quality 85 " .. quote(scan) ..
             " 2>/dev/null")
end
if exists(scan) then
  local compact, plain = out .. "/demo-compact.pdf", out .. "/demo-compact-plain.pdf"
  messages = {}
  if ToCompactPDF(compact, {scan}, noPdfa, noSecurity) and ToPDF(plain, {scan}, noPdfa, noSecurity) then
    local function size(p) local f = assert(io.open(p, "rb")) local n = f:seek("end") f:close() return n end
    results[#results + 1] = compact .. "  (compact page: " .. size(compact) .. " bytes; the same page plain: " ..
                            size(plain) .. " bytes, " .. plain .. ")"
  else
    io.stderr:write("demo: the compact page failed: " .. table.concat(messages, " ") .. "\n")
    ok = false
  end
else
  io.stderr:write("demo: ImageMagick or the DejaVu fonts are missing: compact page skipped\n")
end

print("sample images: " .. table.concat(pages, " "))
for _, r in ipairs(results) do print("wrote " .. r) end
if not ok then error("demo: a conversion failed") end
