// The coarse look: the scan boxed down to about a thousand pixels, the
// sheet against its backing, the grid's lattice from the picture's own
// spectrum, the target, and what a picture without a grid shows.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

#include "survey_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::size_t index_of(std::int32_t x, std::int32_t y, std::int32_t width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

template <bool largest>
float pick(float a, float b)
{
    return largest ? std::max(a, b) : std::min(a, b);
}

// The larger (or lesser) of a and b, lane by lane, into to.
template <bool largest>
void pick_lanes(float *__restrict to, const float *__restrict a, const float *__restrict b, std::size_t lanes)
{
    for (std::size_t l = 0; l < lanes; l++)
        to[l] = pick<largest>(a[l], b[l]);
}

// The largest (or least) of a[i - r .. i + r] for each i, in a few
// comparisons a sample whatever r is (van Herk's blocks of 2r + 1), the
// outside left out: along a row.
template <bool largest>
void running_extreme_row(const float *in, std::int32_t n, std::int32_t r, std::vector<float> &g,
                         std::vector<float> &h, float *out)
{
    const std::int32_t k = 2 * r + 1;
    const std::int32_t padded = n + 2 * r;
    const std::int32_t blocks = (padded + k - 1) / k;
    const auto total = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(k);
    g.resize(total);
    h.resize(total);
    const float none = largest ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    auto sample = [&](std::int32_t i) {
        const std::int32_t at = i - r;
        return at < 0 || at >= n ? none : in[at];
    };
    for (std::int32_t b = 0; b < blocks; b++) {
        const std::int32_t start = b * k;
        for (std::int32_t i = 0; i < k; i++) {
            const auto at = static_cast<std::size_t>(start + i);
            g[at] = i == 0 ? sample(start) : pick<largest>(g[at - 1], sample(start + i));
        }
        for (std::int32_t i = k - 1; i >= 0; i--) {
            const auto at = static_cast<std::size_t>(start + i);
            h[at] = i == k - 1 ? sample(start + i) : pick<largest>(h[at + 1], sample(start + i));
        }
    }
    // Window [i - r, i + r] of the original is [i, i + 2r] of the padded.
    for (std::int32_t i = 0; i < n; i++)
        out[i] = pick<largest>(h[static_cast<std::size_t>(i)], g[static_cast<std::size_t>(i + 2 * r)]);
}

// The same down a plane of n rows of lanes floats, a whole row at a time
// so that memory is read in its order, keeping two blocks at a time.
template <bool largest>
void running_extreme_down(const float *in, std::int32_t n, std::size_t lanes, std::int32_t r,
                          std::vector<float> &g, std::vector<float> &h, float *out)
{
    const std::int32_t k = 2 * r + 1;
    const std::int32_t padded = n + 2 * r;
    const std::int32_t blocks = (padded + k - 1) / k;
    const std::size_t block_size = static_cast<std::size_t>(k) * lanes;
    g.resize(2 * block_size);
    h.resize(2 * block_size);
    const float none = largest ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    const std::vector<float> outside(lanes, none);
    auto sample = [&](std::int32_t i) {
        const std::int32_t at = i - r;
        return at < 0 || at >= n ? outside.data() : in + static_cast<std::size_t>(at) * lanes;
    };
    auto half = [&](std::vector<float> &v, std::int32_t block) {
        return v.data() + static_cast<std::size_t>(block % 2) * block_size;
    };
    // Window [i - r, i + r] of the original is [i, i + 2r] of the padded:
    // h's block of i and g's of i + 2r, the same block or the next.
    auto emit = [&](std::int32_t block) {
        const std::int32_t start = block * k;
        for (std::int32_t i = start; i < std::min(n, start + k); i++) {
            const std::int32_t j = i + 2 * r;
            const float *gj = half(g, j / k) + static_cast<std::size_t>(j % k) * lanes;
            pick_lanes<largest>(out + static_cast<std::size_t>(i) * lanes,
                                half(h, block) + static_cast<std::size_t>(i - start) * lanes, gj, lanes);
        }
    };
    for (std::int32_t b = 0; b < blocks; b++) {
        const std::int32_t start = b * k;
        float *gb = half(g, b), *hb = half(h, b);
        const float *first = sample(start);
        std::copy(first, first + lanes, gb);
        for (std::int32_t i = 1; i < k; i++) {
            float *to = gb + static_cast<std::size_t>(i) * lanes;
            pick_lanes<largest>(to, to - lanes, sample(start + i), lanes);
        }
        const float *last = sample(start + k - 1);
        std::copy(last, last + lanes, hb + static_cast<std::size_t>(k - 1) * lanes);
        for (std::int32_t i = k - 2; i >= 0; i--) {
            float *to = hb + static_cast<std::size_t>(i) * lanes;
            pick_lanes<largest>(to, to + lanes, sample(start + i), lanes);
        }
        if (b > 0)
            emit(b - 1);
    }
    emit(blocks - 1);
}

