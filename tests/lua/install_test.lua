-- `cmake --install` puts the plug-in into its plug-in folder and the host stand-in
-- into bin/; the installed pdfhost, run with no hint of the build, loads the
-- installed plug-in and converts.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("install")
local prefix = dir .. "/prefix"
H.sh("cmake --install " .. H.quote(os.getenv("WYR_BINARY_DIR")) .. " --prefix " .. H.quote(prefix))
local plugins = H.sh("cd " .. H.quote(prefix) .. " && find . -name '*.so*' | sort")
check(plugins:match("^%./lib[^\n]*/wyr_PDF/libwyr_PDF%.so\n$"), "installed plug-ins: " .. plugins)
local pluginPath = prefix .. "/" .. plugins:match("^%./(%S+)")

local fx = H.makeFixtures(dir)
local script = dir .. "/job.lua"
H.write(script, [[
function CallBack(m) return function() end end
for line in io.lines("/proc/self/maps") do
  local path = line:match("(/%S*libwyr_PDF%.so)$")
  if path then print("loaded " .. path) break end
end
print(ToPDF(arg[1], {arg[2]}, {"pdfa", ""}, {"secure", "", "", "", "", "", "", ""}))
]])
local pdf = dir .. "/out.pdf"
local out = H.sh("cd " .. H.quote(dir) .. " && env -u WYR_PLUGIN " .. H.quote(prefix .. "/bin/pdfhost") .. " " ..
                 H.quote(script) .. " " .. H.quote(pdf) .. " " .. H.quote(fx["rgb.jpg"].path))
check(out:find("registered - PDF plug-in\n", 1, true) and out:find("\ntrue\n", 1, true), "installed host: " .. out)
local loaded = out:match("loaded (%S+)")
check(loaded and H.sh("realpath " .. H.quote(loaded)) == H.sh("realpath " .. H.quote(pluginPath)),
      "the installed host loaded " .. tostring(loaded))
H.qpdfCheck(pdf)
print("install: ok")
