// PNM as scanimage writes it: P5 (grey) and P6 (colour), of 8 or 16 bits
// a sample, and their plain forms P2 and P3.  The first picture of a file.
#include <cstdio>
#include <vector>

#include "scan_reader.h"

namespace {

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next number of a header or of a plain picture, after white space and
// comments; false where there is none, or one past most.
bool next_number(scan_source &source, std::uint32_t most, std::uint32_t &number)
{
    int c = source_byte(source);
    while (is_space(c) || c == '#') {
        if (c == '#')
            while (c != '\n' && c != '\r' && c != -1)
                c = source_byte(source);
        c = source_byte(source);
    }
    if (c < '0' || c > '9')
        return false;
    std::uint64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > most)
            return false;
        c = source_byte(source);
    }
    // The one white-space byte after the header's last number ends it.
    if (c != -1 && !is_space(c))
        return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

bool read_pnm(scan_source &source, scan_file &out, std::string &why)
{
    char magic[2] = {};
    source_read(source, magic, 2);
    const bool plain = magic[1] == '2' || magic[1] == '3';
    const int channels = magic[1] == '3' || magic[1] == '6' ? 3 : 1;
    std::uint32_t width = 0, height = 0, most = 0;
    // A side past a billion is no side: the limits below say so for less.
    const std::uint32_t any_side = 1'000'000'000;
    if (!next_number(source, any_side, width) || !next_number(source, any_side, height) ||
        !next_number(source, 65535, most) || width == 0 || height == 0 || most == 0) {
        why = corrupt_refusal("PNM", "its header is not width, height and largest value");
        return false;
    }
    if (most == 1) {
        why = one_bit_refusal("PNM of largest value 1");
        return false;
    }
    why = size_refusal(width, height);
    if (!why.empty())
        return false;

    const std::uint32_t sample_bytes = most > 255 ? 2 : 1;
    const std::size_t row_samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Before the picture is made, the bytes that it needs must be there.
    const std::uint64_t needed = plain ? std::uint64_t{height} * row_samples * 2 - 1
                                       : std::uint64_t{height} * row_samples * sample_bytes;
    if (source.size - source.at < needed) {
        why = corrupt_refusal("PNM", "the file ends before its picture does");
        return false;
    }

    const auto w = static_cast<std::int32_t>(width);
    std::vector<std::uint8_t> bytes(plain ? 0 : row_samples * sample_bytes);
    std::vector<std::uint32_t> samples(row_samples);
    size_pixels(out.image, static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (plain) {
            for (auto &sample : samples)
                if (!next_number(source, most, sample)) {
                    why = corrupt_refusal("PNM", "a sample is missing or past the largest value");
                    return false;
                }
        } else {
            if (source_read(source, bytes.data(), bytes.size()) != bytes.size()) {
                why = corrupt_refusal("PNM", "the file ends before its picture does");
                return false;
            }
            for (std::size_t i = 0; i < row_samples; ++i) {
                samples[i] = sample_bytes == 2 ? std::uint32_t{bytes[2 * i]} << 8 | bytes[2 * i + 1] : bytes[i];
                if (samples[i] > most) {
                    why = corrupt_refusal("PNM", "a sample is past the largest value");
                    return false;
                }
            }
        }
        std::uint8_t *grey = out.image.pixels.data() + std::size_t{y} * width;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t *pixel = samples.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            grey[x] = channels == 1 ? grey_of_sample(pixel[0], most) : grey_of_colour(pixel[0], pixel[1], pixel[2], most);
        }
    }
    out.image.width = w;
    out.image.height = static_cast<std::int32_t>(height);
    return true;
}
