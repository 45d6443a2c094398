#include "Metadata/DublinCore.h"

#include "Metadata/XmpArr.h"

const std::wstring DublinCore::_XPATH_DEFAULT_ID = L"dc";
const std::wstring DublinCore::_XPATH_DEFAULT_URI = L"http://purl.org/dc/elements/1.1/";

const std::wstring DublinCore::_contributor = L"dc:contributor";
const std::wstring DublinCore::_coverage = L"dc:coverage";
const std::wstring DublinCore::_creator = L"dc:creator";
const std::wstring DublinCore::_date = L"dc:date";
const std::wstring DublinCore::_description = L"dc:description";
const std::wstring DublinCore::_format = L"dc:format";
const std::wstring DublinCore::_id = L"dc:identifier";
const std::wstring DublinCore::__lang = L"dc:language";
const std::wstring DublinCore::__publisher = L"dc:publisher";
const std::wstring DublinCore::_relation = L"dc:relation";
const std::wstring DublinCore::_rights = L"dc:rights";
const std::wstring DublinCore::_source = L"dc:source";
const std::wstring DublinCore::__subject = L"dc:subject";
const std::wstring DublinCore::__title = L"dc:title";
const std::wstring DublinCore::__type = L"dc:type";

namespace {

XmpArr makeArray(const std::wstring& kind, const std::vector<std::wstring>& items)
{
    XmpArr array(kind);
    for (const std::wstring& item : items)
        array.Add(item);
    return array;
}

} // namespace

DublinCore::DublinCore() : Xmp(L"xmlns:" + _XPATH_DEFAULT_ID + L"=\"" + _XPATH_DEFAULT_URI + L"\"")
{
    set(_format, std::wstring(L"application/pdf"));
}

DublinCore::~DublinCore() = default;

void DublinCore::setTitle(const std::wstring& title)
{
    set(__title, title);
}

void DublinCore::setDesc(const std::wstring& description)
{
    set(_description, description);
}

void DublinCore::setAuthor(const std::wstring& author)
{
    setAuthor(std::vector<std::wstring>{author});
}

void DublinCore::setAuthor(const std::vector<std::wstring>& authors)
{
    XmpArr array = makeArray(XmpArr::ORDERED, authors);
    set(_creator, &array);
}

void DublinCore::setPublisher(const std::wstring& publisher)
{
    setPublisher(std::vector<std::wstring>{publisher});
}

void DublinCore::setPublisher(const std::vector<std::wstring>& publishers)
{
    XmpArr array = makeArray(XmpArr::UNORDERED, publishers);
    set(__publisher, &array);
}

void DublinCore::setSubj(const std::wstring& subject)
{
    setSubj(std::vector<std::wstring>{subject});
}

void DublinCore::setSubj(const std::vector<std::wstring>& subjects)
{
    XmpArr array = makeArray(XmpArr::UNORDERED, subjects);
    set(__subject, &array);
}