// Over (2r + 1) x (2r + 1) squares, into out; across is room for the
// pass along the rows, kept by the caller from one call to the next.
template <bool largest>
void running_extreme(const std::vector<float> &in, std::int32_t width, std::int32_t height, std::int32_t r,
                     std::vector<float> &across, std::vector<float> &out)
{
    std::vector<float> g, h;
    across.resize(in.size());
    out.resize(in.size());
    for (std::int32_t y = 0; y < height; y++)
        running_extreme_row<largest>(&in[index_of(0, y, width)], width, r, g, h, &across[index_of(0, y, width)]);
    running_extreme_down<largest>(across.data(), height, static_cast<std::size_t>(width), r, g, h, out.data());
}

// The value at a fraction of the way up values' order; values are
// reordered.
float nth_value(std::vector<float> &values, double fraction)
{
    if (values.empty())
        return 0;
    auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

float percentile(std::vector<float> values, double fraction) { return nth_value(values, fraction); }

using complex = std::complex<double>;

// The plain product: std::complex's checks for infinities cost more than
// the product itself, and no sample here is infinite.
complex times(complex a, complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The butterflies' factors for transforms of n points, n a power of two:
// those of the stage that joins halves of h points from index h - 1, each
// stage's made by the same steps as the transform once made them itself.
std::vector<complex> fft_factors(std::size_t n)
{
    std::vector<complex> factors(n > 1 ? n - 1 : 0);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * pi / static_cast<double>(len);
        const complex w_len(std::cos(angle), std::sin(angle));
        complex w(1, 0);
        for (std::size_t j = 0; j < len / 2; j++) {
            factors[len / 2 - 1 + j] = w;
            w = times(w, w_len);
        }
    }
    return factors;
}

// In place, n a power of two, with fft_factors(n).
void fft(complex *a, std::size_t n, const std::vector<complex> &factors)
{
    for (std::size_t i = 1, j = 0; i < n; i++) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const complex *w = factors.data() + (len / 2 - 1);
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t j = 0; j < len / 2; j++) {
                const complex u = a[i + j];
                const complex v = times(a[i + j + len / 2], w[j]);
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
    }
}

// The power spectrum of a square n x n plane, kept for frequencies of at
// most reach bins each way, the only ones looked at.
struct spectrum {
    std::size_t n = 0;
    long reach = 0;
    std::vector<double> power;  // (2 reach + 1) rows from ky = -reach
    double at(long kx, long ky) const
    {
        // To -n/2 .. n/2 - 1, then into the kept square.
        const auto m = static_cast<long>(n);
        kx = ((kx % m) + m + m / 2) % m - m / 2;
        ky = ((ky % m) + m + m / 2) % m - m / 2;
        const auto side = static_cast<std::size_t>(2 * reach + 1);
        return power[static_cast<std::size_t>(ky + reach) * side + static_cast<std::size_t>(kx + reach)];
    }
};

