#include "ObjectModel/PdfDate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>


PdfDate::PdfDate()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "D:%.4d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string s = buf;
    // Seconds east of UTC at this moment, daylight saving included.
    long offset = local.tm_gmtoff;
    if (offset == 0) {
        s += 'Z';
    } else {
        long magnitude = std::labs(offset) / 60;
        std::snprintf(
            buf, sizeof buf, "%c%.2ld'%.2ld'", offset > 0 ? '+' : '-', magnitude / 60, magnitude % 60);
        s += buf;
    }
    data = s;
}

std::string PdfDate::getW3CDate(std::string d)
{
    if (d.compare(0, 2, "D:") == 0) d.erase(0, 2);
    if (d.size() < 4) return "0000";
    size_t pos = 0;
    auto take = [&](size_t n) {
        std::string part = d.substr(pos, n);
        pos = pos + n < d.size() ? pos + n : d.size();
        return part;
    };
    auto remaining = [&]() { return d.size() - pos; };

    std::string out = take(4);
    if (remaining() <= 1) return out;
    out += "-" + take(2);
    if (remaining() <= 1) return out;
    out += "-" + take(2);
    if (remaining() <= 1) return out;
    out += "T" + take(2);
    if (remaining() <= 1) return out + ":00Z";
    out += ":" + take(2);
    if (remaining() <= 1) return out + "Z";
    out += ":" + take(2);
    if (remaining() > 0 && (d[pos] == '-' || d[pos] == '+')) {
        char sign = d[pos];
        take(1);
        if (remaining() < 2) return out + "Z";
        bool more = remaining() > 2;
        std::string hours = take(2);
        std::string minutes = "00";
        if (more) {
            take(1); // the apostrophe after the hours
            if (remaining() >= 2) minutes = take(2);
        }
        out += sign;
        out += hours + ":" + minutes;
        return out;
    }
    return out + "Z";
}

std::string PdfDate::getW3CDate() const
{
    return getW3CDate(data);
}
