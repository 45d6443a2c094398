-- scripts/demo, as a new user runs it: it writes its files and prints nothing that
-- looks like an error (standard output and standard error together).
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("demo")
local pdfhost = (os.getenv("WYR_BINARY_DIR") or "") .. "/host/pdfhost"
local out, ok = H.run(H.quote(pdfhost) .. " " .. H.quote(H.source .. "/scripts/demo.lua") .. " " .. H.quote(dir))
check(ok, "the demo failed:\n" .. out)
for line in out:gmatch("[^\n]+") do
  local lower = line:lower()
  for _, word in ipairs{"error", "fail", "nil", "warning", "cannot", "can't", "bad ", "skipped"} do
    check(not lower:find(word, 1, true), "the demo printed '" .. line .. "'")
  end
end
local wrote = 0
for path in out:gmatch("\nwrote (%S+)") do
  H.qpdfCheck(path, path:find("encrypted", 1, true) and "user" or nil)
  wrote = wrote + 1
end
check(wrote == 4, "the demo wrote " .. wrote .. " files:\n" .. out)
print("demo: ok")