spectrum power_spectrum(const reduced_picture &r, long reach)
{
    std::size_t n = 256;
    while (n < static_cast<std::size_t>(std::max(r.width, r.height)))
        n *= 2;
    reach = std::min(reach, static_cast<long>(n / 2) - 1);
    double mean = 0;
    std::size_t count = 0;
    for (float d : r.darkness)
        if (d != 0) {
            mean += d;
            count++;
        }
    mean = count != 0 ? mean / static_cast<double>(count) : 0;
    // Each row's transform, of which only the kept columns go on: rows
    // below the picture are nought and stay so.
    const auto side = static_cast<std::size_t>(2 * reach + 1);
    const auto rows = static_cast<std::size_t>(r.height);
    std::vector<complex> kept(rows * side), row(n);
    const std::vector<complex> factors = fft_factors(n);
    for (std::size_t y = 0; y < rows; y++) {
        std::fill(row.begin(), row.end(), complex(0, 0));
        for (std::int32_t x = 0; x < r.width; x++) {
            const float d = r.darkness[index_of(x, static_cast<std::int32_t>(y), r.width)];
            if (d != 0)
                row[static_cast<std::size_t>(x)] = d - mean;
        }
        fft(row.data(), n, factors);
        for (std::size_t c = 0; c < side; c++) {
            const long kx = static_cast<long>(c) - reach;
            kept[y * side + c] = row[static_cast<std::size_t>(kx < 0 ? kx + static_cast<long>(n) : kx)];
        }
    }
    spectrum s;
    s.n = n;
    s.reach = reach;
    s.power.resize(side * side);
    std::vector<complex> column(n);
    for (std::size_t c = 0; c < side; c++) {
        std::fill(column.begin(), column.end(), complex(0, 0));
        for (std::size_t y = 0; y < rows; y++)
            column[y] = kept[y * side + c];
        fft(column.data(), n, factors);
        for (std::size_t k = 0; k < side; k++) {
            const long ky = static_cast<long>(k) - reach;
            s.power[k * side + c] = std::norm(column[static_cast<std::size_t>(ky < 0 ? ky + static_cast<long>(n) : ky)]);
        }
    }
    return s;
}

// A peak's place to a fraction of a bin: a parabola through the logarithms
// of the power each way.
vec2 refine_peak(const spectrum &s, long kx, long ky)
{
    auto offset = [](double minus, double centre, double plus) {
        const double a = std::log(minus + 1e-30), b = std::log(centre + 1e-30), c = std::log(plus + 1e-30);
        const double d = a - 2 * b + c;
        return d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    };
    return {static_cast<double>(kx) + offset(s.at(kx - 1, ky), s.at(kx, ky), s.at(kx + 1, ky)),
            static_cast<double>(ky) + offset(s.at(kx, ky - 1), s.at(kx, ky), s.at(kx, ky + 1))};
}

struct peak {
    long kx = 0, ky = 0;
    double power = 0;
};

// A peak's power with its neighbours'.  A frequency between bins spreads
// over up to four of them: taken bin by bin, a turned grid's own step,
// fallen between bins, lost to its half step's harmonic fallen on one.
double power_about(const spectrum &s, long kx, long ky)
{
    double sum = 0;
    for (long dy = -1; dy <= 1; dy++)
        for (long dx = -1; dx <= 1; dx++)
            sum += s.at(kx + dx, ky + dy);
    return sum;
}

