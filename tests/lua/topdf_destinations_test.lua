-- Destinations lose nothing: a failed, cancelled or killed conversion leaves what was
-- under the destination's name; destinations that are no regular file, or that are
-- the job's own input, are refused; sources and profiles that never end (a FIFO,
-- /dev/zero) are refused instead of hanging the call.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("destinations")
local fx = H.makeFixtures(dir)
local jpg = fx["rgb.jpg"].path
local host_binary = os.getenv("WYR_BINARY_DIR") .. "/host/pdfhost"

local function last(msgs) return msgs[#msgs] end
local function folderEntries()
  local out = H.sh("ls -A " .. H.quote(dir))
  local n = 0
  for _ in out:gmatch("[^\n]+") do n = n + 1 end
  return n, out
end
local baseline = folderEntries()

-- Refused destinations; each stays exactly as it was.
local target = dir .. "/target.pdf"
H.write(target, "the user's earlier file")
H.sh("ln -s target.pdf " .. H.quote(dir .. "/link.pdf"))
H.sh("mkdir " .. H.quote(dir .. "/folder.pdf"))
H.sh("mkfifo " .. H.quote(dir .. "/fifo.pdf"))
-- A device node of our own (a copy of /dev/null) where root may make one.
local device = dir .. "/null.pdf"
local haveDevice = select(2, H.run("mknod " .. H.quote(device) .. " c 1 3"))
if not haveDevice then print("SKIP device-node destination: mknod is not allowed here") end
local icc = dir .. "/profile.icc"
if H.iccProfile() then H.sh("cp " .. H.quote(H.iccProfile()) .. " " .. H.quote(icc)) end
local jpgBytes = H.read(jpg)

for _, c in ipairs{
  {"symbolic link", dir .. "/link.pdf", {jpg}, nil, "not a regular file"},
  {"folder", dir .. "/folder.pdf", {jpg}, nil, "not a regular file"},
  {"FIFO", dir .. "/fifo.pdf", {jpg}, nil, "not a regular file"},
  {"device node", haveDevice and device, {jpg}, nil, "not a regular file"},
  {"a source", jpg, {fx["gray.jpg"].path, jpg}, nil, "it is one of the input files"},
  {"the source under another path", dir .. "/./rgb.jpg", {jpg}, nil, "it is one of the input files"},
  {"the ICC profile", H.iccProfile() and icc, {jpg}, {"pdfa", icc}, "it is one of the input files"},
  {"a name too long", dir .. "/" .. string.rep("n", 300) .. ".pdf", {jpg}, nil, "File name too long"},
  {"a folder that is a file", jpg .. "/x.pdf", {jpg}, nil, "Not a directory"},
} do
  if c[2] then
    check(ToPDF(c[2], c[3], c[4] or H.noPdfa, H.noSecurity) == false, c[1] .. ": result")
    local msgs = H.take()
    check(last(msgs) == "ToPDF:FAIL - invalid destination: " .. c[2] .. ": " .. c[5], c[1] .. ": " .. table.concat(msgs, " "))
  end
end
check(H.read(target) == "the user's earlier file", "the link's target was changed")
check(select(2, H.run("test -L " .. H.quote(dir .. "/link.pdf"))), "the link is gone")
check(select(2, H.run("test -d " .. H.quote(dir .. "/folder.pdf"))), "the folder is gone")
check(select(2, H.run("test -p " .. H.quote(dir .. "/fifo.pdf"))), "the FIFO is gone")
if haveDevice then check(select(2, H.run("test -c " .. H.quote(device))), "the device node is gone") end
check(H.read(jpg) == jpgBytes, "the source was changed")
if H.iccProfile() then check(H.read(icc) == H.read(H.iccProfile()), "the profile was changed") end

-- A failed and a cancelled conversion keep the earlier file; a successful one
-- replaces it, keeping its permission bits.
local dest = dir .. "/out.pdf"
H.write(dest, "an earlier PDF")
H.sh("chmod 640 " .. H.quote(dest))
H.write(dir .. "/text.jpg", "not an image")
check(ToPDF(dest, {jpg, dir .. "/text.jpg"}, H.noPdfa, H.noSecurity) == false, "failed job")
H.take()
check(H.read(dest) == "an earlier PDF", "a failed job removed or changed the earlier file")
H.onMessage = function(m) if m == "ToPDF:%36" then host.cancel() end end
check(ToPDF(dest, {jpg, jpg, jpg}, H.noPdfa, H.noSecurity) == false, "cancelled job")
H.onMessage = nil
H.take()
check(H.read(dest) == "an earlier PDF", "a cancelled job removed or changed the earlier file")
check(ToPDF(dest, {jpg}, H.noPdfa, H.noSecurity) == true, "job")
H.take()
H.qpdfCheck(dest)
check(H.sh("stat -c %a " .. H.quote(dest)):match("^640"), "the permission bits were not kept")
os.remove(dest)

-- Sources and profiles that are no regular file fail at once.
local fifo = dir .. "/source.fifo"
H.sh("mkfifo " .. H.quote(fifo))
local function subHost(name, body)
  local script = dir .. "/" .. name .. ".lua"
  H.write(script, 'function CallBack(m) print(m) return function() end end\n' .. body .. "\n")
  local out, ok = H.run("cd " .. H.quote(dir) .. " && timeout 20 " .. H.quote(host_binary) .. " " .. H.quote(script))
  os.remove(script)
  return out, ok
end
for _, c in ipairs{
  {"FIFO source", "{" .. string.format("%q", fifo) .. "}, {'pdfa', ''}", "ToPDF:FAIL - invalid source file path"},
  {"FIFO profile", "{" .. string.format("%q", jpg) .. "}, {'pdfa', " .. string.format("%q", fifo) .. "}",
   "ToPDF:FAIL - invalid icc profile path"},
  {"/dev/zero profile", "{" .. string.format("%q", jpg) .. "}, {'pdfa', '/dev/zero'}",
   "ToPDF:FAIL - invalid icc profile path"},
} do
  local out, ok = subHost("sub", "ToPDF(" .. string.format("%q", dest) .. ", " .. c[2]
    .. ", {'secure', '', '', '', '', '', '', ''})")
  check(ok and out:find(c[3], 1, true), c[1] .. ": " .. out)
  check(not H.exists(dest), c[1] .. ": a destination appeared")
end

-- kill -9 in the middle of a long conversion: the earlier file stays whole, and
-- nothing else is left in the folder.
H.write(dest, "an earlier PDF")
local many = {}
for i = 1, 4000 do many[i] = string.format("%q", jpg) end
local marker = dir .. "/started"
local script = dir .. "/long.lua"
H.write(script, "function CallBack(m) if m:find('%%') then local f = io.open(" .. string.format("%q", marker)
  .. ", 'w') f:close() end return function() end end\nToPDF(" .. string.format("%q", dest) .. ", {"
  .. table.concat(many, ",") .. "}, {'pdfa', ''}, {'secure', '', '', '', '', '', '', ''})\n")
H.sh("cd " .. H.quote(dir) .. " && (" .. H.quote(host_binary) .. " " .. H.quote(script)
  .. " >/dev/null 2>&1 & echo $! > pid; for i in $(seq 200); do [ -e started ] && break; sleep 0.05; done;"
  .. " kill -9 $(cat pid); wait $(cat pid) 2>/dev/null; true)")
check(H.exists(marker), "the long conversion never started")
check(H.read(dest) == "an earlier PDF", "kill -9 left a partial file under the name")
os.remove(script)
os.remove(marker)
os.remove(dir .. "/pid")
os.remove(dest)
os.remove(fifo)

-- Nothing was left behind by any of the above: the folder holds what the test made.
local n, listing = folderEntries()
check(n == baseline + 5 + (haveDevice and 1 or 0) + (H.iccProfile() and 1 or 0),
      "stray files in the folder:\n" .. listing)
print("ok")
