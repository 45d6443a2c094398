// XmpBasicSchema: the XMP basic schema (prefix xmp, http://ns.adobe.com/xap/1.0/).
// A new schema is empty.
#pragma once

#include "Metadata/Xmp.h"

#include <string>
#include <vector>

class XmpBasicSchema : public Xmp {
public:
    static const std::wstring _XPATH_DEFAULT_ID;  // xmp
    static const std::wstring _XPATH_DEFAULT_URI; // http://ns.adobe.com/xap/1.0/

    static const std::wstring ADVISORY;
    static const std::wstring BASEURL;
    static const std::wstring CREATEDATE;
    static const std::wstring CREATORTOOL;
    static const std::wstring IDENTIFIER;
    static const std::wstring METADATADATE;
    static const std::wstring MODIFYDATE;
    static const std::wstring NICKNAME;
    static const std::wstring THUMBNAILS;

    XmpBasicSchema();
    ~XmpBasicSchema() override;

    // Plain values, stored as given (already escaped); dates in the W3C form.
    void setCreatorTool(const std::wstring& tool);
    void setCreateDate(const std::wstring& date);
    void setModDate(const std::wstring& date);
    void setMetaDataDate(const std::wstring& date);
    void setNick(const std::wstring& nickname);
    // xmp:Identifier as an rdf:Bag of raw texts.
    void setId(const std::vector<std::wstring>& ids);
};
