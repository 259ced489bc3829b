// Reading a binary PBM image (P4), for the tests and for grid_scale: the
// header, with any comments a converter put in it, and the packed rows.
// Header-only, so that grid_scale, which has no GoogleTest, needs nothing
// more than this file.
#ifndef GRIDLEAF_PBM_READER_H
#define GRIDLEAF_PBM_READER_H

#include <cctype>
#include <cstddef>
#include <string>

struct pbm_image {
    bool valid = false;  // a P4 header, a size above 0, and exactly its rows
    long width = 0, height = 0;
    std::string header;  // the bytes before the rows, as written
    std::string bits;    // the packed rows, (width + 7) / 8 bytes each
};

// Reads a number of the header from bytes[at], after white space and
// comments, of which there must be some; false when there is none.
inline bool read_pbm_number(const std::string &bytes, std::size_t &at, long &value)
{
    const std::size_t from = at;
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            const std::size_t end = bytes.find('\n', at);
            at = end == std::string::npos ? bytes.size() : end + 1;
        } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            at++;
        } else {
            break;
        }
    }
    if (at == from || at == bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at])))
        return false;
    // Held below a size no image reaches, so that a long run of digits
    // cannot overflow.
    value = 0;
    for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])); at++)
        if (value < 1L << 30)
            value = value * 10 + (bytes[at] - '0');
    return true;
}

inline pbm_image parse_pbm(const std::string &bytes)
{
    pbm_image image;
    std::size_t at = 2;
    if (bytes.compare(0, 2, "P4") != 0 || !read_pbm_number(bytes, at, image.width) ||
        !read_pbm_number(bytes, at, image.height))
        return image;
    // One white space character ends the header.
    if (at == bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at])))
        return image;
    image.header = bytes.substr(0, at + 1);
    image.bits = bytes.substr(at + 1);
    image.valid = image.width > 0 && image.height > 0 && image.width < 1L << 30 && image.height < 1L << 30 &&
                  image.bits.size() ==
                      static_cast<std::size_t>((image.width + 7) / 8) * static_cast<std::size_t>(image.height);
    return image;
}

#endif
