-- Driver of bench/frompdf.sh: FromPDF of one PDF into a folder.
--   pdfhost bench/frompdf.lua PDF FOLDER
local pdf, folder = arg[1], arg[2]
function CallBack(m) return function() end end
local files = FromPDF(pdf, folder)
if type(files) ~= "table" then error("FromPDF failed") end
print(#files)
