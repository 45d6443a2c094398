-- ToPDF with each encryption mode and with PDF/A: qpdf opens the file with either
-- password, the images come back unchanged, the information is readable.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("security")
local fx = H.makeFixtures(dir)
local sources = {fx["rgb.jpg"], fx["white.tif"], fx["gray.jpg"]}
local paths = {}
for i, s in ipairs(sources) do paths[i] = s.path end
if H.haveCorpus() then
  sources[#sources + 1] = {path = H.corpus .. "witten.tif", kind = "ccitt", w = 2293, h = 3106}
  paths[#paths + 1] = sources[#sources].path
end

local modes = {
  {name = "V2 (RC4 MD5)", R = "R = 3"},
  {name = "AESV2 (AES128 RC4 MD5)", R = "R = 4"},
  {name = "AESV3 (AES256 SHA256)", R = "R = 6"},
}
for _, m in ipairs(modes) do
  local pdf = dir .. "/" .. m.R:gsub("[ =]", "") .. ".pdf"
  local ok = ToPDF(pdf, paths, H.noPdfa, {"secure", m.name, "user pw", "owner pw", "2", "1", "1", "0"},
                   "Author", "Keys", "Subj")
  local msgs = H.take()
  check(ok == true and msgs[#msgs] == "ToPDF:OK", m.name .. ": " .. table.concat(msgs, " "))
  for _, pw in ipairs{"user pw", "owner pw"} do
    H.qpdfCheck(pdf, pw)
    local enc = H.sh("qpdf --show-encryption --password=" .. H.quote(pw) .. " " .. H.quote(pdf))
    check(enc:find(m.R, 1, true), m.name .. ": " .. enc)
    check(enc:find("Supplied password is " .. pw:sub(1, -4) .. " password", 1, true), m.name .. " with " .. pw)
    -- print level 2 and change level 1 (assemble), copy allowed
    check(enc:find("print high resolution: allowed", 1, true) and enc:find("modify document assembly: allowed", 1, true)
          and enc:find("extract for any purpose: allowed", 1, true) and enc:find("modify forms: not allowed", 1, true),
          m.name .. ": permissions\n" .. enc)
  end
  local enc = H.sh("qpdf --show-encryption --password=wrong " .. H.quote(pdf))
  check(enc:find("Incorrect password supplied", 1, true), m.name .. ": a wrong password is refused")
  H.checkImages(pdf, sources, dir, "user pw")
  local info = H.info(pdf, "user pw")
  check(info.Encrypted and info.Encrypted:find("^yes"), m.name .. ": not encrypted")
  check(info.Author == "Author" and info.Keywords == "Keys" and info.Subject == "Subj" and
        info.Creator == "Batch Relay Unit" and info.Producer == "kwoPdfProducer", m.name .. ": information")
end

-- Permission levels are whole decimal numbers (blanks around them and a sign are
-- allowed); any other text grants nothing, as a level beyond the table does.
local levels = dir .. "/levels.pdf"
for _, c in ipairs{
  {"2", "4", {true, true, true, true, true, true}},
  {"", "", {false, false, false, false, false, false}},
  {" 1", "3 ", {true, false, false, false, true, false}},
  {"+2", "\t2", {true, true, false, true, false, false}},
  {"2x", "1.0", {false, false, false, false, false, false}},
  {"99999999999", "-1", {false, false, false, false, false, false}},
  {"3", "5", {false, false, false, false, false, false}},
  {"1", "1", {true, false, true, false, false, false}},
} do
  local what = string.format("levels %q %q", c[1], c[2])
  check(ToPDF(levels, {paths[1]}, H.noPdfa, {"secure", "V2 (RC4 MD5)", "u", "o", c[1], c[2], "0", "0"}) == true, what)
  H.take()
  local enc = H.sh("qpdf --show-encryption --password=o " .. H.quote(levels))
  for i, line in ipairs{"print low resolution", "print high resolution", "modify document assembly",
                         "modify forms", "modify annotations", "modify other"} do
    local want = line .. ": " .. (c[3][i] and "allowed" or "not allowed")
    check(enc:find(want .. "\n", 1, true), what .. ": " .. want .. "\n" .. enc)
  end
end
os.remove(levels)

-- PDF/A-1 with an ICC output intent. ISO 19005-1 forbids encryption in PDF/A: asked
-- together, both calls refuse, and no file is made.
local icc = H.iccProfile()
if icc then
  local aes = {"secure", "AESV2 (AES128 RC4 MD5)", "u", "o", "1", "0", "0", "1"}
  local refused = dir .. "/pdfa-aes.pdf"
  check(ToPDF(refused, paths, {"pdfa", icc}, aes) == false, "PDF/A with encryption")
  local msgs = H.take()
  check(#msgs == 1 and msgs[1] == "ToPDF:FAIL - PDF/A documents cannot be encrypted",
        "PDF/A with encryption: " .. table.concat(msgs, " "))
  check(not H.exists(refused), "PDF/A with encryption: a file was made")
  pdfengine.CreatePdfDoc(refused, {"pdfa", icc}, aes, 0, 0)
  pdfengine.AddImage(refused, paths[1])
  pdfengine.ClosePdfDoc(refused, "", "", "")
  msgs = H.take()
  check(table.concat(msgs, " ") == "CreatePdfDoc:FAIL - PDF/A documents cannot be encrypted " ..
        "AddImage:FAIL - invalid pdf path: " .. refused .. " is not open " ..
        "ClosePdfDoc:FAIL - invalid pdf path: " .. refused .. " is not open",
        "pdfengine PDF/A with encryption: " .. table.concat(msgs, " "))
  check(not H.exists(refused), "pdfengine PDF/A with encryption: a file was made")

  for _, secure in ipairs{H.noSecurity} do
    local pdf = dir .. "/pdfa.pdf"
    local pw = nil
    local ok = ToPDF(pdf, paths, {"pdfa", icc}, secure, "A", "K", "S")
    local msgs = H.take()
    check(ok == true and msgs[#msgs] == "ToPDF:OK", "PDF/A: " .. table.concat(msgs, " "))
    H.qpdfCheck(pdf, pw)
    local info = H.info(pdf, pw)
    check(info["Metadata Stream"] == "yes", "PDF/A: no metadata stream")
    check(info.Author == "A" and info.Creator == "Batch Relay Unit", "PDF/A: information")
    H.checkImages(pdf, sources, dir, pw)
    local intent = H.sh("qpdf --password=" .. H.quote(pw or "") .. " --show-object=2 " .. H.quote(pdf))
    check(intent:find("/OutputIntents", 1, true), "PDF/A: catalog without /OutputIntents: " .. intent)
    local xmp = H.sh("/usr/bin/python3 -c " .. H.quote(
      "import pikepdf,sys\npdf=pikepdf.open(sys.argv[1],password=sys.argv[2])\n" ..
      "print(pdf.Root.Metadata.read_bytes().decode())") .. " " .. H.quote(pdf) .. " " .. H.quote(pw or ""))
    check(xmp:find("pdfaid:part", 1, true), "PDF/A: no PDF/A identification in the XMP packet")
  end
else
  print("no ICC profile installed: PDF/A skipped")
end
print("topdf_security: ok")
