-- Cancellation: a cancelled conversion reports "NAME:FAIL - cancelled" and leaves
-- the earlier file as it was; after its last page a conversion decides once, before
-- the finished file is put in place (a request before that point cancels it, a
-- later one lets it finish with OK); a request no conversion consumed does not stop
-- the next one.
local H = dofile(os.getenv("WYR_SOURCE_DIR") .. "/tests/lua/image_helpers.lua")
local check = H.check
local dir = H.folder("cancel")
local fx = H.makeFixtures(dir)
local three = {fx["rgb.jpg"].path, fx["white.tif"].path, fx["gray.jpg"].path}
local dest = dir .. "/out.pdf"
local EARLIER = "an earlier PDF"

local msgs

local function leftovers()
  return H.sh("ls -A " .. H.quote(dir) .. " | grep '^\\.wyr_PDF' || true")
end

-- Each case: the call, the message in whose CallBack the host raises its request,
-- the messages the call sends, and whether the new file replaces the earlier one.
for _, call in ipairs{"ToPDF", "ToCompactPDF"} do
  local pages = call == "ToPDF" and three or {fx["rgb.jpg"].path, fx["gray.jpg"].path, fx["rgb.jpg"].path}
  local cases = {
    {"at the first page", call .. ":%36", {call .. ":%36", call .. ":FAIL - cancelled"}, false},
    -- The report of the last page comes before the decision: the request is seen there.
    {"at the last page", call .. ":%90", {call .. ":%36", call .. ":%63", call .. ":%90", call .. ":FAIL - cancelled"}, false},
    -- The final report comes after the file is in place: the call finishes.
    {"at the final report", call .. ":%100",
     {call .. ":%36", call .. ":%63", call .. ":%90", call .. ":%100", call .. ":OK"}, true},
  }
  for _, c in ipairs(cases) do
    local what = call .. " cancelled " .. c[1]
    H.write(dest, EARLIER)
    H.onMessage = function(m) if m == c[2] then host.cancel() end end
    local result = _G[call](dest, pages, H.noPdfa, H.noSecurity)
    H.onMessage = nil
    msgs = H.take()
    check(table.concat(msgs, " ") == table.concat(c[3], " "), what .. ": " .. table.concat(msgs, " "))
    check(result == c[4], what .. ": result " .. tostring(result))
    if c[4] then
      H.qpdfCheck(dest)
      check(H.info(dest).Pages == "3", what .. ": the new file is not whole")
    else
      check(H.read(dest) == EARLIER, what .. ": the earlier file was changed")
    end
    check(leftovers() == "", what .. ": a temporary file stays: " .. leftovers())
    -- A request raised after the decision is still pending: it must not stop the
    -- next conversion, which starts from a clear request state.
    check(ToPDF(dir .. "/next.pdf", {three[1]}, H.noPdfa, H.noSecurity) == true, what .. ": the next conversion")
    msgs = H.take()
    check(msgs[#msgs] == "ToPDF:OK", what .. ": the next conversion's report: " .. table.concat(msgs, " "))
  end
end

-- Requests no conversion consumed: raised during a document across calls (whose
-- calls never poll), between calls, and at the report of SetPDFDocumentSize (after
-- its poll). The conversion that follows each one finishes.
local stale = {
  {"during a document across calls", function()
     local doc = dir .. "/doc.pdf"
     pdfengine.CreatePdfDoc(doc, H.noPdfa, H.noSecurity, 0, 0)
     host.cancel()
     pdfengine.AddImage(doc, three[1])
     pdfengine.ClosePdfDoc(doc, "", "", "")
     check(table.concat(H.take(), " ") == "CreatePdfDoc:OK AddImage:OK ClosePdfDoc:OK", "the document")
   end},
  {"between calls", function() host.cancel(5) end},
  {"at SetPDFDocumentSize's report", function()
     H.onMessage = function(m) if m == "SetPDFDocumentSize:%100" then host.cancel() end end
     check(SetPDFDocumentSize(0, 0) == true, "SetPDFDocumentSize")
     H.onMessage = nil
     H.take()
   end},
}
for _, c in ipairs(stale) do
  H.write(dest, EARLIER)
  c[2]()
  check(ToPDF(dest, three, H.noPdfa, H.noSecurity) == true, "a request " .. c[1] .. " stopped the next conversion")
  msgs = H.take()
  check(msgs[#msgs] == "ToPDF:OK", c[1] .. ": " .. table.concat(msgs, " "))
  H.qpdfCheck(dest)
end

-- A request made while a conversion runs still stops it (the clear state is taken
-- only when it starts).
H.onMessage = function(m) if m == "ToPDF:%63" then host.cancel() end end
check(ToPDF(dest, three, H.noPdfa, H.noSecurity) == false, "a request during the pages")
H.onMessage = nil
msgs = H.take()
check(msgs[#msgs] == "ToPDF:FAIL - cancelled", "a request during the pages: " .. table.concat(msgs, " "))
print("cancel: ok")