// The strongest local maximum within a ring of bins, optionally only those
// at 60 to 120 degrees from a given direction.
peak strongest_peak(const spectrum &s, double r_min, double r_max, const vec2 *square_to)
{
    const auto n = static_cast<long>(s.n);
    peak best;
    const auto reach = static_cast<long>(std::ceil(r_max));
    for (long ky = 0; ky <= reach && ky < n / 2; ky++)
        for (long kx = -reach; kx <= reach && kx < n / 2; kx++) {
            if (ky == 0 && kx <= 0)
                continue;
            const double radius = std::hypot(static_cast<double>(kx), static_cast<double>(ky));
            if (radius < r_min || radius > r_max)
                continue;
            const double p = s.at(kx, ky);
            const double about = power_about(s, kx, ky);
            if (about <= best.power)
                continue;
            if (square_to != nullptr) {
                const double c = (static_cast<double>(kx) * square_to->x + static_cast<double>(ky) * square_to->y) /
                                 (radius * length(*square_to));
                if (std::fabs(c) > 0.5)
                    continue;
            }
            bool local_max = true;
            for (long dy = -1; dy <= 1 && local_max; dy++)
                for (long dx = -1; dx <= 1; dx++)
                    if ((dx != 0 || dy != 0) && s.at(kx + dx, ky + dy) > p) {
                        local_max = false;
                        break;
                    }
            if (local_max)
                best = {kx, ky, about};
        }
    return best;
}

}  // namespace

double length(vec2 a) { return std::hypot(a.x, a.y); }

affine inverse(const affine &a)
{
    const double det = a.c0.x * a.c1.y - a.c1.x * a.c0.y;
    affine b;
    b.c0 = {a.c1.y / det, -a.c0.y / det};
    b.c1 = {-a.c1.x / det, a.c0.x / det};
    b.t = {-(b.c0.x * a.t.x + b.c1.x * a.t.y), -(b.c0.y * a.t.x + b.c1.y * a.t.y)};
    return b;
}

float reduced_picture::at(const std::vector<float> &plane, double x, double y) const
{
    // Scan pixels to the reduced picture's, whose pixel i covers scan
    // pixels i * factor to (i + 1) * factor.
    const double rx = std::clamp(x / factor - 0.5, 0.0, width - 1.0);
    const double ry = std::clamp(y / factor - 0.5, 0.0, height - 1.0);
    const auto x0 = std::min(static_cast<std::int32_t>(rx), width - 2 < 0 ? 0 : width - 2);
    const auto y0 = std::min(static_cast<std::int32_t>(ry), height - 2 < 0 ? 0 : height - 2);
    const auto fx = static_cast<float>(rx - x0), fy = static_cast<float>(ry - y0);
    const std::int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float top = plane[index_of(x0, y0, width)] * (1 - fx) + plane[index_of(x1, y0, width)] * fx;
    const float bottom = plane[index_of(x0, y1, width)] * (1 - fx) + plane[index_of(x1, y1, width)] * fx;
    return top * (1 - fy) + bottom * fy;
}

bool reduced_picture::backing_at(double x, double y) const
{
    const std::int32_t rx = floor_int(x / factor), ry = floor_int(y / factor);
    if (rx < 0 || ry < 0 || rx >= width || ry >= height)
        return true;
    return off_sheet[index_of(rx, ry, width)] != 0;
}

