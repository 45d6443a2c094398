// DublinCore: the Dublin Core schema (prefix dc, the DCMES 1.1 namespace) of an
// XMP packet. A new schema already holds dc:format = application/pdf.
#pragma once

#include "Metadata/Xmp.h"

#include <string>
#include <vector>

class DublinCore : public Xmp {
public:
    static const std::wstring _XPATH_DEFAULT_ID;  // dc
    static const std::wstring _XPATH_DEFAULT_URI; // http://purl.org/dc/elements/1.1/

    static const std::wstring _contributor;
    static const std::wstring _coverage;
    static const std::wstring _creator;
    static const std::wstring _date;
    static const std::wstring _description;
    static const std::wstring _format;
    static const std::wstring _id;
    static const std::wstring __lang;
    static const std::wstring __publisher;
    static const std::wstring _relation;
    static const std::wstring _rights;
    static const std::wstring _source;
    static const std::wstring __subject;
    static const std::wstring __title;
    static const std::wstring __type;

    DublinCore();
    ~DublinCore() override;

    // Plain values, stored as given (already escaped).
    void setTitle(const std::wstring& title);
    void setDesc(const std::wstring& description);
    // dc:creator as an rdf:Seq of raw texts.
    void setAuthor(const std::wstring& author);
    void setAuthor(const std::vector<std::wstring>& authors);
    // dc:publisher and dc:subject as an rdf:Bag of raw texts.
    void setPublisher(const std::wstring& publisher);
    void setPublisher(const std::vector<std::wstring>& publishers);
    void setSubj(const std::wstring& subject);
    void setSubj(const std::vector<std::wstring>& subjects);
};
