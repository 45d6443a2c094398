-- Shared by the image conversion scripts (loaded with dofile): fixtures made with
-- ImageMagick and libtiff-tools, the corpus, and the real PDF readers as oracles.
local H = {}

H.source = os.getenv("WYR_SOURCE_DIR") or "."
H.corpus = H.source .. "/../shared/corpus/"

function H.check(cond, what, level)
  if not cond then error(what, (level or 1) + 1) end
end

function H.quote(s) return "'" .. tostring(s):gsub("'", "'\\''") .. "'" end

-- Output (stdout and stderr) and success of a shell command.
function H.run(cmd)
  -- Lua 5.1 gives no exit status through close: the shell appends it.
  local p = io.popen("(" .. cmd .. ") 2>&1; echo \"__status=$?\"")
  local out = p:read("*a")
  p:close()
  local status = tonumber(out:match("__status=(%d+)%s*$"))
  out = out:gsub("__status=%d+%s*$", "")
  return out, status == 0
end

function H.sh(cmd)
  local out, ok = H.run(cmd)
  H.check(ok, "command failed: " .. cmd .. "\n" .. out, 2)
  return out
end

function H.exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

function H.read(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

function H.write(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
end

-- A fresh folder for this script's files.
function H.folder(name)
  local p = io.popen("pwd")
  local cwd = p:read("*l")
  p:close()
  local dir = cwd .. "/" .. name
  os.execute("rm -rf " .. H.quote(dir) .. " && mkdir -p " .. H.quote(dir))
  return dir
end

function H.haveCorpus()
  return H.exists(H.corpus .. "feyn.tif")
end

-- Fixture images made here: name -> {path, kind ("jpeg" or "ccitt"), w, h}.
function H.makeFixtures(dir)
  local f = {}
  local function im(name, args, kind, w, h)
    local path = dir .. "/" .. name
    H.sh("convert " .. args .. " " .. H.quote(path))
    f[name] = {path = path, kind = kind, w = w, h = h}
    return path
  end
  im("rgb.jpg", "-size 320x240 gradient:red-blue -density 150 -units PixelsPerInch -quality 85", "jpeg", 320, 240)
  im("gray.jpg", "-size 200x300 gradient: -colorspace Gray -density 100 -units PixelsPerInch", "jpeg", 200, 300)
  im("cmyk.jpg", "-size 120x90 gradient:cyan-yellow -colorspace CMYK -density 72 -units PixelsPerInch", "jpeg", 120, 90)
  im("white.tif", "-size 640x400 pattern:checkerboard -draw 'line 0,0 639,399' -monochrome -compress Group4 -density 200 -units PixelsPerInch", "ccitt", 640, 400)
  im("black.tif", "-size 333x201 pattern:bricks -monochrome -define quantum:polarity=min-is-black -compress Group4 -density 300 -units PixelsPerInch", "ccitt", 333, 201)
  -- Strips of 16 rows, and one without any resolution tags.
  local strips = dir .. "/strips.tif"
  H.sh("tiffcp -r 16 -c g4 " .. H.quote(f["white.tif"].path) .. " " .. H.quote(strips))
  f["strips.tif"] = {path = strips, kind = "ccitt", w = 640, h = 400}
  local nores = dir .. "/nores.tif"
  H.sh("cp " .. H.quote(f["black.tif"].path) .. " " .. H.quote(nores))
  for _, tag in ipairs{"XResolution", "YResolution", "ResolutionUnit"} do
    H.sh("tiffset -u " .. tag .. " " .. H.quote(nores))
  end
  f["nores.tif"] = {path = nores, kind = "ccitt", w = 333, h = 201}
  return f
end

-- pdfimages -list rows: {page=, type=, width=, height=, enc=, bpc=}
function H.images(pdf, password)
  local pw = password and ("-upw " .. H.quote(password) .. " ") or ""
  local out = H.sh("pdfimages " .. pw .. "-list " .. H.quote(pdf))
  local rows = {}
  for line in out:gmatch("[^\n]+") do
    local page, num, typ, w, h, color, comp, bpc, enc =
      line:match("^%s*(%d+)%s+(%d+)%s+(%S+)%s+(%d+)%s+(%d+)%s+(%S+)%s+(%d+)%s+(%d+)%s+(%S+)")
    if page then
      rows[#rows + 1] = {page = tonumber(page), type = typ, width = tonumber(w), height = tonumber(h),
                         color = color, bpc = tonumber(bpc), enc = enc}
    end
  end
  return rows
end

-- pdfinfo fields, and the page sizes "WxH" of every page.
function H.info(pdf, password)
  local pw = password and ("-upw " .. H.quote(password) .. " ") or ""
  local out = H.sh("pdfinfo " .. pw .. "-f 1 -l 100000 " .. H.quote(pdf))
  local info, sizes = {}, {}
  for line in out:gmatch("[^\n]+") do
    local key, value = line:match("^([%w ]+):%s*(.-)%s*$")
    if key then info[key] = value end
    local w, h = line:match("^Page%s+%d+ size:%s+([%d.]+) x ([%d.]+) pts")
    if w then sizes[#sizes + 1] = w .. "x" .. h end
  end
  return info, sizes
end

-- qpdf accepts the file (with the password when given).
function H.qpdfCheck(pdf, password)
  local pw = password and ("--password=" .. H.quote(password) .. " ") or ""
  local out, ok = H.run("qpdf --check " .. pw .. H.quote(pdf))
  H.check(ok and out:find("No syntax or stream encoding errors"), "qpdf --check failed: " .. out, 2)
end

-- The data of every CCITT image (exactly /Length bytes, decrypted) ends with its
-- end-of-block code: EOFB, two EOL codes 000000000001 (ITU-T T.6 2.4), then fewer
-- than 8 zero bits to the byte. Bytes after it (say, a TIFF directory) would end the
-- data with something else. Returns how many CCITT images there are.
function H.checkCcittStreams(pdf, password)
  local script = "import pikepdf,sys\n" ..
    "pdf=pikepdf.open(sys.argv[1],password=sys.argv[2])\n" ..
    "n=0\n" ..
    "for i,page in enumerate(pdf.pages):\n" ..
    "  for x in page.images.values():\n" ..
    "    if x.get('/Filter')!='/CCITTFaxDecode': continue\n" ..
    "    n+=1; raw=x.read_raw_bytes(); v=int.from_bytes(raw[-4:],'big'); fill=0\n" ..
    "    while fill<8 and v&1==0: v>>=1; fill+=1\n" ..
    "    if fill>=8 or v&0xFFFFFF!=0x001001: print('page',i+1,'ends with',raw[-8:].hex())\n" ..
    "print('ccitt',n)\n"
  local out = H.sh("/usr/bin/python3 -c " .. H.quote(script) .. " " .. H.quote(pdf) .. " " .. H.quote(password or ""))
  local n = out:match("^ccitt (%d+)%s*$")
  H.check(n ~= nil, "CCITT data without its end-of-block code: " .. out, 2)
  return tonumber(n)
end

-- Every image of the PDF against its source, in page order: one image per page,
-- JPEG given back byte for byte, CCITT at 1 bpc decoding pixel-identical.
function H.checkImages(pdf, sources, dir, password)
  local rows = H.images(pdf, password)
  H.check(#rows == #sources, "pdfimages lists " .. #rows .. " images for " .. #sources .. " pages", 2)
  local ccitt = 0
  for _, s in ipairs(sources) do if s.kind == "ccitt" then ccitt = ccitt + 1 end end
  local n = H.checkCcittStreams(pdf, password)
  H.check(n == ccitt, n .. " CCITT images for " .. ccitt .. " TIFF pages", 2)
  local pw = password and ("-upw " .. H.quote(password) .. " ") or ""
  local prefix = dir .. "/x"
  os.execute("rm -f " .. H.quote(prefix) .. "-*")
  H.sh("pdfimages " .. pw .. "-j " .. H.quote(pdf) .. " " .. H.quote(prefix))
  H.sh("pdfimages " .. pw .. "-png " .. H.quote(pdf) .. " " .. H.quote(prefix .. "p"))
  for i, s in ipairs(sources) do
    local row = rows[i]
    H.check(row.page == i, "image " .. i .. " is on page " .. row.page, 2)
    H.check(row.enc == s.kind, "page " .. i .. ": " .. row.enc .. " instead of " .. s.kind, 2)
    H.check(row.width == s.w and row.height == s.h, "page " .. i .. ": size " .. row.width .. "x" .. row.height, 2)
    local n = string.format("%03d", i - 1)
    if s.kind == "jpeg" then
      H.check(row.bpc == 8, "page " .. i .. ": jpeg at " .. row.bpc .. " bpc", 2)
      H.check(H.read(prefix .. "-" .. n .. ".jpg") == H.read(s.path), "page " .. i .. ": JPEG bytes differ", 2)
    else
      H.check(row.bpc == 1 and row.color == "gray", "page " .. i .. ": ccitt not 1 bpc gray", 2)
      local out = H.run("compare -metric AE " .. H.quote(prefix .. "p-" .. n .. ".png") .. " " ..
                        H.quote(s.path) .. " null:")
      H.check(out:match("^%s*0%s*$"), "page " .. i .. ": pixels differ from the source: " .. out, 2)
    end
  end
end

-- CallBack collecting the messages; a function returned runs as the coroutine.
H.messages = {}
function CallBack(m)
  H.messages[#H.messages + 1] = m
  if H.onMessage then H.onMessage(m) end
  return function() end
end

-- A failure report without its detail ("NAME:FAIL", "NAME:FAIL - ").
function H.isBareFailure(m)
  return m:find(":FAIL$") ~= nil or m:find(":FAIL %- $") ~= nil
end

-- The messages since the last take; every script that takes them also checks that
-- no failure came without its detail.
function H.take()
  local m = H.messages
  H.messages = {}
  for _, message in ipairs(m) do
    H.check(not H.isBareFailure(message), "a failure without its detail: " .. message, 2)
  end
  return m
end

-- Runs fn(path) with a small tmpfs of its own mounted at path (mount options as
-- for mount -o), unmounted again whatever fn does; false, running nothing, where no
-- file system can be mounted.
function H.withTmpfs(path, options, fn)
  H.sh("mkdir -p " .. H.quote(path))
  if not select(2, H.run("mount -t tmpfs -o " .. options .. " tmpfs " .. H.quote(path))) then return false end
  local ok, err = pcall(fn, path)
  H.run("umount " .. H.quote(path))
  if not ok then error(err, 0) end
  return true
end

H.noSecurity = {"secure", "", "", "", "", "", "", ""}
H.noPdfa = {"pdfa", ""}

-- An RGB ICC profile installed with ghostscript or icc-profiles-free.
function H.iccProfile()
  for _, p in ipairs{"/usr/share/color/icc/ghostscript/default_rgb.icc", "/usr/share/color/icc/sRGB.icc",
                     "/usr/share/color/icc/ghostscript/srgb.icc"} do
    if H.exists(p) then return p end
  end
end

return H
