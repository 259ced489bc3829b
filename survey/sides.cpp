// The two sides of a sheet against each other, as the measuring guide's
// "Both sides of a sheet" reads them through the paper: where the back's
// lines lie from the front's, seen from the front.  Each side's page is
// put on the sheet by its own figures, in the sheet's frame as seen on that
// side; the back's frame is the front's mirrored across the sheet, across
// on a flip on the long edge and down on a back upside down.  The sheet's
// size drops out: each side's place is taken from the sheet's centre.
#include <cmath>
#include <string>

#include "page_canvas.h"
#include "survey_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_page_px = 25.4 / 600;

// A side's figures as numbers: scale across and down, skew, squareness,
// place right and down.
constexpr int inputs = 6;

const figure side_figures::*const input_members[inputs] = {
    &side_figures::scale_across, &side_figures::scale_down,     &side_figures::skew_deg,
    &side_figures::squareness_deg, &side_figures::place_right_mm, &side_figures::place_down_mm};

// Where a side puts the page point q (page mm from the page's centre),
// in mm from the sheet's centre, as seen on that side.
vec2 on_sheet(const double f[inputs], vec2 q)
{
    const double columns = f[2] * pi / 180, rows = (f[2] + f[3]) * pi / 180;
    const vec2 across{f[0] * std::cos(rows), -f[0] * std::sin(rows)};
    const vec2 down{f[1] * std::sin(columns), f[1] * std::cos(columns)};
    return vec2{f[4], f[5]} + q.x * across + q.y * down;
}

// The back's point paired with the front's q, less the front's, seen from
// the front.  The flip mirrors one axis of the sheet and the same axis of
// the page, so the back's page point is q mirrored, and where it lands
// mirrored again.
vec2 offset_at(const double front[inputs], const double back[inputs], bool upside_down, vec2 q)
{
    auto mirror = [upside_down](vec2 p) { return upside_down ? vec2{p.x, -p.y} : vec2{-p.x, p.y}; };
    return mirror(on_sheet(back, mirror(q))) - on_sheet(front, q);
}

// The offset at q with its uncertainties, each input's carried through by
// its derivative; or unknown with the first missing input's reason.
offset_figures offset_figure(const side_figures &front, const side_figures &back, bool upside_down, vec2 q,
                             bool place_only)
{
    offset_figures out;
    double f[inputs], b[inputs];
    for (int k = 0; k < inputs; k++) {
        const bool needed = !place_only || k >= 4;
        for (int side = 0; side < 2; side++) {
            const figure &x = (side == 0 ? front : back).*input_members[k];
            if (needed && !x.known) {
                const std::string why = std::string(side == 0 ? "the front's " : "the back's ") +
                                        (k < 2 ? "scale" : k < 4 ? "skew" : "place") + " is not known: " + x.why_not;
                out.right_mm = out.down_mm = {false, 0, 0, why};
                return out;
            }
        }
        f[k] = (front.*input_members[k]).value;
        b[k] = (back.*input_members[k]).value;
    }
    const vec2 value = offset_at(f, b, upside_down, q);
    double var_right = 0, var_down = 0;
    for (int side = 0; side < 2; side++)
        for (int k = 0; k < inputs; k++) {
            double *values = side == 0 ? f : b;
            const double u = ((side == 0 ? front : back).*input_members[k]).uncertainty;
            if (u <= 0)
                continue;
            const double kept = values[k];
            values[k] = kept + u;
            const vec2 moved = offset_at(f, b, upside_down, q);
            values[k] = kept;
            var_right += (moved.x - value.x) * (moved.x - value.x);
            var_down += (moved.y - value.y) * (moved.y - value.y);
        }
    out.right_mm = {true, value.x, std::sqrt(var_right), ""};
    out.down_mm = {true, value.y, std::sqrt(var_down), ""};
    return out;
}

// The back's figure less the front's, or, for a turn, the back's seen from
// the front (its sign turned by the mirror) less the front's.
figure difference(const figure &front, const figure &back, double back_sign, const char *what)
{
    for (int side = 0; side < 2; side++) {
        const figure &x = side == 0 ? front : back;
        if (!x.known)
            return {false, 0, 0,
                    std::string(side == 0 ? "the front's " : "the back's ") + what + " is not known: " + x.why_not};
    }
    return {true, back_sign * back.value - front.value, std::hypot(front.uncertainty, back.uncertainty), ""};
}

}  // namespace

void compare_sides(paper_kind paper, const side_figures &front, const side_figures &back, const figure &back_turned,
                   front_to_back &out)
{
    out = {};
    out.back_turned = back_turned;
    out.scale_across_difference = difference(front.scale_across, back.scale_across, 1, "scale across");
    out.scale_down_difference = difference(front.scale_down, back.scale_down, 1, "scale down");
    if (!back_turned.known) {
        // Which of the back's points lies over the front's rests on how
        // the back stands.
        for (offset_figures *o : {&out.centre, &out.top_left, &out.top_right})
            o->right_mm = o->down_mm = back_turned;
        out.turn_deg = back_turned;
        return;
    }
    const bool upside_down = back_turned.value > 0.5;
    out.turn_deg = difference(front.skew_deg, back.skew_deg, -1, "skew");
    const paper_size size = paper == paper_a4 ? a4_px : letter_px;
    const double half_w = size.width / 2.0, half_h = size.height / 2.0;
    const vec2 top_left{(200 - half_w) * mm_per_page_px, (200 - half_h) * mm_per_page_px};
    const vec2 top_right{(half_w - 200) * mm_per_page_px, (200 - half_h) * mm_per_page_px};
    out.centre = offset_figure(front, back, upside_down, {0, 0}, true);
    out.top_left = offset_figure(front, back, upside_down, top_left, false);
    out.top_right = offset_figure(front, back, upside_down, top_right, false);
}