reduced_picture reduce_picture(const grey_image &image)
{
    reduced_picture r;
    const std::int32_t longer = std::max(image.width, image.height);
    r.factor = std::max(1, (longer + 999) / 1000);
    r.width = image.width / r.factor;
    r.height = image.height / r.factor;
    const auto plane_size = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    r.value.resize(plane_size);
    // One pass over the scan, a band of rows at a time: each column's sum
    // down the band (a loop the compiler makes wide), then the blocks'.
    const auto f = static_cast<std::size_t>(r.factor);
    const std::size_t used = static_cast<std::size_t>(r.width) * f;
    std::vector<std::uint32_t> columns(used);
    const float per_block = 1.0f / static_cast<float>(r.factor * r.factor);
    for (std::int32_t j = 0; j < r.height; j++) {
        std::fill(columns.begin(), columns.end(), 0u);
        for (std::size_t dy = 0; dy < f; dy++) {
            const std::uint8_t *row = image.pixels.data() + (static_cast<std::size_t>(j) * f + dy) *
                                                                 static_cast<std::size_t>(image.width);
            for (std::size_t x = 0; x < used; x++)
                columns[x] += row[x];
        }
        for (std::int32_t i = 0; i < r.width; i++) {
            std::uint32_t sum = 0;
            for (std::size_t k = 0; k < f; k++)
                sum += columns[static_cast<std::size_t>(i) * f + k];
            r.value[index_of(i, j, r.width)] = static_cast<float>(sum) * per_block;
        }
    }
    // The paper without its marks: a closing of the brightness wider than any
    // mark (the target is a grid step, about 13 of these pixels, across).
    const std::int32_t reach = 12;
    std::vector<float> along_rows, scratch;
    running_extreme<true>(r.value, r.width, r.height, reach, along_rows, scratch);
    running_extreme<false>(scratch, r.width, r.height, reach, along_rows, r.background);
    // Both from one copy: nth_element finds the same value in any order.
    scratch = r.background;
    r.paper = nth_value(scratch, 0.9);
    r.backing = nth_value(scratch, 0.005);
    // A sheet that nearly fills the glass, A4 on a 216 mm one, leaves the
    // backing only as slivers at the picture's border, narrower than the
    // closing above: look for it there too.
    std::vector<float> border;
    for (std::int32_t i = 0; i < r.width; i++)
        for (std::int32_t j : {0, r.height - 1})
            border.push_back(r.value[index_of(i, j, r.width)]);
    for (std::int32_t j = 0; j < r.height; j++)
        for (std::int32_t i : {0, r.width - 1})
            border.push_back(r.value[index_of(i, j, r.width)]);
    r.backing = std::min(r.backing, percentile(border, 0.1));
    r.dark_backing = r.paper - r.backing > 60;
    if (!r.dark_backing)
        r.backing = r.paper;
    const float middle = 0.5f * (r.paper + r.backing);
    // The backing: dark runs longer than any mark (the target is about 13
    // of these pixels across), or reaching the picture's border, where a
    // sliver of backing may be thinner than that.
    r.off_sheet.assign(plane_size, 0);
    if (r.dark_backing) {
        const std::int32_t longest_mark = 24;
        for (int across = 0; across < 2; across++) {
            const std::int32_t lines = across != 0 ? r.height : r.width;
            const std::int32_t length = across != 0 ? r.width : r.height;
            for (std::int32_t l = 0; l < lines; l++) {
                std::int32_t start = -1;
                for (std::int32_t i = 0; i <= length; i++) {
                    const bool dark = i < length && r.value[across != 0 ? index_of(i, l, r.width) : index_of(l, i, r.width)] < middle;
                    if (dark && start < 0)
                        start = i;
                    if (dark || start < 0)
                        continue;
                    if (i - start >= longest_mark || start == 0 || i == length)
                        for (std::int32_t k = start; k < i; k++)
                            r.off_sheet[across != 0 ? index_of(k, l, r.width) : index_of(l, k, r.width)] = 1;
                    start = -1;
                }
            }
        }
    }
    // Off the sheet and on its edge's blur, no darkness: the edges would
    // otherwise outshine the grid.
    std::vector<float> &off = scratch, &near_off = r.darkness;
    for (std::size_t i = 0; i < plane_size; i++)
        off[i] = r.off_sheet[i];
    running_extreme<true>(off, r.width, r.height, 2, along_rows, near_off);
    for (std::size_t i = 0; i < plane_size; i++)
        r.darkness[i] = near_off[i] == 0 ? std::max(r.background[i] - r.value[i], 0.0f) : 0.0f;
    return r;
}

