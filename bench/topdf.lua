-- Driver of bench/topdf.sh: ToPDF of the pages listed in a file, one path a line.
--   pdfhost bench/topdf.lua DESTINATION LIST
local dest, list = arg[1], arg[2]
local pages = {}
for line in io.lines(list) do pages[#pages + 1] = line end
function CallBack(m) return function() end end
if not ToPDF(dest, pages, {"pdfa", ""}, {"secure", "", "", "", "", "", "", ""}) then
  error("ToPDF failed")
end
