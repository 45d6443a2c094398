#include "Metadata/XmpBasicSchema.h"

#include "Metadata/XmpArr.h"

const std::wstring XmpBasicSchema::_XPATH_DEFAULT_ID = L"xmp";
const std::wstring XmpBasicSchema::_XPATH_DEFAULT_URI = L"http://ns.adobe.com/xap/1.0/";

const std::wstring XmpBasicSchema::ADVISORY = L"xmp:Advisory";
const std::wstring XmpBasicSchema::BASEURL = L"xmp:BaseURL";
const std::wstring XmpBasicSchema::CREATEDATE = L"xmp:CreateDate";
const std::wstring XmpBasicSchema::CREATORTOOL = L"xmp:CreatorTool";
const std::wstring XmpBasicSchema::IDENTIFIER = L"xmp:Identifier";
const std::wstring XmpBasicSchema::METADATADATE = L"xmp:MetadataDate";
const std::wstring XmpBasicSchema::MODIFYDATE = L"xmp:ModifyDate";
const std::wstring XmpBasicSchema::NICKNAME = L"xmp:Nickname";
const std::wstring XmpBasicSchema::THUMBNAILS = L"xmp:Thumbnails";

XmpBasicSchema::XmpBasicSchema() : Xmp(L"xmlns:" + _XPATH_DEFAULT_ID + L"=\"" + _XPATH_DEFAULT_URI + L"\"") {}

XmpBasicSchema::~XmpBasicSchema() = default;

void XmpBasicSchema::setCreatorTool(const std::wstring& tool)
{
    set(CREATORTOOL, tool);
}

void XmpBasicSchema::setCreateDate(const std::wstring& date)
{
    set(CREATEDATE, date);
}

void XmpBasicSchema::setModDate(const std::wstring& date)
{
    set(MODIFYDATE, date);
}

void XmpBasicSchema::setMetaDataDate(const std::wstring& date)
{
    set(METADATADATE, date);
}

void XmpBasicSchema::setNick(const std::wstring& nickname)
{
    set(NICKNAME, nickname);
}

void XmpBasicSchema::setId(const std::vector<std::wstring>& ids)
{
    XmpArr array(XmpArr::UNORDERED);
    for (const std::wstring& id : ids)
        array.Add(id);
    set(IDENTIFIER, &array);
}