bool find_lattice(const reduced_picture &r, lattice &out)
{
    if (r.width < 64 || r.height < 64)
        return false;
    std::size_t side = 256;
    while (side < static_cast<std::size_t>(std::max(r.width, r.height)))
        side *= 2;
    // Periods of 5 to 40 reduced pixels: a grid step is about 13 for a scan
    // of a whole glass, and the file's resolution is not trusted here.  The
    // boxing down damps the harmonics, so the strongest peak, each counted
    // with its neighbouring bins, is the grid's own step.
    const double n = static_cast<double>(side);
    const double r_min = n / 40, r_max = n / 5;
    // The second peak is sought out to 1.33 times the first's radius, and
    // each bin is seen with its neighbours.
    const spectrum s = power_spectrum(r, static_cast<long>(std::ceil(r_max * 1.33)) + 3);
    peak first = strongest_peak(s, r_min, r_max, nullptr);
    if (first.power <= 0)
        return false;
    const vec2 along{static_cast<double>(first.kx), static_cast<double>(first.ky)};
    const double radius = length(along);
    peak second = strongest_peak(s, radius * 0.75, radius * 1.33, &along);
    if (second.power <= 0)
        return false;
    // How far the peaks stand above the ring's typical power.
    std::vector<float> ring;
    const auto reach = static_cast<long>(r_max);
    for (long ky = 0; ky <= reach; ky += 2)
        for (long kx = -reach; kx <= reach; kx += 2) {
            const double d = std::hypot(static_cast<double>(kx), static_cast<double>(ky));
            if (d >= r_min && d <= r_max)
                ring.push_back(static_cast<float>(power_about(s, kx, ky)));
        }
    const double typical = std::max(static_cast<double>(percentile(ring, 0.5)), 1e-12);
    out.contrast = std::min(first.power, second.power) / typical;
    const vec2 k0 = refine_peak(s, first.kx, first.ky);
    const vec2 k1 = refine_peak(s, second.kx, second.ky);
    // Cycles per scan pixel.
    const double scale = 1.0 / (n * r.factor);
    out.k[0] = scale * k0;
    out.k[1] = scale * k1;
    const double det = out.k[0].x * out.k[1].y - out.k[0].y * out.k[1].x;
    if (std::fabs(det) < 1e-12)
        return false;
    out.step[0] = {out.k[1].y / det, -out.k[1].x / det};
    out.step[1] = {-out.k[0].y / det, out.k[0].x / det};
    // A printed grid stands thousands of times above the ring; noise, the
    // sheet's edges and stray marks a few tens.
    return out.contrast > 300;
}

vec2 find_target(const reduced_picture &r, const lattice &lat)
{
    const double period = 0.5 * (length(lat.step[0]) + length(lat.step[1])) / r.factor;
    const auto box = std::max<std::int32_t>(3, static_cast<std::int32_t>(std::lround(period)));
    // Sums over box x box squares from an integral picture, of which only
    // the last box + 1 rows are kept: row i in row i % (box + 1).
    const std::int32_t w = r.width + 1;
    std::vector<double> integral(static_cast<std::size_t>(w) * static_cast<std::size_t>(box + 1));
    auto row_of = [&](std::int32_t y) { return integral.data() + index_of(0, y % (box + 1), w); };
    double best = -1;
    std::int32_t bx = 0, by = 0;
    for (std::int32_t y = 0; y < r.height; y++) {
        const double *above = row_of(y);
        double *here = row_of(y + 1);
        here[0] = 0;
        for (std::int32_t x = 0; x < r.width; x++)
            here[x + 1] = r.darkness[index_of(x, y, r.width)] + here[x] + above[x + 1] - above[x];
        // The squares whose bottom row this is.
        const std::int32_t top = y + 1 - box;
        if (top < 0)
            continue;
        const double *over = row_of(top);
        for (std::int32_t x = 0; x + box <= r.width; x++) {
            const double sum = here[x + box] - here[x] - over[x + box] + over[x];
            if (sum > best) {
                best = sum;
                bx = x;
                by = top;
            }
        }
    }
    // The centroid of the darkness about the best square.
    const double cx = bx + 0.5 * box, cy = by + 0.5 * box;
    const double reach = 0.75 * period;
    double sum = 0, sx = 0, sy = 0;
    for (auto y = static_cast<std::int32_t>(cy - reach); y <= static_cast<std::int32_t>(cy + reach); y++)
        for (auto x = static_cast<std::int32_t>(cx - reach); x <= static_cast<std::int32_t>(cx + reach); x++) {
            if (x < 0 || y < 0 || x >= r.width || y >= r.height)
                continue;
            const double d = r.darkness[index_of(x, y, r.width)];
            sum += d;
            sx += d * (x + 0.5);
            sy += d * (y + 0.5);
        }
    if (sum <= 0)
        return {cx * r.factor, cy * r.factor};
    return {sx / sum * r.factor, sy / sum * r.factor};
}

