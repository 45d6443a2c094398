-- The demo job: the plug-in is registered by the host stand-in before this runs.
local out = arg[1] or "."
for _, name in ipairs{"ToPDF", "ToCompactPDF", "FromPDF", "SetPDFDocumentSize", "SetAutoOrientationMode"} do
  print(name .. ": " .. type(_G[name]))
end
print("pdfengine: " .. tostring(pdfengine))
