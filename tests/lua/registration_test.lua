-- Run by the host stand-in: the plug-in is registered before this script starts.
local function check(cond, what) if not cond then error(what, 2) end end

for _, name in ipairs{"ToPDF", "SetPDFDocumentSize", "ToCompactPDF", "SetAutoOrientationMode", "FromPDF"} do
  check(type(_G[name]) == "function", name .. " is not a function")
end
check(type(pdfengine) == "table", "pdfengine is not a table")
for _, m in ipairs{"CreatePdfDoc", "ClosePdfDoc", "AddImage", "AddCompactImage"} do
  check(type(pdfengine[m]) == "function", "pdfengine." .. m)
end
check(tostring(pdfengine):sub(1, 18) == "PdfEngineLuaImpl: ", "tostring(pdfengine)")
local mt = getmetatable(pdfengine)
check(mt.__tostring ~= nil and mt.__gc ~= nil and mt.__index == nil, "protected metatable")
local ok, err = pcall(setmetatable, pdfengine, {})
check(not ok and err:find("protected metatable"), "setmetatable must fail")

-- CallBack runs while the host's Lua lock is held, and the lock is released after.
local depth
function CallBack(m) depth = host.lock_depth() return function() end end
FromPDF()
check(depth == nil or depth == 1, "CallBack ran without the host's lock")
check(host.lock_depth() == 0, "lock released")