std::string name_gridless_picture(const reduced_picture &r)
{
    const std::string scan_grid = ": scan pattern 1, the grid";
    // Marks stand out of the paper's noise; a thin line boxed down keeps a
    // few tens of levels.
    std::vector<float> on_sheet;
    for (float d : r.darkness)
        if (d > 0)
            on_sheet.push_back(d);
    const float threshold = std::max(8.0f, 6 * percentile(on_sheet, 0.5));
    struct blob {
        double count = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    };
    std::vector<blob> blobs;
    std::vector<std::uint8_t> seen(r.darkness.size());
    std::vector<std::int32_t> stack;
    for (std::int32_t y = 0; y < r.height; y++)
        for (std::int32_t x = 0; x < r.width; x++) {
            const std::size_t start = index_of(x, y, r.width);
            if (seen[start] != 0 || r.darkness[start] < threshold)
                continue;
            blob b;
            seen[start] = 1;
            stack.assign(1, static_cast<std::int32_t>(start));
            while (!stack.empty()) {
                const std::int32_t at = stack.back();
                stack.pop_back();
                const std::int32_t px = at % r.width, py = at / r.width;
                b.count++;
                b.sx += px;
                b.sy += py;
                b.sxx += double{1.0} * px * px;
                b.syy += double{1.0} * py * py;
                b.sxy += double{1.0} * px * py;
                for (std::int32_t dy = -1; dy <= 1; dy++)
                    for (std::int32_t dx = -1; dx <= 1; dx++) {
                        const std::int32_t nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= r.width || ny >= r.height)
                            continue;
                        const std::size_t next = index_of(nx, ny, r.width);
                        if (seen[next] == 0 && r.darkness[next] >= threshold) {
                            seen[next] = 1;
                            stack.push_back(static_cast<std::int32_t>(next));
                        }
                    }
            }
            if (b.count >= 3)
                blobs.push_back(b);
        }
    if (blobs.empty())
        return "a blank sheet, no marks on it" + scan_grid;
    // Each blob's long axis and how much longer it is than wide.
    auto shape = [](const blob &b, double &angle) {
        const double mx = b.sx / b.count, my = b.sy / b.count;
        const double xx = b.sxx / b.count - mx * mx + 1.0 / 12, yy = b.syy / b.count - my * my + 1.0 / 12;
        const double xy = b.sxy / b.count - mx * my;
        const double mean = 0.5 * (xx + yy), spread = std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
        angle = 0.5 * std::atan2(2 * xy, xx - yy);
        return std::sqrt((mean + spread) / std::max(mean - spread, 1e-6));
    };
    double a0 = 0, a1 = 0;
    if (blobs.size() == 1 && shape(blobs[0], a0) > 4)
        return "pattern 2, the centre line, not the grid" + scan_grid;
    if (blobs.size() == 2 && shape(blobs[0], a0) > 4 && shape(blobs[1], a1) > 4) {
        double turn = std::fabs(a0 - a1);
        turn = std::min(turn, pi - turn);
        if (turn < 0.35)
            return "pattern 3, the corner diagonals, not the grid" + scan_grid;
    }
    return "not a gridleaf page: no grid of marks found" + scan_grid;
}
